/*
 * Reads the runner's command line into Settings. collect_arguments takes the arguments after the
 * program name and stops through stop_unexpected on any that is not valid UTF-8. parse_arguments
 * then walks that list: each known flag takes the argument right after it as its value, and
 * anything else is passed over. The database directory starts at the caller's default, which
 * default_db_dir can supply. results_parent gives the directory that an output path sits in.
 */
#include "bin/pacelot/args.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <string>
#include <system_error>

#include "bin/pacelot/stop.h"
#include "bin/pacelot/text.h"

namespace pacelot {

namespace {

enum class Flag { DataDir, Out, DbDir, Runs, Scenario };

struct KnownFlag {
  std::string_view text;
  Flag flag;
};

constexpr std::array<KnownFlag, 5> kFlags{{
    {"--data-dir", Flag::DataDir},
    {"--out", Flag::Out},
    {"--db-dir", Flag::DbDir},
    {"--runs", Flag::Runs},
    {"--scenario", Flag::Scenario},
}};

std::optional<Flag> find_flag(std::string_view arg) noexcept {
  for (const KnownFlag& known : kFlags) {
    if (arg == known.text) return known.flag;
  }
  return std::nullopt;
}

// Where the platform keeps temporary files when it will not say so itself.
std::filesystem::path temp_dir_by_name() {
  for (const char* variable : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "/tmp";
}

}  // namespace

std::filesystem::path default_db_dir() {
  std::error_code error;
  // The error_code overload reports failure instead of throwing, so the fallback below can take
  // over.
  std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  if (error) temp = temp_dir_by_name();
  return temp / "mervok_bench";
}

// Accepts an optional "+" and then digits only: "+007" gives 7, while "", "+" and "-1" give
// nothing. The digit check comes first, so from_chars is left to refuse only overflow, such as
// "18446744073709551616".
std::optional<std::uint64_t> parse_count(std::string_view text) noexcept {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::expected<Settings, std::string> parse_arguments(std::span<const std::string_view> args,
                                                     std::filesystem::path default_db_dir) {
  Settings settings;
  settings.db_dir = std::move(default_db_dir);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::optional<Flag> flag = find_flag(args[i]);
    if (!flag) continue;
    // A flag in last place has no value to take, which gives an error such as "missing value for
    // --runs".
    if (i + 1 == args.size()) return std::unexpected("missing value for " + std::string(args[i]));
    // Advancing i here uses up the value, so "--out --runs" sets out to "--runs" rather than
    // reading "--runs" as a flag. A repeated flag overwrites the earlier one.
    const std::string_view value = args[++i];
    switch (*flag) {
      case Flag::DataDir: settings.data_dir = std::string(value); break;
      case Flag::Out: settings.out = std::string(value); break;
      case Flag::DbDir: settings.db_dir = std::string(value); break;
      // A runs value that parse_count refuses quietly falls back to kDefaultRuns.
      case Flag::Runs: settings.runs = parse_count(value).value_or(kDefaultRuns); break;
      case Flag::Scenario: settings.scenario = std::string(value); break;
    }
  }
  return settings;
}

// Skips argv[0], so an argc of 0 or 1 gives an empty list.
std::vector<std::string_view> collect_arguments(int argc, char** argv) {
  std::vector<std::string_view> args;
  args.reserve(argc > 1 ? static_cast<std::size_t>(argc - 1) : 0);
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (!is_valid_utf8(arg)) {
      // Numbers the argument from 1, counted after the program name, and quotes it with
      // debug_quote.
      stop_unexpected("argument " + std::to_string(i) + " is not valid UTF-8 text: " + debug_quote(arg));
    }
    args.push_back(arg);
  }
  return args;
}

std::filesystem::path results_parent(const std::filesystem::path& out) {
  std::string text = out.native();
  // "a/b/" names b: drop trailing separators, but keep a bare root as it is.
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const std::filesystem::path trimmed(text);
  // An empty path or a bare root gives ".". A bare name such as "out.json" falls through to
  // parent_path and gives an empty path.
  if (trimmed.empty() || (trimmed.has_root_path() && !trimmed.has_relative_path())) return ".";
  return trimmed.parent_path();
}

}  // namespace pacelot
