#pragma once
// The results document: built as one generic JSON value after the last
// dataset, written to the results file, then printed on standard output.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bin/pacelot/frame.h"
#include "json/value.h"

namespace pacelot {

// The operating system and processor this runner was built for, in the
// names the results document uses ("linux", "macos", ...; "x86_64",
// "aarch64", ...). A build for an unknown platform writes "unknown".
[[nodiscard]] std::string_view machine_name() noexcept;
[[nodiscard]] std::string_view arch_name() noexcept;

// One result object; "parameter" and "sanity" are left out when absent and a
// non-finite "min_ms" becomes null.
[[nodiscard]] json::Value result_to_json(const ScenarioResult& result);

// {"meta": {...}, "results": [...]}, every object keyed in byte order.
[[nodiscard]] json::Value build_document(const std::vector<ScenarioResult>& results, std::uint64_t runs,
                                         std::string generated_at);

// Replaces the results file with `text`, then prints `text` and a line end on
// standard output and "Results written to <path>" on standard error. A file
// that cannot be written stops the runner with "write results: ..." before
// anything reaches standard output.
void publish_results(const std::filesystem::path& out, const std::string& text);

}  // namespace pacelot
