/*
 * Runs the search group: one keyword search per kKeywords entry in array order, each with a fresh
 * KeywordSearch object, then a date-range snapshot read of the asset chosen by
 * read_richest_asset_id. Both scenario types use the connection the frame opens outside the timer
 * and report the size of their last run's result as sanity.
 */
#include "bin/pacelot/group_search.h"

#include <array>
#include <cstdint>
#include <optional>

#include "bin/pacelot/stop.h"
#include "json/writer.h"
#include "service/mcp/db.h"

namespace pacelot {

namespace {

namespace mcp = mervok_lib::service::mcp;
using mervok_lib::core::DbError;

// label becomes the scenario name's suffix; keyword is the searched text and also goes into the
// parameter.
struct Keyword {
  std::string_view label;
  std::string_view keyword;
};

// In run order.
constexpr std::array<Keyword, 4> kKeywords{{
    {"hit_prefix", "Bench Asset 0001"},
    {"hit_rare", "00042"},
    {"miss", "zzz_no_such_keyword"},
    {"broad", "Bench Asset"},
}};

struct KeywordSearch {
  static constexpr RunConnection connection = RunConnection::OutsideTimer;
  static constexpr SanityRule sanity_rule = SanityRule::LastRun;

  std::string_view keyword;
  // Overwritten by every run, so last_run_sanity sees only the final run's count.
  std::uint64_t hits = 0;

  void timed(RunContext& run) { hits = expect_ok(mcp::db::search_assets(run.connection(), keyword)).size(); }
  json::Value last_run_sanity() const { return json::Object{{"hits", hits}}; }
};

struct RangeSnapshots {
  static constexpr RunConnection connection = RunConnection::OutsideTimer;
  static constexpr SanityRule sanity_rule = SanityRule::LastRun;

  // Refers to the string owned by run_search_group, which outlives the scenario run.
  const std::string& asset_id;
  std::uint64_t rows = 0;

  // The date texts are made and dropped inside the span on purpose: the
  // measured call is the one a caller makes with fresh options each time.
  void timed(RunContext& run) {
    const mcp::db::SnapshotQueryOptions options{std::string("2026-03-01"), std::string("2026-07-01"), std::nullopt};
    rows = expect_ok(mcp::db::get_asset_snapshots(run.connection(), asset_id, &options)).size();
  }
  json::Value last_run_sanity() const { return json::Object{{"rows", rows}}; }
};

}  // namespace

std::string keyword_parameter(std::string_view keyword) {
  std::string parameter = "keyword=";
  // Example: the keyword 00042 gives the parameter keyword="00042".
  mervok_lib::json::append_quoted(parameter, keyword);
  return parameter;
}

std::string read_richest_asset_id(const std::filesystem::path& read_db) {
  const Connection connection = open_connection(read_db);
  auto statement = expect_ok(connection.prepare("SELECT id FROM assets ORDER BY current_market_value DESC LIMIT 1"));
  // A step with no row means the table is empty; it is turned into the access layer's no-rows
  // error and stops the runner.
  if (!expect_ok(statement.step())) stop_unexpected(debug_text(DbError::query_returned_no_rows()));
  return std::string(expect_ok(statement.text(0)));
}

void run_search_group(DatasetFrame& frame) {
  for (const Keyword& entry : kKeywords) {
    KeywordSearch search{entry.keyword};
    run_scenario(frame, ScenarioInfo{"search_keyword_" + std::string(entry.label), keyword_parameter(entry.keyword)},
                 search);
  }

  // Read once before the range scenario, so the lookup stays out of every run's span.
  const std::string asset_id = read_richest_asset_id(frame.read_db);
  RangeSnapshots range{asset_id};
  run_scenario(frame, ScenarioInfo{"search_range_snapshots", "single asset, 2026-03-01..2026-07-01"}, range);
}

}  // namespace pacelot
