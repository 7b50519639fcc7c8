/*
 * Times four report queries on the read database, each with the connection opened outside the
 * timer: the full wealth timeline, the same timeline restricted to half the asset ids, a portfolio
 * summary over active assets, and the library's ranged monthly timeline. The id subset is read and
 * trimmed untimed between the first and second scenarios, and the filtered scenario borrows it by
 * reference. Sanity comes from the full timeline's last run and from the summary's run 0.
 */
#include "bin/pacelot/group_timeline.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "bin/pacelot/stop.h"
#include "bin/pacelot/wealth_timeline.h"
#include "service/mcp/analytics.h"
#include "service/mcp/db.h"

namespace pacelot {

namespace {

namespace mcp = mervok_lib::service::mcp;

struct TimelineFull {
  static constexpr RunConnection connection = RunConnection::OutsideTimer;
  static constexpr SanityRule sanity_rule = SanityRule::LastRun;

  // Overwritten each run; last_run_sanity reads the final run's value.
  std::uint64_t points = 0;

  // Returned so that the list is released after the clock has stopped.
  WealthTimeline timed(RunContext& run) {
    WealthTimeline timeline = expect_ok(wealth_timeline_query(run.connection(), nullptr));
    points = timeline.size();
    return timeline;
  }
  json::Value last_run_sanity() const { return json::Object{{"points", points}}; }
};

struct TimelineFiltered {
  static constexpr RunConnection connection = RunConnection::OutsideTimer;
  static constexpr SanityRule sanity_rule = SanityRule::None;

  // Borrowed from run_timeline_group's local vector, which lives until the scenario has finished.
  const std::vector<std::string>& subset;

  // The list is dropped inside the span: its release is part of the work.
  void timed(RunContext& run) { expect_ok(wealth_timeline_query(run.connection(), &subset)); }
};

struct PortfolioSummaryReport {
  static constexpr RunConnection connection = RunConnection::OutsideTimer;
  static constexpr SanityRule sanity_rule = SanityRule::FirstRun;

  void timed(RunContext& run) {
    const std::vector<mcp::db::Asset> assets = expect_ok(mcp::db::get_active_assets(run.connection()));
    const mcp::analytics::PortfolioSummary summary = mcp::analytics::calculate_portfolio_summary(assets);
    // The sanity is set inside timed(), so building the JSON object on run 0 counts toward that
    // run's duration.
    if (run.first_run()) {
      run.set_sanity(json::Object{{"total_assets", summary.total_assets},
                                  {"total_liabilities", summary.total_liabilities},
                                  {"net_worth", summary.net_worth}});
    }
  }
};

struct TimelineMcpRanged {
  static constexpr RunConnection connection = RunConnection::OutsideTimer;
  static constexpr SanityRule sanity_rule = SanityRule::None;

  void timed(RunContext& run) {
    // The result is discarded inside the span, so its release is timed as well.
    expect_ok(mcp::db::get_wealth_timeline(run.connection(), "2026-03-01", "2026-06-30", "monthly"));
  }
};

}  // namespace

std::vector<std::string> read_asset_ids(const std::filesystem::path& read_db) {
  const Connection connection = open_connection(read_db);
  auto statement = expect_ok(connection.prepare("SELECT id FROM assets ORDER BY id"));
  std::vector<std::string> ids;
  for (;;) {
    auto has_row = statement.step();
    // A stepping failure is taken for the end of the list: the ids read so
    // far are still a usable subset.
    if (!has_row || !*has_row) break;
    // A row whose id cannot be read as text is skipped without ending the loop.
    if (auto id = statement.text(0)) ids.emplace_back(*id);
  }
  return ids;
}

// Rounds up: 5 ids keep 3, since (5 + 1) / 2 is 3; an empty list stays empty.
void keep_first_half(std::vector<std::string>& ids) { ids.resize((ids.size() + 1) / 2); }

void run_timeline_group(DatasetFrame& frame, const std::string& snapshot_count) {
  TimelineFull full;
  run_scenario(frame, ScenarioInfo{"report_timeline_full", snapshot_count}, full);

  std::vector<std::string> subset = read_asset_ids(frame.read_db);
  // Checked on the untrimmed list; keeping half of a non-empty list always leaves at least one id.
  if (subset.empty()) {
    stop("report_timeline_filtered needs at least one asset id, but the assets table is empty");
  }
  keep_first_half(subset);
  TimelineFiltered filtered{subset};
  run_scenario(frame, ScenarioInfo{"report_timeline_filtered", snapshot_count}, filtered);

  PortfolioSummaryReport summary;
  run_scenario(frame, ScenarioInfo{"report_portfolio_summary", snapshot_count}, summary);

  TimelineMcpRanged ranged;
  run_scenario(frame, ScenarioInfo{"report_timeline_mcp_ranged", snapshot_count}, ranged);
}

}  // namespace pacelot
