/*
 * Turns a parsed backup into the rows the raw import binds, with every id, date and decimal
 * already in text, so the timed import does no formatting. It also computes each asset's
 * recalculated row. Snapshots are grouped by asset, sorted by date, and reduced to the last one
 * for each date. Each group is then walked with an average-cost rule that sets quantities, values,
 * cost basis, invested and withdrawn totals, realized P&L, snapshot times and status. form_rows is
 * the only entry point, and it keeps no state between calls.
 */
#include "rows.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/uuid.h"
#include "json/writer.h"

namespace bench::floor {

namespace {

namespace asset = mervok_lib::domain::asset;
namespace snapshot = mervok_lib::domain::snapshot;
using mervok_lib::core::Uuid;
using mervok_lib::core::UuidHash;

// A quantity change of at most this much counts as no trade. A previous quantity at or below it
// means a fall is not treated as a sale.
constexpr double kTradeThreshold = 0.0001;
// A final quantity at or below this counts as flat, which archives an active asset.
constexpr double kFlatThreshold = 0.00001;

// Builds a JSON array, for example {"a","b"} as ["a","b"] and no tags as [].
std::string tags_json(const std::vector<std::string>& tags) {
  std::string json = "[";
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (i != 0) json += ',';
    mervok_lib::json::append_quoted(json, tags[i]);
  }
  json += ']';
  return json;
}

// Copies the asset as stored, with ids as text and enums as their to_str names.
AssetRow asset_row(const asset::Asset& a) {
  AssetRow row;
  row.id = a.id.to_string();
  row.category_id = a.category_id.to_string();
  row.name = a.name;
  row.currency = a.currency;
  row.current_quantity = a.current_quantity;
  row.current_unit_price = a.current_unit_price;
  row.current_market_value = a.current_market_value;
  row.status = asset::to_str(a.status);
  row.tags = tags_json(a.tags);
  row.nature = asset::to_str(a.nature);
  row.liquidity = asset::to_str(a.liquidity);
  row.risk = asset::to_str(a.risk);
  row.attributes = a.attributes;
  row.adjusted_cost_basis = a.adjusted_cost_basis;
  row.last_snapshot_value = a.last_snapshot_value;
  row.last_snapshot_time = a.last_snapshot_time;
  row.latest_snapshot_time = a.latest_snapshot_time;
  row.realized_pnl = a.realized_pnl;
  row.cumulative_invested = a.cumulative_invested;
  row.cumulative_withdrawn = a.cumulative_withdrawn;
  return row;
}

// The average-cost walk over one asset's snapshots, oldest first, one per
// date. Mirrors what the library stores; it runs before the clock starts, so
// it is written for clarity, not speed.
AssetRow recalculate(AssetRow row, asset::AssetStatus status, const std::vector<const snapshot::AssetSnapshot*>& walk) {
  if (status == asset::AssetStatus::Archived) status = asset::AssetStatus::Active;
  // Starts from zeros and empty times, so an asset with no snapshots keeps them.
  row.current_quantity = row.current_unit_price = row.current_market_value = 0.0;
  row.adjusted_cost_basis = row.realized_pnl = row.cumulative_invested = row.cumulative_withdrawn = 0.0;
  row.last_snapshot_value.reset();
  row.last_snapshot_time.reset();
  row.latest_snapshot_time.reset();

  double cost = 0.0;
  double invested = 0.0;
  double withdrawn = 0.0;
  double realized = 0.0;
  double prev_q = 0.0;
  double prev_v = 0.0;
  std::string prev_date;
  for (std::size_t i = 0; i < walk.size(); ++i) {
    const double q = walk[i]->quantity.to_f64();
    const double p = walk[i]->unit_price.to_f64();
    const double v = q * p;
    std::string date = walk[i]->snapshot_date.to_string();
    // The first snapshot's whole value is both cost and investment. For example, q=10 and p=5 give
    // cost=invested=50.
    if (i == 0) {
      cost = invested = v;
    } else {
      // Holds the snapshot before the one currently being applied, so the last pair written names
      // the second-newest snapshot.
      if (date > prev_date) {
        row.last_snapshot_value = prev_v;
        row.last_snapshot_time = prev_date;
      }
      const double d = q - prev_q;
      if (std::abs(d) > kTradeThreshold) {
        if (d > 0) {
          // A buy adds its value at the new price. For example, going from 10 to 12 at p=6 adds 12
          // to cost and to invested.
          cost += d * p;
          invested += d * p;
        } else if (prev_q > kTradeThreshold) {
          // A sale removes cost in proportion to the quantity sold. For example, with prev_q=10
          // and cost=50, selling down to 4 at p=8 gives proceeds 48, realized += 48 - 30 = 18, and
          // cost becomes 20.
          const double proceeds = -d * p;
          withdrawn += proceeds;
          realized += proceeds + (d / prev_q) * cost;
          cost *= q / prev_q;
        } else {
          // A fall from a near-zero quantity records no proceeds and only clears the cost.
          cost = 0.0;
        }
      }
    }
    row.adjusted_cost_basis = cost;
    row.cumulative_invested = invested;
    row.cumulative_withdrawn = withdrawn;
    row.realized_pnl = realized;
    row.current_quantity = q;
    row.current_unit_price = p;
    row.current_market_value = v;
    row.latest_snapshot_time = date;
    prev_q = q;
    prev_v = v;
    prev_date = std::move(date);
  }
  // An asset is flat when it has no snapshots or its last quantity is at most kFlatThreshold.
  const bool flat = walk.empty() || prev_q <= kFlatThreshold;
  if (flat && status == asset::AssetStatus::Active) status = asset::AssetStatus::Archived;
  row.status = asset::to_str(status);
  return row;
}

// Each asset's snapshots as the database holds them after the upserts: one
// per date (the last written wins), oldest first.
std::unordered_map<Uuid, std::vector<const snapshot::AssetSnapshot*>, UuidHash> snapshots_by_asset(
    const std::vector<snapshot::AssetSnapshot>& snapshots) {
  std::unordered_map<Uuid, std::vector<const snapshot::AssetSnapshot*>, UuidHash> by_asset;
  // The pointers refer to elements of the caller's vector and are only used while form_rows runs.
  for (const auto& s : snapshots) by_asset[s.asset_id].push_back(&s);
  for (auto& [id, list] : by_asset) {
    // The sort is stable, so equal dates keep document order and the kept snapshot is the last one
    // in the document.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto* a, const auto* b) { return a->snapshot_date < b->snapshot_date; });
    // Keep the last of each run of equal dates.
    std::vector<const snapshot::AssetSnapshot*> unique;
    unique.reserve(list.size());
    for (const auto* s : list) {
      // For example, dates d1, d1, d2 become the second d1 followed by d2.
      if (!unique.empty() && unique.back()->snapshot_date == s->snapshot_date) {
        unique.back() = s;
      } else {
        unique.push_back(s);
      }
    }
    list = std::move(unique);
  }
  return by_asset;
}

}  // namespace

Rows form_rows(const mervok_lib::domain::backup::BackupData& data) {
  Rows rows;
  rows.base_currency = data.base_currency;

  rows.institutions.reserve(data.institutions.size());
  for (const auto& i : data.institutions) {
    // Visibility is bound as the integer 1 or 0.
    rows.institutions.push_back(InstitutionRow{i.id.to_string(), i.name, asset::to_str(i.institution_type), i.icon,
                                               i.sort_order, i.is_visible ? 1 : 0});
  }

  rows.categories.reserve(data.categories.size());
  for (const auto& c : data.categories) {
    rows.categories.push_back(CategoryRow{c.id.to_string(), c.institution_id.to_string(), c.name, c.sort_order});
  }

  rows.snapshots.reserve(data.snapshots.size());
  for (const auto& s : data.snapshots) {
    // Decimals go in as their to_string text, so the snapshot rows hold text for these values.
    rows.snapshots.push_back(SnapshotRow{s.id.to_string(), s.asset_id.to_string(), s.snapshot_date.to_string(),
                                         s.quantity.to_string(), s.unit_price.to_string(), s.amount.to_string(),
                                         s.currency, s.exchange_rate.to_string(), s.note});
  }

  rows.life_events.reserve(data.life_events.size());
  for (const auto& e : data.life_events) {
    rows.life_events.push_back(LifeEventRow{e.id.to_string(), e.event_date.to_string(), e.title, e.description,
                                            e.created_at.to_string(), e.updated_at.to_string()});
  }

  const auto by_asset = snapshots_by_asset(data.snapshots);
  const std::vector<const snapshot::AssetSnapshot*> none;
  rows.assets.reserve(data.assets.size());
  rows.recalculated.reserve(data.assets.size());
  for (const auto& a : data.assets) {
    rows.assets.push_back(asset_row(a));
    const auto found = by_asset.find(a.id);
    // Each asset row is copied into the walk. An asset with no snapshots gets the empty list,
    // which makes it flat.
    rows.recalculated.push_back(recalculate(rows.assets.back(), a.status, found == by_asset.end() ? none : found->second));
  }
  return rows;
}

}  // namespace bench::floor
