/*
 * Checks recalculate_asset_state, which reads one asset and its snapshots from fake repositories,
 * walks the snapshots in ascending date order, and writes back a single updated asset row. The
 * walk derives quantity, price, market value, cost basis, realized profit, cumulative invested and
 * withdrawn totals, the last and latest snapshot, and the status. A quantity change counts as a
 * trade only when it is larger than 0.0001. A buy adds its quantity times price to both invested
 * and cost; a sale withdraws its value and realizes it against a proportional share of cost.
 * Errors from the fakes pass up, and a failed read writes nothing.
 */
#include "service/snapshot_service.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "service/fake_repositories.h"

namespace mervok_lib::service::snapshot_service {
namespace {

using domain::asset::Asset;
using domain::asset::AssetStatus;
using testing::FakeAssetRepository;
using testing::FakeSnapshotRepository;
using testing::kAssetId;
using testing::snapshot;

class SnapshotServiceTest : public ::testing::Test {
 protected:
  // An asset whose derived fields all hold stale values, so that a field the
  // walk forgets to reset shows up.
  void SetUp() override {
    Asset asset;
    asset.id = kAssetId;
    asset.category_id = testing::uuid("00000000-0000-0000-0000-0000000000c1");
    asset.name = "Fund";
    asset.currency = "USD";
    asset.tags = {"x", "y"};
    asset.attributes = R"({"k":1})";
    asset.created_at = "2024-01-01 00:00:00";
    asset.current_base_market_value = 42.0;
    asset.realized_pnl_base = 7.0;
    asset.current_quantity = 99.0;
    asset.current_unit_price = 99.0;
    asset.current_market_value = 99.0;
    asset.adjusted_cost_basis = 99.0;
    asset.realized_pnl = 99.0;
    asset.cumulative_invested = 99.0;
    asset.cumulative_withdrawn = 99.0;
    asset.last_snapshot_value = 99.0;
    asset.last_snapshot_time = "1999-01-01";
    asset.latest_snapshot_time = "1999-01-02";
    assets.assets.push_back(asset);
  }

  // The asset row the service reads; cases edit it in place, for example its status.
  Asset& stored() { return assets.assets.front(); }

  // Appends a snapshot in call order; the service sorts by date itself, so tests may add snapshots
  // out of order.
  void add(std::string_view day, std::string_view quantity, std::string_view price) {
    snapshots.snapshots.push_back(snapshot(kAssetId, day, quantity, price));
  }

  // Runs the recalculation and returns the one row it wrote.
  Asset recalculate() {
    SnapshotService service(snapshots, assets);
    const auto done = service.recalculate_asset_state(kAssetId);
    EXPECT_TRUE(done.has_value()) << done.error().debug();
    // Each successful call writes exactly one row. When none was written, an empty Asset is
    // returned so that later checks fail instead of indexing an empty list.
    EXPECT_EQ(assets.updates.size(), 1u);
    return assets.updates.empty() ? Asset{} : assets.updates.back();
  }

  FakeAssetRepository assets;
  FakeSnapshotRepository snapshots;
};

// Ascending walk: 10 at 100 opens a cost of 1000, and +5 at 120 adds 600, so cost and invested are
// 1600. Then −10 at 150 withdraws 1500, realizes 1500 − (10/15) × 1600, and keeps 5/15 of the
// cost. The last snapshot is the one before the latest: 15 × 120 = 1800 on 2024-02-01.
TEST_F(SnapshotServiceTest, WorkedExampleNewestFirst) {
  add("2024-03-01", "5", "150");
  add("2024-02-01", "15", "120");
  add("2024-01-01", "10", "100");
  const Asset out = recalculate();
  EXPECT_DOUBLE_EQ(out.current_quantity, 5.0);
  EXPECT_DOUBLE_EQ(out.current_unit_price, 150.0);
  EXPECT_DOUBLE_EQ(out.current_market_value, 750.0);
  EXPECT_DOUBLE_EQ(out.adjusted_cost_basis, 1600.0 * 5.0 / 15.0);
  EXPECT_DOUBLE_EQ(out.realized_pnl, 1500.0 - (10.0 / 15.0) * 1600.0);
  EXPECT_DOUBLE_EQ(out.cumulative_invested, 1600.0);
  EXPECT_DOUBLE_EQ(out.cumulative_withdrawn, 1500.0);
  EXPECT_EQ(out.last_snapshot_value, std::optional<double>(1800.0));
  EXPECT_EQ(out.last_snapshot_time, std::optional<std::string>("2024-02-01"));
  EXPECT_EQ(out.latest_snapshot_time, std::optional<std::string>("2024-03-01"));
  EXPECT_EQ(out.status, AssetStatus::Active);
}

// Members the walk does not derive, including the base-currency value and base realized profit,
// are written back exactly as read.
TEST_F(SnapshotServiceTest, FieldsItDoesNotDeriveAreWrittenBackAsRead) {
  add("2024-01-01", "10", "100");
  const Asset out = recalculate();
  EXPECT_EQ(out.id, kAssetId);
  EXPECT_EQ(out.category_id, stored().category_id);
  EXPECT_EQ(out.name, "Fund");
  EXPECT_EQ(out.currency, "USD");
  EXPECT_EQ(out.tags, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(out.attributes, stored().attributes);
  EXPECT_EQ(out.created_at, stored().created_at);
  EXPECT_EQ(out.current_base_market_value, 42.0);
  EXPECT_EQ(out.realized_pnl_base, 7.0);
}

// The first snapshot opens the position at 2.5 × 40 = 100; with no earlier snapshot, the last
// snapshot stays empty.
TEST_F(SnapshotServiceTest, OneSnapshotOpensThePosition) {
  add("2024-05-06", "2.5", "40");
  const Asset out = recalculate();
  EXPECT_DOUBLE_EQ(out.current_market_value, 100.0);
  EXPECT_DOUBLE_EQ(out.adjusted_cost_basis, 100.0);
  EXPECT_DOUBLE_EQ(out.cumulative_invested, 100.0);
  EXPECT_EQ(out.realized_pnl, 0.0);
  EXPECT_EQ(out.cumulative_withdrawn, 0.0);
  EXPECT_FALSE(out.last_snapshot_value.has_value());
  EXPECT_FALSE(out.last_snapshot_time.has_value());
  EXPECT_EQ(out.latest_snapshot_time, std::optional<std::string>("2024-05-06"));
}

// With no snapshots, every derived number is zero, all three snapshot optionals are empty, and an
// Active asset becomes Archived.
TEST_F(SnapshotServiceTest, NoSnapshotsZeroesThePosition) {
  const Asset out = recalculate();
  for (double value : {out.current_quantity, out.current_unit_price, out.current_market_value,
                       out.adjusted_cost_basis, out.realized_pnl, out.cumulative_invested, out.cumulative_withdrawn}) {
    EXPECT_EQ(value, 0.0);
  }
  EXPECT_FALSE(out.last_snapshot_value.has_value());
  EXPECT_FALSE(out.last_snapshot_time.has_value());
  EXPECT_FALSE(out.latest_snapshot_time.has_value());
  EXPECT_EQ(out.status, AssetStatus::Archived);
}

// Hidden never changes. Otherwise the status is Active only when the last quantity is above
// 0.00001: 0.000011 gives Active, while 0.00001, 0 and −3 give Archived.
TEST_F(SnapshotServiceTest, StatusFollowsTheLastQuantity) {
  struct Case {
    AssetStatus before;
    const char* last_quantity;  // nullptr: no snapshots
    AssetStatus after;
  };
  const Case cases[] = {
      {AssetStatus::Active, nullptr, AssetStatus::Archived},
      {AssetStatus::Archived, nullptr, AssetStatus::Archived},
      {AssetStatus::Hidden, nullptr, AssetStatus::Hidden},
      {AssetStatus::Active, "5", AssetStatus::Active},
      {AssetStatus::Archived, "5", AssetStatus::Active},
      {AssetStatus::Archived, "0.000011", AssetStatus::Active},
      {AssetStatus::Active, "0.00001", AssetStatus::Archived},
      {AssetStatus::Archived, "0.00001", AssetStatus::Archived},
      {AssetStatus::Active, "-3", AssetStatus::Archived},
      {AssetStatus::Hidden, "0", AssetStatus::Hidden},
      {AssetStatus::Hidden, "5", AssetStatus::Hidden},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("status " + std::to_string(static_cast<int>(c.before)) + " with last quantity " +
                 (c.last_quantity ? c.last_quantity : "none"));
    // The fixture is shared by every case in the loop, so earlier writes and snapshots are cleared
    // first.
    assets.updates.clear();
    snapshots.snapshots.clear();
    stored().status = c.before;
    if (c.last_quantity) {
      add("2024-01-01", "10", "1");
      add("2024-02-01", c.last_quantity, "1");
    }
    EXPECT_EQ(recalculate().status, c.after);
  }
}

// 10.0001 − 10 falls short of the threshold, and so does the step back to 10, so only the opening
// 1000 counts. The value still follows price: 10 × 120 = 1200.
TEST_F(SnapshotServiceTest, QuantityChangeAtTheThresholdIsNoTrade) {
  add("2024-01-01", "10", "100");
  add("2024-02-01", "10.0001", "110");
  add("2024-03-01", "10", "120");
  const Asset out = recalculate();
  EXPECT_DOUBLE_EQ(out.adjusted_cost_basis, 1000.0);
  EXPECT_DOUBLE_EQ(out.cumulative_invested, 1000.0);
  EXPECT_EQ(out.cumulative_withdrawn, 0.0);
  EXPECT_EQ(out.realized_pnl, 0.0);
  EXPECT_DOUBLE_EQ(out.current_market_value, 1200.0);
  EXPECT_DOUBLE_EQ(*out.last_snapshot_value, 10.0001 * 110.0);
  EXPECT_EQ(out.last_snapshot_time, std::optional<std::string>("2024-02-01"));
  EXPECT_EQ(out.latest_snapshot_time, std::optional<std::string>("2024-03-01"));
}

// 10.0001 - 10 falls just short of 0.0001 as a double; 0.0002 - 0.0001 is the
// threshold exactly, and a change that large is still no trade.
TEST_F(SnapshotServiceTest, QuantityChangeOfExactlyTheThresholdIsNoTrade) {
  add("2024-01-01", "0.0002", "1000000");
  add("2024-02-01", "0.0001", "1000000");
  const Asset out = recalculate();
  EXPECT_DOUBLE_EQ(out.adjusted_cost_basis, 200.0);
  EXPECT_DOUBLE_EQ(out.cumulative_invested, 200.0);
  EXPECT_EQ(out.cumulative_withdrawn, 0.0);
  EXPECT_EQ(out.realized_pnl, 0.0);
  EXPECT_DOUBLE_EQ(out.current_market_value, 100.0);
}

// Selling all 10 at 130 withdraws 1300 and realizes 1300 − 1000 = 300 against the whole cost,
// leaving cost and value at zero.
TEST_F(SnapshotServiceTest, SellingEverythingRealizesAgainstTheWholeCost) {
  add("2024-01-01", "10", "100");
  add("2024-02-01", "0", "130");
  const Asset out = recalculate();
  EXPECT_EQ(out.adjusted_cost_basis, 0.0);
  EXPECT_DOUBLE_EQ(out.cumulative_withdrawn, 1300.0);
  EXPECT_DOUBLE_EQ(out.realized_pnl, 300.0);
  EXPECT_EQ(out.current_market_value, 0.0);
  EXPECT_EQ(out.status, AssetStatus::Archived);
}

// Closing at 120 realizes 1200 − 1000 = 200. Buying 5 at 130 then starts a new cost of 650 and
// brings invested to 1650.
TEST_F(SnapshotServiceTest, BuyAfterCloseStartsFromZeroCost) {
  add("2024-01-01", "10", "100");
  add("2024-02-01", "0", "120");
  add("2024-03-01", "5", "130");
  const Asset out = recalculate();
  EXPECT_DOUBLE_EQ(out.adjusted_cost_basis, 650.0);
  EXPECT_DOUBLE_EQ(out.cumulative_invested, 1650.0);
  EXPECT_DOUBLE_EQ(out.cumulative_withdrawn, 1200.0);
  EXPECT_DOUBLE_EQ(out.realized_pnl, 200.0);
  EXPECT_EQ(out.status, AssetStatus::Active);
}

// A held quantity of 0.00005 counts as flat, so the move to −1 adds nothing withdrawn and no
// profit; it only sets the cost to zero.
TEST_F(SnapshotServiceTest, SaleFromAFlatPositionOnlyClearsTheCost) {
  // The first snapshot's tiny quantity at a huge price opens a cost of 50.
  add("2024-01-01", "0.00005", "1000000");
  add("2024-02-01", "-1", "10");
  const Asset out = recalculate();
  EXPECT_EQ(out.adjusted_cost_basis, 0.0);
  EXPECT_DOUBLE_EQ(out.cumulative_invested, 50.0);
  EXPECT_EQ(out.cumulative_withdrawn, 0.0);
  EXPECT_EQ(out.realized_pnl, 0.0);
  EXPECT_DOUBLE_EQ(out.current_quantity, -1.0);
}

TEST_F(SnapshotServiceTest, PriceChangeAloneMovesOnlyTheValue) {
  add("2024-01-01", "4", "25");
  add("2024-02-01", "4", "30");
  const Asset out = recalculate();
  EXPECT_DOUBLE_EQ(out.current_market_value, 120.0);
  EXPECT_DOUBLE_EQ(out.adjusted_cost_basis, 100.0);
  EXPECT_DOUBLE_EQ(out.cumulative_invested, 100.0);
}

// Sorted, the snapshots are 1, 5, 7 at price 10, so invested is 10 + 40 + 20 = 70. The last
// snapshot is the one dated before the latest date: 2024-01-01, worth 1 × 10.
TEST_F(SnapshotServiceTest, SameDateSnapshotsKeepTheirOrderAndDoNotMoveTheLastSnapshot) {
  // Listed out of order with two on one date: the stable sort keeps 5 before
  // 7, and the 7 (same date as the 5) does not become the "last" snapshot.
  add("2024-02-01", "5", "10");
  add("2024-02-01", "7", "10");
  add("2024-01-01", "1", "10");
  const Asset out = recalculate();
  EXPECT_DOUBLE_EQ(out.current_quantity, 7.0);
  EXPECT_EQ(out.last_snapshot_value, std::optional<double>(10.0));
  EXPECT_EQ(out.last_snapshot_time, std::optional<std::string>("2024-01-01"));
  EXPECT_EQ(out.latest_snapshot_time, std::optional<std::string>("2024-02-01"));
  EXPECT_DOUBLE_EQ(out.cumulative_invested, 70.0);
}

// An unknown id returns success and writes no row.
TEST_F(SnapshotServiceTest, MissingAssetIsSuccessAndWritesNothing) {
  SnapshotService service(snapshots, assets);
  const auto done = service.recalculate_asset_state(testing::uuid("00000000-0000-0000-0000-000000000099"));
  EXPECT_TRUE(done.has_value());
  EXPECT_TRUE(assets.updates.empty());
}

// A failed asset read or snapshot list returns that error unchanged and writes no row.
TEST_F(SnapshotServiceTest, ReadErrorsArePassedUpAndNothingIsWritten) {
  SnapshotService service(snapshots, assets);
  assets.get_error = core::ChainedError("asset row unreadable");
  auto done = service.recalculate_asset_state(kAssetId);
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error().message(), "asset row unreadable");

  assets.get_error.reset();
  snapshots.list_error = core::ChainedError("Query is not read-only");
  done = service.recalculate_asset_state(kAssetId);
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error().message(), "Query is not read-only");
  EXPECT_TRUE(assets.updates.empty());
}

// A failed write returns the repository's error: the outer message together with its causes.
TEST_F(SnapshotServiceTest, WriteErrorIsPassedUp) {
  assets.update_error = core::ChainedError::with_context("Failed to update asset", core::ChainedError("disk I/O error"));
  SnapshotService service(snapshots, assets);
  const auto done = service.recalculate_asset_state(kAssetId);
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error().message(), "Failed to update asset");
  EXPECT_EQ(done.error().causes(), std::vector<std::string>{"disk I/O error"});
}

}  // namespace
}  // namespace mervok_lib::service::snapshot_service
