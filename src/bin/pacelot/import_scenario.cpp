#include "bin/pacelot/import_scenario.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "bin/pacelot/driver.h"
#include "bin/pacelot/stop.h"
#include "service/data_service.h"

namespace pacelot {

namespace {

using mervok_lib::core::DbError;
using mervok_lib::service::data_service::DataService;

// A failed import run is the one failure that is not a stop: it has its own
// status so that a bad dataset can be told from a broken runner.
constexpr int kImportFailedStatus = 3;

std::int64_t count_rows(const Connection& connection, std::string_view sql) {
  auto statement = expect_ok(connection.prepare(sql));
  if (!expect_ok(statement.step())) stop_unexpected(debug_text(DbError::query_returned_no_rows()));
  return expect_ok(statement.i64(0));
}

json::Value imported_counts(const std::filesystem::path& import_db) {
  const Connection connection = open_connection(import_db);
  const std::int64_t assets = count_rows(connection, "SELECT COUNT(*) FROM assets");
  const std::int64_t snapshots = count_rows(connection, "SELECT COUNT(*) FROM asset_snapshots");
  return json::Object{{"imported_assets", assets}, {"imported_snapshots", snapshots}};
}

struct BulkImport {
  static constexpr RunConnection connection = RunConnection::None;
  static constexpr SanityRule sanity_rule = SanityRule::FirstRun;

  const std::filesystem::path& import_db;
  std::string_view dataset_text;
  std::optional<DataService> service;
  std::optional<std::string> first_copy;
  std::optional<std::string> failure;

  void before_timer(RunContext&) {
    service.emplace(import_db.string());
    first_copy.emplace(dataset_text);
  }

  // The import consumes its text, so the copy it is handed is part of the
  // measured work, as is rendering the error of a failed run.
  void timed(RunContext&) {
    std::string second_copy = *first_copy;
    auto imported = service->import_all_data(std::move(second_copy));
    if (!imported) failure = imported.error().debug();
  }

  void after_timer(RunContext& run) {
    if (failure) {
      exit_with_line(kImportFailedStatus,
                     "import run " + std::to_string(run.run_index()) + " failed: " + *failure);
    }
    if (run.first_run()) run.set_sanity(imported_counts(import_db));
    first_copy.reset();
    service.reset();
  }
};

}  // namespace

void run_import_scenario(DatasetFrame& frame, const std::filesystem::path& import_db, std::string_view dataset_text,
                         const std::string& snapshot_count) {
  remove_database_file(import_db);
  create_migrated_database(import_db);
  BulkImport scenario{import_db, dataset_text, std::nullopt, std::nullopt, std::nullopt};
  run_scenario(frame, ScenarioInfo{"bulk_import", snapshot_count}, scenario);
  remove_database_file(import_db);
}

}  // namespace pacelot
