/*
 * Tests AnalyticsService::calculate_xirr over fake asset and snapshot repositories. Each test
 * fills the fakes with dated snapshots of quantity and price, which the service turns into cash
 * flows. A rise in quantity is a payment, a fall is a receipt, and the asset's market value is a
 * final receipt dated the day asked about. The result has two layers: a repository failure is an
 * error, while an asset with no usable flows gives an empty optional. A log sink captures what the
 * service logs, so tests can check when a warning is written.
 */
#include "service/analytics_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/log.h"
#include "service/fake_repositories.h"

namespace mervok_lib::service::analytics_service {
namespace {

using testing::date;
using testing::FakeAssetRepository;
using testing::FakeSnapshotRepository;
using testing::kAssetId;
using testing::snapshot;

// One captured log call. Its target and message are copied into owned strings, so the record does
// not depend on the lifetime of the views the sink receives.
struct Record {
  core::log::Level level;
  std::string target;
  std::string message;
};

class AnalyticsServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    domain::asset::Asset asset;
    asset.id = kAssetId;
    assets.assets.push_back(asset);
    // The sink holds a pointer to this fixture, so TearDown clears it again before the fixture is
    // destroyed.
    core::log::set_sink([this](core::log::Level level, std::string_view target, std::string_view message) {
      records.push_back(Record{level, std::string(target), std::string(message)});
    });
  }
  void TearDown() override { core::log::set_sink(nullptr); }

  void add(std::string_view day, std::string_view quantity, std::string_view price) {
    snapshots.snapshots.push_back(snapshot(kAssetId, day, quantity, price));
  }
  void set_market_value(double value) { assets.assets.front().current_market_value = value; }

  // A new service is built on every call, so each call sees the fakes as they are at that moment.
  core::Result<std::optional<double>> xirr(std::string_view today = "2026-01-01") {
    AnalyticsService service(snapshots, assets);
    return service.calculate_xirr(kAssetId, date(today));
  }

  FakeAssetRepository assets;
  FakeSnapshotRepository snapshots;
  std::vector<Record> records;
};

TEST_F(AnalyticsServiceTest, WorkedExample) {
  // Snapshots are added out of date order, and the expected rate assumes the service orders them
  // by date. Trace: 10 at 100 is a payment of 1000, the rise to 15 at 110 pays 5 × 110 = 550, and
  // the market value of 1650 is received on the day asked.
  add("2025-07-01", "15", "110");
  add("2025-01-01", "10", "100");
  set_market_value(1650);
  const auto rate = xirr("2026-01-01");
  ASSERT_TRUE(rate.has_value()) << rate.error().debug();
  ASSERT_TRUE(rate->has_value());
  // Independent bisection of -1000 (2025-01-01), -550 (2025-07-01), +1650 (2026-01-01).
  EXPECT_NEAR(**rate, 0.07861276768277912, 1e-12);

  // The final flow is dated today, so a later day gives a lower rate.
  const auto later = xirr("2026-07-01");
  ASSERT_TRUE(later.has_value() && later->has_value());
  EXPECT_NEAR(**later, 0.048456208728268606, 1e-12);
  EXPECT_TRUE(records.empty());
}

TEST_F(AnalyticsServiceTest, RatesFromFlowsOfKnownRoots) {
  struct Case {
    const char* name;
    std::vector<std::vector<const char*>> snapshots;  // date, quantity, price
    double market_value;
    double rate;
  };
  // Roots by hand: paying 1000 and receiving 1100 a year on gives 0.1. A later snapshot with the
  // same quantity adds no flow whatever its price. Selling all 10 at 121 two years after paying
  // 1000 gives 1210 = 1000 × 1.1², and a market value of 0 adds no final flow.
  const Case cases[] = {
      {"one purchase and today's value", {{"2025-01-01", "10", "100"}}, 1100, 0.1},
      {"unchanged quantity: one purchase", {{"2025-01-01", "10", "100"}, {"2025-06-01", "10", "300"}}, 1100, 0.1},
      {"a sale and no market value", {{"2021-01-01", "10", "100"}, {"2023-01-01", "0", "121"}}, 0, 0.1},
      // +282, -646, +332 on three days running: a root far beyond 1e21.
      {"a rate above 1e21", {{"2025-12-30", "-2.82", "100"}, {"2025-12-31", "3.64", "100"}}, 332,
       3.6855578948926246e+65},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    snapshots.snapshots.clear();
    for (const auto& s : c.snapshots) add(s[0], s[1], s[2]);
    set_market_value(c.market_value);
    const auto rate = xirr("2026-01-01");
    ASSERT_TRUE(rate.has_value());
    ASSERT_TRUE(rate->has_value());
    // The tolerance is absolute near zero and relative for large rates, so the case above 1e21 is
    // checked to about nine significant digits.
    EXPECT_NEAR(**rate, c.rate, 1e-9 * std::max(1.0, std::abs(c.rate)));
  }
}

TEST_F(AnalyticsServiceTest, NoRateWithoutUsableFlows) {
  struct Case {
    const char* name;
    std::vector<std::vector<const char*>> snapshots;
    double market_value;
  };
  // Each case lacks a payment, a receipt or both, so no rate is given. A market value or a
  // quantity change equal to 0.0001 counts as none, so the threshold is strict. A sale at price 0
  // makes a zero flow, and a NaN market value is dropped without a warning.
  const Case cases[] = {
      {"no snapshots", {}, 1000},
      {"only purchases, no market value", {{"2025-01-01", "10", "100"}, {"2025-03-01", "12", "100"}}, 0},
      {"market value exactly at the threshold", {{"2025-01-01", "10", "100"}}, 0.0001},
      // At its price 0.0001 would cost 100, but a change that small is no purchase.
      {"quantity exactly at the threshold", {{"2025-01-01", "0.0001", "1000000"}}, 200},
      // Each step is 0.00009 from the one before, though 0.00018 from the first.
      {"small changes measured from the new quantity",
       {{"2025-01-01", "10", "100"}, {"2025-02-01", "9.99991", "100"}, {"2025-03-01", "9.99982", "100"}},
       0},
      {"a sale at price 0 is neither in nor out", {{"2025-01-01", "10", "100"}, {"2025-02-01", "0", "0"}}, 0},
      {"market value that is not a number", {{"2025-01-01", "10", "100"}}, std::nan("")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    snapshots.snapshots.clear();
    for (const auto& s : c.snapshots) add(s[0], s[1], s[2]);
    set_market_value(c.market_value);
    const auto rate = xirr();
    ASSERT_TRUE(rate.has_value());
    // gtest evaluates the streamed **rate only when the check fails, which is exactly when the
    // optional holds a value.
    EXPECT_FALSE(rate->has_value()) << **rate;
  }
  EXPECT_TRUE(records.empty());
}

TEST_F(AnalyticsServiceTest, MissingAssetHasNoRate) {
  AnalyticsService service(snapshots, assets);
  // An unknown id is no error: the outer result succeeds and holds no rate.
  const auto rate = service.calculate_xirr(testing::uuid("00000000-0000-0000-0000-000000000099"), date("2026-01-01"));
  ASSERT_TRUE(rate.has_value());
  EXPECT_FALSE(rate->has_value());
}

TEST_F(AnalyticsServiceTest, FlowsWithoutARootGiveNotANumber) {
  // -100, +250 a year later, -200 a year after that: no rate fits.
  add("2023-01-01", "1", "200");
  add("2022-01-01", "0", "250");
  add("2021-01-01", "1", "100");
  const auto rate = xirr();
  ASSERT_TRUE(rate.has_value());
  ASSERT_TRUE(rate->has_value());
  // Unlike the cases without usable flows, flows that have no root still yield a value, NaN, and
  // log nothing.
  EXPECT_TRUE(std::isnan(**rate));
  EXPECT_TRUE(records.empty());
}

TEST_F(AnalyticsServiceTest, SolverFailureIsAWarningAndNoRate) {
  add("2025-01-01", "10", "100");
  // NaN is dropped earlier, but infinity reaches the solver. The solver refuses it, and the
  // service logs this once as a warning under its module path and then reports no rate.
  set_market_value(std::numeric_limits<double>::infinity());
  const auto rate = xirr();
  ASSERT_TRUE(rate.has_value());
  EXPECT_FALSE(rate->has_value());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, core::log::Level::Warn);
  EXPECT_EQ(records[0].target, "mervok_lib::service::analytics_service");
  EXPECT_EQ(records[0].message,
            "Failed to calculate XIRR for asset 6f1c2d3e-4a5b-4c6d-8e7f-901a2b3c4d5e: "
            "XirrError: a cash flow amount is not finite");
}

TEST_F(AnalyticsServiceTest, RepositoryErrorsArePassedUp) {
  add("2025-01-01", "10", "100");
  snapshots.list_error = core::ChainedError("Query is not read-only");
  auto rate = xirr();
  ASSERT_FALSE(rate.has_value());
  EXPECT_EQ(rate.error().message(), "Query is not read-only");

  // snapshots.list_error is still set, yet the asset error is the one returned, so the asset
  // lookup's failure comes first.
  assets.get_error = core::ChainedError("no such table: assets");
  rate = xirr();
  ASSERT_FALSE(rate.has_value());
  EXPECT_EQ(rate.error().message(), "no such table: assets");
}

TEST_F(AnalyticsServiceTest, DefaultDayIsTodayLocal) {
  add("2020-01-01", "10", "100");
  set_market_value(2000);
  AnalyticsService service(snapshots, assets);
  // With no day given, the result must equal the one for core::Date::today_local().
  const auto today = service.calculate_xirr(kAssetId);
  const auto explicit_today = service.calculate_xirr(kAssetId, core::Date::today_local());
  ASSERT_TRUE(today.has_value() && today->has_value());
  ASSERT_TRUE(explicit_today.has_value() && explicit_today->has_value());
  EXPECT_EQ(**today, **explicit_today);
}

}  // namespace
}  // namespace mervok_lib::service::analytics_service
