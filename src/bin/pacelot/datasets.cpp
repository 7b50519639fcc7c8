/*
 * Turns the entries of the data directory into Dataset values. Each file name is checked and its
 * number read, each matching file is read whole, and the list is then sorted by number.
 * dataset_label writes the same prefix back with the plain decimal number.
 */
#include "bin/pacelot/datasets.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "bin/pacelot/args.h"
#include "bin/pacelot/files.h"
#include "bin/pacelot/stop.h"
#include "bin/pacelot/text.h"

namespace pacelot {

namespace {

constexpr std::string_view kPrefix = "bench_";
constexpr std::string_view kSuffix = ".json";

}  // namespace

std::optional<std::uint64_t> dataset_number(std::string_view file_name) noexcept {
  // The shortest name that can match is the prefix, one digit and the suffix, 12 bytes
  // ("bench_5.json"). Any shorter name fails here, before the other checks run.
  if (file_name.size() < kPrefix.size() + 1 + kSuffix.size()) return std::nullopt;
  if (!file_name.starts_with(kPrefix) || !file_name.ends_with(kSuffix)) return std::nullopt;
  // A valid count is ASCII, so a name with bytes outside UTF-8 can only
  // fail here; the check keeps the rule explicit.
  if (!is_valid_utf8(file_name)) return std::nullopt;
  // Cutting both ends leaves only the count: "bench_007.json" leaves "007", which parse_count
  // reads as 7.
  file_name.remove_prefix(kPrefix.size());
  file_name.remove_suffix(kSuffix.size());
  return parse_count(file_name);
}

std::string dataset_label(std::uint64_t number) { return std::string(kPrefix) + std::to_string(number); }

void sort_datasets(std::vector<Dataset>& datasets) {
  std::stable_sort(datasets.begin(), datasets.end(),
                   [](const Dataset& a, const Dataset& b) { return a.number < b.number; });
}

std::vector<Dataset> discover_datasets(const std::filesystem::path& data_dir) {
  std::error_code error;
  std::filesystem::directory_iterator entries(data_dir, error);
  if (error) stop_step("read data dir", fs_error_text(error, data_dir));

  std::vector<Dataset> datasets;
  // increment(error) sets the error code when a step fails, where ++ would throw. The loop then
  // breaks, and the check after the loop stops the runner.
  for (const std::filesystem::directory_iterator end; entries != end; entries.increment(error)) {
    if (error) break;
    const std::filesystem::path& path = entries->path();
    // The name is compared as raw bytes. A directory whose name matches is not skipped:
    // read_text_file fails for it with is_a_directory, and that stops the runner.
    const std::optional<std::uint64_t> number = dataset_number(path.filename().native());
    if (!number) continue;
    std::expected<std::string, std::error_code> text = read_text_file(path);
    if (!text) stop_step("read dataset", fs_error_text(text.error(), path));
    datasets.push_back(Dataset{*number, path, std::move(*text)});
  }
  if (error) stop_unexpected(fs_error_text(error, data_dir));
  // The listing comes in no fixed order, so sorting puts bench_2 before bench_10 by number rather
  // than by name.
  sort_datasets(datasets);
  return datasets;
}

}  // namespace pacelot
