/*
 * Carries one dataset through its scenarios. Small helpers build the snapshot label, the group
 * selection and the database paths, and run_dataset combines them. It builds one DatasetFrame that
 * every group writes its results through and runs the import scenario on its own file if selected.
 * It then deletes, recreates, migrates and seeds the read database before the selected read groups
 * run, and deletes that database at the end.
 */
#include "bin/pacelot/driver.h"

#include <system_error>

#include "bin/pacelot/group_asset_tree.h"
#include "bin/pacelot/group_search.h"
#include "bin/pacelot/group_timeline.h"
#include "bin/pacelot/group_xirr.h"
#include "bin/pacelot/import_scenario.h"
#include "bin/pacelot/stop.h"
#include "infra/db/schema.h"
#include "service/data_service.h"

namespace pacelot {

std::string snapshot_count_text(std::string_view dataset_text) {
  static constexpr std::string_view kNeedle = "\"snapshot_date\"";
  std::uint64_t count = 0;
  // The search starts again after each match, so matches never overlap; a text with no match gives
  // "0 snapshots".
  for (std::size_t at = dataset_text.find(kNeedle); at != std::string_view::npos;
       at = dataset_text.find(kNeedle, at + kNeedle.size())) {
    ++count;
  }
  return std::to_string(count) + " snapshots";
}

GroupSelection select_groups(const std::optional<std::string>& key) noexcept {
  // With no key, all five groups are selected.
  if (!key) return GroupSelection{true, true, true, true, true};
  GroupSelection selection;
  // Each check is an exact comparison and the keys differ, so at most one group is selected.
  if (*key == "import") selection.import = true;
  if (*key == "timeline") selection.timeline = true;
  if (*key == "search") selection.search = true;
  if (*key == "asset_tree") selection.asset_tree = true;
  if (*key == "xirr") selection.xirr = true;
  return selection;
}

std::filesystem::path import_db_path(const std::filesystem::path& db_dir, std::uint64_t number) {
  // For example, a database directory "/tmp/b" and number 5 give "/tmp/b/bench_import_5.db".
  return db_dir / ("bench_import_" + std::to_string(number) + ".db");
}

std::filesystem::path read_db_path(const std::filesystem::path& db_dir, std::uint64_t number) {
  return db_dir / ("bench_read_" + std::to_string(number) + ".db");
}

void remove_database_file(const std::filesystem::path& file) noexcept {
  std::error_code ignored;
  // The error_code overload reports failure through `ignored` instead of throwing, and the result
  // is never looked at.
  std::filesystem::remove(file, ignored);
}

void create_migrated_database(const std::filesystem::path& file) {
  const Connection connection = open_connection(file);
  expect_ok(mervok_lib::infra::db::run_migrations(connection));
}

void run_dataset(const Settings& settings, const Dataset& dataset, std::vector<ScenarioResult>& results) {
  // The label is counted once per dataset and passed to every group that takes it.
  const std::string snapshot_count = snapshot_count_text(dataset.text);
  const GroupSelection groups = select_groups(settings.scenario);
  DatasetFrame frame{dataset_label(dataset.number), read_db_path(settings.db_dir, dataset.number), settings.runs,
                     results};

  if (groups.import) {
    run_import_scenario(frame, import_db_path(settings.db_dir, dataset.number), dataset.text, snapshot_count);
  }

  // The read database is made and seeded whatever the key, so every key
  // costs the same set-up and a key that names no group still checks that
  // the dataset imports.
  remove_database_file(frame.read_db);
  create_migrated_database(frame.read_db);
  {
    // The seeder lives in its own block, so it is destroyed before any read group runs.
    const mervok_lib::service::data_service::DataService seeder(frame.read_db.string());
    if (auto seeded = seeder.import_all_data(dataset.text); !seeded) {
      // The error's debug text follows the "seed read db" step name.
      stop_step("seed read db", seeded.error().debug());
    }
  }

  if (groups.timeline) run_timeline_group(frame, snapshot_count);
  if (groups.search) run_search_group(frame);
  if (groups.asset_tree) run_asset_tree_group(frame, snapshot_count);
  if (groups.xirr) run_xirr_group(frame, snapshot_count);

  remove_database_file(frame.read_db);
}

}  // namespace pacelot
