#pragma once
// The portfolio summary: totals and group lists folded from query-layer
// asset rows. A pure computation: no database, no clock, no failure.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "service/mcp/db.h"

namespace mervok_lib::service::mcp::analytics {

// Four distinct group row types of the same shape, so that a list of one
// kind cannot be passed where another is meant.
struct ByNatureGroup {
  std::string key;
  std::uint64_t count = 0;
  double value = 0.0;  // rounded to two decimals
};
struct ByLiquidityGroup {
  std::string key;
  std::uint64_t count = 0;
  double value = 0.0;
};
struct ByRiskGroup {
  std::string key;
  std::uint64_t count = 0;
  double value = 0.0;
};
struct ByCurrencyGroup {
  std::string key;
  std::uint64_t count = 0;
  double value = 0.0;
};

struct PortfolioSummary {
  std::vector<ByNatureGroup> by_nature;
  std::vector<ByLiquidityGroup> by_liquidity;
  std::vector<ByRiskGroup> by_risk;
  std::vector<ByCurrencyGroup> by_currency;
  std::optional<std::string> latest_snapshot_time;  // greatest by bytes
  double total_assets = 0.0;
  double total_liabilities = 0.0;
  double net_worth = 0.0;  // from the unrounded totals
};

// A row's value is its base market value, or its market value when the base
// is zero of either sign. Rows whose nature is exactly "Asset" are assets;
// every other row is a liability. Every row feeds all four groups. Each
// group list is sorted by rounded value, greatest first under the total
// order of doubles (+0.0 before -0.0); rows of equal value come in no
// defined order. Totals are rounded from unrounded sums, so a list need not
// add up exactly to them.
[[nodiscard]] PortfolioSummary calculate_portfolio_summary(const std::vector<db::Asset>& assets);

}  // namespace mervok_lib::service::mcp::analytics
