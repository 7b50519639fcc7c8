// The portfolio summary over hand-made rows.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "service/mcp/analytics.h"

namespace mervok_lib::service::mcp::analytics {
namespace {

db::Asset row(std::string_view nature, double value, std::string currency = "CNY") {
  db::Asset asset;
  asset.nature = nature;
  asset.current_market_value = value;
  asset.current_base_market_value = value;
  asset.currency = std::move(currency);
  return asset;
}

template <class Group>
std::vector<std::string> keys_of(const std::vector<Group>& groups) {
  std::vector<std::string> keys;
  for (const auto& group : groups) keys.push_back(group.key);
  return keys;
}

TEST(PortfolioSummary, NoRowsGiveEmptyListsAndZeroTotals) {
  const PortfolioSummary summary = calculate_portfolio_summary({});
  EXPECT_TRUE(summary.by_nature.empty());
  EXPECT_TRUE(summary.by_liquidity.empty());
  EXPECT_TRUE(summary.by_risk.empty());
  EXPECT_TRUE(summary.by_currency.empty());
  EXPECT_FALSE(summary.latest_snapshot_time);
  EXPECT_EQ(summary.total_assets, 0.0);
  EXPECT_EQ(summary.total_liabilities, 0.0);
  EXPECT_EQ(summary.net_worth, 0.0);
}

TEST(PortfolioSummary, LiabilitiesFeedEveryGroupAndReduceNetWorth) {
  db::Asset loan = row(db::kNatureLiability, 300.0, "USD");
  loan.liquidity = db::kLiquidityLow;
  loan.risk = db::kRiskHigh;
  // Totals come to 950 assets (250 from base_zero plus 700 from base_set) and 350 liabilities (300
  // plus 50), so net worth is 600. The lower-case "asset" row adds to the liability total, yet it
  // keeps its own by_nature group because the group key is its stored text unchanged.
  db::Asset lower = row("asset", 50.0, "USD");  // anything but "Asset" is a liability
  db::Asset base_zero = row(db::kNatureAsset, 250.0);
  // Negative zero compares equal to zero, so this value still counts as unset and the 250 market
  // value is summed.
  base_zero.current_base_market_value = -0.0;  // market value counts instead
  db::Asset base_set = row(db::kNatureAsset, 100.0);
  base_set.current_base_market_value = 700.0;
  const std::vector<db::Asset> rows{loan, lower, base_zero, base_set};

  const PortfolioSummary summary = calculate_portfolio_summary(rows);
  EXPECT_EQ(summary.total_assets, 950.0);
  EXPECT_EQ(summary.total_liabilities, 350.0);
  EXPECT_EQ(summary.net_worth, 600.0);

  // Groups come out by value, highest first: "Asset" with 950, then "Liability" with 300, then
  // "asset" with 50.
  ASSERT_EQ(summary.by_nature.size(), 3u);
  EXPECT_EQ(summary.by_nature[0].key, "Asset");
  EXPECT_EQ(summary.by_nature[0].count, 2u);
  EXPECT_EQ(summary.by_nature[0].value, 950.0);
  EXPECT_EQ(summary.by_nature[1].key, "Liability");
  EXPECT_EQ(summary.by_nature[1].value, 300.0);
  EXPECT_EQ(summary.by_nature[2].key, "asset");

  // CNY holds 250 plus 700, which is 950, so it comes before USD at 300 plus 50. The three rows
  // left at default liquidity and risk group as "Medium" with 1000, which is above the loan's 300.
  EXPECT_EQ(keys_of(summary.by_currency), (std::vector<std::string>{"CNY", "USD"}));
  EXPECT_EQ(summary.by_currency[1].count, 2u);
  EXPECT_EQ(summary.by_currency[1].value, 350.0);
  EXPECT_EQ(keys_of(summary.by_liquidity), (std::vector<std::string>{"Medium", "Low"}));
  EXPECT_EQ(summary.by_liquidity[1].value, 300.0);
  EXPECT_EQ(keys_of(summary.by_risk), (std::vector<std::string>{"Medium", "High"}));
}

// Net worth is rounded from the unrounded difference. In the first case 0.125 - 0.004 = 0.121,
// which rounds to 0.12 and not to 0.13 - 0.0. In the last case 0.002 rounds to 0.0, while the
// rounded totals alone would give 0.01.
TEST(PortfolioSummary, RoundingHalfAwayFromZeroWithNetWorthFromUnroundedTotals) {
  struct Case {
    double assets, liabilities;
    double total_assets, total_liabilities, net_worth;
  };
  const Case cases[] = {
      {0.125, 0.004, 0.13, 0.0, 0.12},
      {-0.125, 0.0, -0.13, 0.0, -0.13},
      {1.005, 0.0, 1.0, 0.0, 1.0},  // 1.005 * 100 is just below 100.5
      {0.006, 0.004, 0.01, 0.0, 0.0},
  };
  // Each case is one asset row and one liability row in the same currency, with default nature
  // groups.
  for (const auto& c : cases) {
    const PortfolioSummary summary =
        calculate_portfolio_summary({row(db::kNatureAsset, c.assets), row(db::kNatureLiability, c.liabilities)});
    EXPECT_EQ(summary.total_assets, c.total_assets) << c.assets;
    EXPECT_EQ(summary.total_liabilities, c.total_liabilities) << c.liabilities;
    EXPECT_EQ(summary.net_worth, c.net_worth) << c.assets << " - " << c.liabilities;
  }
}

TEST(PortfolioSummary, GroupsSortByRoundedValueDescendingUnderTheTotalOrder) {
  // Each currency's sum rounds to the value in its name.
  const std::vector<db::Asset> rows{
      row(db::kNatureAsset, -0.001, "neg-zero"), row(db::kNatureAsset, 0.0, "pos-zero"),
      row(db::kNatureAsset, 5.0, "five-a"),      row(db::kNatureAsset, -3.0, "minus-three"),
      row(db::kNatureAsset, 2.0, "five-b"),      row(db::kNatureAsset, 3.0, "five-b"),
      row(db::kNatureAsset, 7.004, "seven"),
  };
  const PortfolioSummary summary = calculate_portfolio_summary(rows);
  const auto keys = keys_of(summary.by_currency);
  ASSERT_EQ(keys.size(), 6u);
  EXPECT_EQ(keys[0], "seven");
  EXPECT_EQ(summary.by_currency[0].value, 7.0);
  // Equal values may come in either order.
  EXPECT_TRUE((keys[1] == "five-a" && keys[2] == "five-b") || (keys[1] == "five-b" && keys[2] == "five-a"));
  EXPECT_EQ(keys[3], "pos-zero");
  EXPECT_EQ(keys[4], "neg-zero");
  // The sign of the negative zero survives the rounding.
  EXPECT_TRUE(std::signbit(summary.by_currency[4].value));
  EXPECT_EQ(keys[5], "minus-three");
}

// Times compare as raw byte strings, not as dates. "2026-07" is a prefix of "2026-07-01" and so
// sorts lower. Rows without a time are skipped, and rows that all lack one give no time at all.
TEST(PortfolioSummary, LatestSnapshotTimeIsTheGreatestByBytes) {
  struct Case {
    std::vector<std::optional<std::string>> times;
    std::optional<std::string> latest;
  };
  const Case cases[] = {
      {{"2026-06-30", "2026-07-01"}, "2026-07-01"},
      {{"2026-07-01", "2026-06-30"}, "2026-07-01"},
      {{"2026-07", "2026-07-01"}, "2026-07-01"},
      {{std::nullopt, "2026-01-01", std::nullopt}, "2026-01-01"},
      {{std::nullopt}, std::nullopt},
      {{"2026-12-31", "\xC3\xA9"}, "\xC3\xA9"},  // bytes compare unsigned
  };
  for (const auto& c : cases) {
    std::vector<db::Asset> rows;
    for (const auto& time : c.times) {
      rows.push_back(row(db::kNatureAsset, 1.0));
      rows.back().latest_snapshot_time = time;
    }
    // The row count is printed to tell the failing case apart.
    EXPECT_EQ(calculate_portfolio_summary(rows).latest_snapshot_time, c.latest) << c.times.size();
  }
}

}  // namespace
}  // namespace mervok_lib::service::mcp::analytics
