#pragma once
// Per-asset XIRR: every change of quantity between consecutive snapshots is
// a cash flow at that snapshot's price, and the current market value, when
// there is one, a final inflow dated today.

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/date_time.h"
#include "core/error.h"
#include "core/log.h"
#include "core/numeric.h"
#include "core/uuid.h"
#include "domain/repo.h"
#include "service/snapshot_points.h"
#include "service/xirr.h"

namespace mervok_lib::service::analytics_service {

using xirr::CashFlow;

inline constexpr std::string_view kLogTarget = "mervok_lib::service::analytics_service";

template <domain::repo::SnapshotRepository Snapshots, domain::repo::AssetRepository Assets>
class AnalyticsService {
 public:
  // Both repositories are borrowed and must outlive the service.
  AnalyticsService(Snapshots& snapshots, Assets& assets) : snapshots_(snapshots), assets_(assets) {}

  // The asset's annual rate as a fraction (0.1 is 10 % a year), with the
  // final flow dated today's local date. Writes nothing.
  //
  // No rate (nullopt) for a missing asset, no snapshots, fewer than two
  // flows, or flows without one above 0 and one below 0. A rate the solver
  // cannot find is NaN, which is a rate. A solver failure is no error: it
  // gives a warning record and no rate. Repository errors are passed up.
  [[nodiscard]] core::Result<std::optional<double>> calculate_xirr(const core::Uuid& asset_id) {
    return calculate(asset_id, [] { return core::Date::today_local(); });
  }

  // As above, with the final flow dated `today`: the result depends on the
  // day through that flow, so callers that need a fixed day pass it.
  [[nodiscard]] core::Result<std::optional<double>> calculate_xirr(const core::Uuid& asset_id, core::Date today) {
    return calculate(asset_id, [today] { return today; });
  }

 private:
  // `today` is asked only when the final flow is needed.
  template <class Today>
  core::Result<std::optional<double>> calculate(const core::Uuid& asset_id, Today today) {
    auto found = assets_.get_asset(asset_id);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!*found) return std::optional<double>();
    const double market_value = (*found)->current_market_value;

    auto snapshots = snapshots_.get_asset_snapshots(asset_id);
    if (!snapshots) return std::unexpected(std::move(snapshots.error()));
    if (snapshots->empty()) return std::optional<double>();
    const std::vector<SnapshotPoint> points = to_sorted_points(*snapshots);

    std::vector<CashFlow> flows;
    flows.reserve(points.size() + 1);
    double prev_quantity = 0.0;
    for (const SnapshotPoint& point : points) {
      const double delta = point.quantity - prev_quantity;
      // A bought quantity is money put in, a sold one money taken out.
      if (std::abs(delta) > core::kTradeThreshold) flows.push_back(CashFlow{-delta * point.unit_price, point.date});
      prev_quantity = point.quantity;
    }
    if (std::abs(market_value) > core::kTradeThreshold) flows.push_back(CashFlow{market_value, today()});

    bool has_inflow = false;
    bool has_outflow = false;
    for (const CashFlow& flow : flows) {
      has_inflow = has_inflow || flow.amount > 0.0;
      has_outflow = has_outflow || flow.amount < 0.0;
    }
    if (flows.size() < 2 || !has_inflow || !has_outflow) return std::optional<double>();

    auto rate = xirr::solve(flows);
    if (rate) return std::optional<double>(*rate);
    if (core::log::enabled(core::log::Level::Warn)) {
      std::string text = "Failed to calculate XIRR for asset ";
      text += asset_id.to_string();
      text += ": ";
      text += rate.error().debug();
      core::log::write(core::log::Level::Warn, kLogTarget, text);
    }
    return std::optional<double>();
  }

  Snapshots& snapshots_;
  Assets& assets_;
};

}  // namespace mervok_lib::service::analytics_service
