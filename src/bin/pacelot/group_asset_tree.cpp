/*
 * Times one walk of the institution, category and asset tree in which every listing opens its own
 * connection to the read database, so connection set-up and teardown are measured with the queries
 * and the frame opens nothing itself. The counts the timed work leaves behind are read after the
 * clock stops and become the sanity of run 0.
 */
#include "bin/pacelot/group_asset_tree.h"

#include <cstdint>
#include <vector>

#include "bin/pacelot/stop.h"
#include "infra/repo/asset_repo.h"
#include "infra/repo/snapshot_repo.h"

namespace pacelot {

namespace {

using mervok_lib::domain::asset::Asset;
using mervok_lib::domain::asset::AssetCategory;
using mervok_lib::domain::asset::Institution;
using mervok_lib::infra::repo::asset_repo::SqliteAssetRepository;
using mervok_lib::infra::repo::snapshot_repo::SqliteSnapshotRepository;

struct AssetTreeFanout {
  static constexpr RunConnection connection = RunConnection::None;
  static constexpr SanityRule sanity_rule = SanityRule::FirstRun;

  // A reference to the frame's path, so the DatasetFrame must outlive the scenario run.
  const std::filesystem::path& read_db;
  std::uint64_t tree_calls = 0;
  std::uint64_t assets_seen = 0;

  void timed(RunContext&) {
    // Both counts are reset at the start of each run so they describe a single walk; tree_calls
    // starts at 1 for the institution listing.
    tree_calls = 1;
    assets_seen = 0;
    // This connection lives until timed() returns, so it stays open for the whole walk, while the
    // category and asset connections close at the end of each loop pass.
    const Connection institution_connection = open_connection(read_db);
    const std::vector<Institution> institutions =
        expect_ok(SqliteAssetRepository(institution_connection).get_all_institutions());
    for (const Institution& institution : institutions) {
      const Connection category_connection = open_connection(read_db);
      const std::vector<AssetCategory> categories =
          expect_ok(SqliteAssetRepository(category_connection).get_categories_by_institution(institution.id));
      // Each category stands for the asset listing it is about to get.
      tree_calls += 1 + categories.size();
      for (const AssetCategory& category : categories) {
        const Connection asset_connection = open_connection(read_db);
        const std::vector<Asset> assets =
            expect_ok(SqliteAssetRepository(asset_connection).get_assets_by_category(category.id));
        // The snapshot lookups reuse the asset-level connection rather than opening another.
        const SqliteSnapshotRepository snapshots(asset_connection);
        for (const Asset& asset : assets) {
          // Only foreign-currency holdings need a rate; what the lookup finds,
          // or that it fails, does not change the walk.
          if (asset.currency != "USD") static_cast<void>(snapshots.get_latest_snapshot(asset.id));
        }
        // Example: two categories holding 3 and 5 assets add 8 here, and tree_calls gained 1 + 2
        // for their institution.
        assets_seen += assets.size();
      }
    }
  }

  void after_timer(RunContext& run) {
    // set_sanity is valid only on run 0 of a FirstRun scenario, hence the check; later runs leave
    // their counts unread.
    if (run.first_run()) {
      run.set_sanity(json::Object{{"ipc_calls", tree_calls}, {"total_assets_seen", assets_seen}});
    }
  }
};

}  // namespace

void run_asset_tree_group(DatasetFrame& frame, const std::string& snapshot_count) {
  AssetTreeFanout fanout{frame.read_db};
  run_scenario(frame, ScenarioInfo{"asset_tree_fanout", snapshot_count}, fanout);
}

}  // namespace pacelot
