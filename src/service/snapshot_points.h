#pragma once
// An asset's snapshots reduced to what the position walk and the cash-flow
// walk use: the date, the quantity and the unit price, oldest first.

#include <algorithm>
#include <vector>

#include "core/date_time.h"
#include "domain/snapshot.h"

namespace mervok_lib::service {

struct SnapshotPoint {
  core::Date date;
  double quantity = 0.0;
  double unit_price = 0.0;
};

// Sorted by date ascending with a stable sort, so snapshots sharing a date
// keep the order the repository gave them. Quantity and price go through
// the decimal's text (Decimal::to_f64), which always reads back.
inline std::vector<SnapshotPoint> to_sorted_points(const std::vector<domain::snapshot::AssetSnapshot>& snapshots) {
  std::vector<SnapshotPoint> points;
  points.reserve(snapshots.size());
  for (const auto& snapshot : snapshots) {
    points.push_back(SnapshotPoint{snapshot.snapshot_date, snapshot.quantity.to_f64(), snapshot.unit_price.to_f64()});
  }
  const auto by_date = [](const SnapshotPoint& a, const SnapshotPoint& b) { return a.date < b.date; };
  // The repository lists newest first with one snapshot per date; reversing
  // a strictly descending list is that stable sort, without the sort.
  const bool strictly_descending =
      std::adjacent_find(points.begin(), points.end(),
                         [](const SnapshotPoint& a, const SnapshotPoint& b) { return !(b.date < a.date); }) ==
      points.end();
  if (strictly_descending) {
    std::reverse(points.begin(), points.end());
  } else {
    std::stable_sort(points.begin(), points.end(), by_date);
  }
  return points;
}

}  // namespace mervok_lib::service
