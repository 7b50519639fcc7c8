#pragma once
// Dataset discovery: the files bench_<n>.json directly in the data
// directory, read whole at start-up and ordered by their number.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pacelot {

struct Dataset {
  std::uint64_t number = 0;
  std::filesystem::path path;
  // The whole file. Every import and seeding works on a copy of it.
  std::string text;
};

// The number of a dataset file name: "bench_", a count by the --runs rule
// ("+5" and "007" are numbers, "-5", "5a" and the empty text are not), then
// ".json", at least 11 bytes in all, compared byte for byte. Names that are
// not valid UTF-8 never match.
[[nodiscard]] std::optional<std::uint64_t> dataset_number(std::string_view file_name) noexcept;

// "bench_<number>", the number in plain decimal (bench_05.json is bench_5).
[[nodiscard]] std::string dataset_label(std::uint64_t number);

// Ascending by number; datasets of the same number keep their order.
void sort_datasets(std::vector<Dataset>& datasets);

// Lists `data_dir` (no subdirectory), reads every dataset file whole and
// returns them sorted. Stops the runner with "read data dir: ..." when the
// directory cannot be listed, "read dataset: ..." when a matching entry
// cannot be read as UTF-8 text, and the unexpected-failure message when
// stepping through the listing fails. Other entries are passed over.
[[nodiscard]] std::vector<Dataset> discover_datasets(const std::filesystem::path& data_dir);

}  // namespace pacelot
