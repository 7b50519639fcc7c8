#include "service/mcp/analytics.h"

#include <algorithm>
#include <compare>
#include <string_view>
#include <unordered_map>

#include "core/numeric.h"

namespace mervok_lib::service::mcp::analytics {
namespace {

struct Tally {
  std::uint64_t count = 0;
  double sum = 0.0;
};

// Keys borrow the rows' texts: the rows outlive the fold, and only the
// groups that end up in the summary get an owned copy.
using Groups = std::unordered_map<std::string_view, Tally>;

void add(Groups& groups, std::string_view key, double value) {
  Tally& tally = groups[key];
  ++tally.count;
  tally.sum += value;
}

template <class Row>
std::vector<Row> to_sorted_list(const Groups& groups) {
  std::vector<Row> rows;
  rows.reserve(groups.size());
  for (const auto& [key, tally] : groups) rows.push_back(Row{std::string(key), tally.count, core::round2(tally.sum)});
  // The total order keeps the sort well defined for -0.0 (after +0.0) and
  // for NaN, which a plain > would leave unordered.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Row& a, const Row& b) { return std::is_gt(std::strong_order(a.value, b.value)); });
  return rows;
}

double row_value(const db::Asset& asset) {
  // == 0.0 holds for both zeros.
  return asset.current_base_market_value == 0.0 ? asset.current_market_value : asset.current_base_market_value;
}

}  // namespace

PortfolioSummary calculate_portfolio_summary(const std::vector<db::Asset>& assets) {
  double assets_total = 0.0;
  double liabilities_total = 0.0;
  const std::string* latest = nullptr;
  Groups by_nature;
  Groups by_liquidity;
  Groups by_risk;
  Groups by_currency;

  for (const db::Asset& asset : assets) {
    const double value = row_value(asset);
    (asset.nature == db::kNatureAsset ? assets_total : liabilities_total) += value;
    add(by_nature, asset.nature, value);
    add(by_liquidity, asset.liquidity, value);
    add(by_risk, asset.risk, value);
    add(by_currency, asset.currency, value);
    // std::string compares bytes as unsigned values, a prefix being smaller.
    if (asset.latest_snapshot_time && (!latest || *asset.latest_snapshot_time > *latest)) {
      latest = &*asset.latest_snapshot_time;
    }
  }

  PortfolioSummary summary;
  summary.by_nature = to_sorted_list<ByNatureGroup>(by_nature);
  summary.by_liquidity = to_sorted_list<ByLiquidityGroup>(by_liquidity);
  summary.by_risk = to_sorted_list<ByRiskGroup>(by_risk);
  summary.by_currency = to_sorted_list<ByCurrencyGroup>(by_currency);
  if (latest) summary.latest_snapshot_time = *latest;
  summary.total_assets = core::round2(assets_total);
  summary.total_liabilities = core::round2(liabilities_total);
  summary.net_worth = core::round2(assets_total - liabilities_total);
  return summary;
}

}  // namespace mervok_lib::service::mcp::analytics
