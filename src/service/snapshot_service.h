#pragma once
// Rebuilds an asset's derived position from its dated snapshots: current
// quantity, price and value, average cost basis, realized profit, invested
// and withdrawn sums, the snapshot before the newest, and archived status.

#include <cmath>
#include <optional>
#include <utility>

#include "core/error.h"
#include "core/numeric.h"
#include "core/uuid.h"
#include "domain/asset.h"
#include "domain/repo.h"
#include "service/snapshot_points.h"

namespace mervok_lib::service::snapshot_service {

template <domain::repo::SnapshotRepository Snapshots, domain::repo::AssetRepository Assets>
class SnapshotService {
 public:
  // Both repositories are borrowed and must outlive the service.
  SnapshotService(Snapshots& snapshots, Assets& assets) : snapshots_(snapshots), assets_(assets) {}

  // Reads the asset and its snapshots, walks the snapshots oldest first with
  // every change of quantity above the trade threshold counted as a trade at
  // that snapshot's price (average-cost rule), and writes the whole row back
  // through update_asset, every field it does not derive as it was read.
  //
  // A missing asset is success and writes nothing. A read error is passed up
  // unchanged and nothing is written; a write error carries "Failed to update
  // asset". A flat position (no snapshot, or a last quantity of at most the
  // flat threshold) archives an active asset; an archived one with a
  // position becomes active again; hidden stays hidden.
  [[nodiscard]] core::Result<void> recalculate_asset_state(const core::Uuid& asset_id) {
    using domain::asset::AssetStatus;

    auto found = assets_.get_asset(asset_id);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!*found) return {};
    domain::asset::Asset& asset = **found;

    asset.current_quantity = 0.0;
    asset.current_unit_price = 0.0;
    asset.current_market_value = 0.0;
    asset.adjusted_cost_basis = 0.0;
    asset.realized_pnl = 0.0;
    asset.cumulative_invested = 0.0;
    asset.cumulative_withdrawn = 0.0;
    asset.last_snapshot_value.reset();
    asset.last_snapshot_time.reset();
    asset.latest_snapshot_time.reset();
    if (asset.status == AssetStatus::Archived) asset.status = AssetStatus::Active;

    auto snapshots = snapshots_.get_asset_snapshots(asset_id);
    if (!snapshots) return std::unexpected(std::move(snapshots.error()));
    const std::vector<SnapshotPoint> points = to_sorted_points(*snapshots);

    double cost = 0.0;
    double invested = 0.0;
    double withdrawn = 0.0;
    double realized = 0.0;
    double prev_quantity = 0.0;
    double prev_value = 0.0;
    const SnapshotPoint* previous = nullptr;
    for (const SnapshotPoint& point : points) {
      const double quantity = point.quantity;
      const double price = point.unit_price;
      const double value = quantity * price;

      if (previous == nullptr) {
        cost = value;
        invested = value;
        asset.adjusted_cost_basis = value;
        asset.cumulative_invested = value;
      } else {
        if (previous->date < point.date) {
          asset.last_snapshot_value = prev_value;
          asset.last_snapshot_time = previous->date.to_string();
        }
        const double delta = quantity - prev_quantity;
        if (std::abs(delta) > core::kTradeThreshold) {
          if (delta > 0.0) {
            cost += delta * price;
            invested += delta * price;
          } else if (prev_quantity > core::kTradeThreshold) {
            const double proceeds = -delta * price;
            withdrawn += proceeds;
            realized += proceeds + (delta / prev_quantity) * cost;
            cost *= quantity / prev_quantity;
          } else {
            // Selling out of a position that is already flat has no cost to
            // take a share of.
            cost = 0.0;
          }
          asset.adjusted_cost_basis = cost;
          asset.cumulative_invested = invested;
          asset.cumulative_withdrawn = withdrawn;
          asset.realized_pnl = realized;
        }
      }

      asset.current_quantity = quantity;
      asset.current_unit_price = price;
      asset.current_market_value = value;
      prev_quantity = quantity;
      prev_value = value;
      previous = &point;
    }
    if (previous != nullptr) asset.latest_snapshot_time = previous->date.to_string();

    const bool flat = previous == nullptr || previous->quantity <= core::kFlatThreshold;
    if (flat && asset.status == AssetStatus::Active) asset.status = AssetStatus::Archived;

    return assets_.update_asset(asset);
  }

 private:
  Snapshots& snapshots_;
  Assets& assets_;
};

}  // namespace mervok_lib::service::snapshot_service
