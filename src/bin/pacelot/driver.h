#pragma once
// The per-dataset driver: everything the runner does with one dataset
// between discovery and the results document.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bin/pacelot/args.h"
#include "bin/pacelot/datasets.h"
#include "bin/pacelot/frame.h"

namespace pacelot {

// Works through one dataset with the settings' run count and scenario key,
// appending each finished scenario's result to `results` in the order the
// scenarios finish: the import scenario on bench_import_<n>.db when selected,
// then, always, a fresh bench_read_<n>.db made, migrated and seeded once, the
// selected read groups on it, and its deletion. Failures end the process
// (stop(), or exit status 3 for a failed import run); on return every
// database file of the dataset is gone.
void run_dataset(const Settings& settings, const Dataset& dataset, std::vector<ScenarioResult>& results);

// "<count> snapshots", counting the non-overlapping occurrences of the quoted
// text "snapshot_date" (quotes included) in the raw dataset text. It looks at
// the bytes only, so it equals the number of snapshots as long as nothing
// else in the document holds that quoted text.
[[nodiscard]] std::string snapshot_count_text(std::string_view dataset_text);

// What a --scenario key selects; compared byte for byte, so any other
// spelling ("Timeline", "asset-tree") selects nothing at all.
struct GroupSelection {
  bool import = false;
  bool timeline = false;
  bool search = false;
  bool asset_tree = false;
  bool xirr = false;
};
[[nodiscard]] GroupSelection select_groups(const std::optional<std::string>& key) noexcept;

// bench_import_<n>.db and bench_read_<n>.db in the database directory.
[[nodiscard]] std::filesystem::path import_db_path(const std::filesystem::path& db_dir, std::uint64_t number);
[[nodiscard]] std::filesystem::path read_db_path(const std::filesystem::path& db_dir, std::uint64_t number);

// Deletes a database file. A missing file, or one that cannot be deleted, is
// no error: the next open works on whatever is there.
void remove_database_file(const std::filesystem::path& file) noexcept;

// Opens (creating) the file, brings it to the current schema and closes it;
// a failure stops the runner.
void create_migrated_database(const std::filesystem::path& file);

}  // namespace pacelot
