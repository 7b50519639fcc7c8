/*
 * Times an XIRR pass over every asset. Before each run the scenario builds two repositories and
 * the analytics service over the connection the frame opened; the timed span lists the assets and
 * asks for each one's rate; after the clock stops the objects are destroyed in reverse order. The
 * processed and solved counts of the last run form the sanity.
 */
#include "bin/pacelot/group_xirr.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "bin/pacelot/stop.h"
#include "infra/repo/asset_repo.h"
#include "infra/repo/snapshot_repo.h"
#include "service/analytics_service.h"

namespace pacelot {

namespace {

using mervok_lib::domain::asset::Asset;
using mervok_lib::infra::repo::asset_repo::SqliteAssetRepository;
using mervok_lib::infra::repo::snapshot_repo::SqliteSnapshotRepository;
using Analytics = mervok_lib::service::analytics_service::AnalyticsService<SqliteSnapshotRepository,
                                                                           SqliteAssetRepository>;

struct XirrAllAssets {
  static constexpr RunConnection connection = RunConnection::OutsideTimer;
  static constexpr SanityRule sanity_rule = SanityRule::LastRun;

  // Built per run over that run's connection, outside the span.
  std::optional<SqliteAssetRepository> assets;
  std::optional<SqliteSnapshotRepository> snapshots;
  std::optional<Analytics> analytics;
  std::uint64_t processed = 0;
  std::uint64_t solved = 0;

  void before_timer(RunContext& run) {
    assets.emplace(run.connection());
    snapshots.emplace(run.connection());
    // The service is built from the two repositories just emplaced, so they must exist first.
    analytics.emplace(*snapshots, *assets);
  }

  void timed(RunContext&) {
    // Reset each run so the counts describe only the last run.
    processed = 0;
    solved = 0;
    const std::vector<Asset> listed = expect_ok(assets->get_all_assets_raw());
    for (const Asset& asset : listed) {
      const std::optional<double> rate = expect_ok(analytics->calculate_xirr(asset.id));
      ++processed;
      if (rate) ++solved;
    }
  }

  // The service and repositories borrow the run's connection, which the
  // frame closes once the run is recorded.
  void after_timer(RunContext&) {
    // Reset in reverse order of construction: the service first, because it is built over the two
    // repositories.
    analytics.reset();
    snapshots.reset();
    assets.reset();
  }

  json::Value last_run_sanity() const { return json::Object{{"assets", processed}, {"xirr_solved", solved}}; }
};

}  // namespace

void run_xirr_group(DatasetFrame& frame, const std::string& snapshot_count) {
  XirrAllAssets scenario;
  run_scenario(frame, ScenarioInfo{"xirr_all_assets", snapshot_count}, scenario);
}

}  // namespace pacelot
