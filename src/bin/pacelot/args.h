#pragma once
// The command line: five flags, each followed by its value, nothing else.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pacelot {

inline constexpr std::uint64_t kDefaultRuns = 5;

struct Settings {
  std::filesystem::path data_dir{"../scripts/bench/out"};
  std::filesystem::path out{"../scripts/bench/out/bench_results.json"};
  std::filesystem::path db_dir;
  std::uint64_t runs = kDefaultRuns;
  // Selects the scenario groups; absent selects every group.
  std::optional<std::string> scenario;
};

// The system temporary directory joined with "mervok_bench". When the
// platform's lookup refuses the directory it names (TMPDIR pointing nowhere),
// that name is still used: creating the database directory then reports the
// real problem, and a run that gives --db-dir is not held up by it.
[[nodiscard]] std::filesystem::path default_db_dir();

// An unsigned decimal count: an optional "+", one or more ASCII digits
// (leading zeros allowed), at most 18446744073709551615. Anything else,
// the empty text and a lone sign included, is nullopt.
[[nodiscard]] std::optional<std::uint64_t> parse_count(std::string_view text) noexcept;

// Reads the arguments that follow the program's name. A known flag takes the
// next argument unchanged as its value, even one that looks like a flag; a
// flag given again wins over the earlier one; any other argument is skipped
// in silence. A --runs value that is not a count resets the run count to 5.
// A flag without a following argument fails with "missing value for <flag>".
[[nodiscard]] std::expected<Settings, std::string> parse_arguments(std::span<const std::string_view> args,
                                                                   std::filesystem::path default_db_dir);

// The process arguments after the program's name, as texts. Stops the runner
// (unexpected failure) when one of them is not valid UTF-8.
[[nodiscard]] std::vector<std::string_view> collect_arguments(int argc, char** argv);

// The directory to create for the results file: "." for an empty path or a
// root, nothing (empty) for a bare file name, the parent otherwise. Trailing
// separators are not a file name of their own ("a/b/" has the parent "a").
[[nodiscard]] std::filesystem::path results_parent(const std::filesystem::path& out);

}  // namespace pacelot
