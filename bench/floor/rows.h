#pragma once
// Every value the import binds, formed once from a document before the clock
// starts, so that the timed part does nothing but engine work.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/backup.h"

namespace bench::floor {

struct InstitutionRow {
  std::string id;
  std::string name;
  std::string_view institution_type;
  std::optional<std::string> icon;
  std::int64_t sort_order = 0;
  std::int64_t is_visible = 0;
};

struct CategoryRow {
  std::string id;
  std::string institution_id;
  std::string name;
  std::int64_t sort_order = 0;
};

// The twenty values of the asset INSERT, which are also those of the
// recalculation's UPDATE (with the id moved to the end).
struct AssetRow {
  std::string id;
  std::string category_id;
  std::string name;
  std::string currency;
  double current_quantity = 0.0;
  double current_unit_price = 0.0;
  double current_market_value = 0.0;
  std::string_view status;
  std::string tags;
  std::string_view nature;
  std::string_view liquidity;
  std::string_view risk;
  std::optional<std::string> attributes;
  double adjusted_cost_basis = 0.0;
  std::optional<double> last_snapshot_value;
  std::optional<std::string> last_snapshot_time;
  std::optional<std::string> latest_snapshot_time;
  double realized_pnl = 0.0;
  double cumulative_invested = 0.0;
  double cumulative_withdrawn = 0.0;
};

struct SnapshotRow {
  std::string id;
  std::string asset_id;
  std::string snapshot_date;
  std::string quantity;
  std::string unit_price;
  std::string amount;
  std::string currency;
  std::string exchange_rate;
  std::optional<std::string> note;
};

struct LifeEventRow {
  std::string id;
  std::string event_date;
  std::string title;
  std::optional<std::string> description;
  std::string created_at;
  std::string updated_at;
};

struct Rows {
  std::optional<std::string> base_currency;
  std::vector<InstitutionRow> institutions;
  std::vector<CategoryRow> categories;
  std::vector<AssetRow> assets;
  std::vector<SnapshotRow> snapshots;
  std::vector<LifeEventRow> life_events;
  // One per asset, in document order: the row the recalculation writes back.
  std::vector<AssetRow> recalculated;
};

// Forms the texts exactly as the repositories write them (lower-case ids,
// "%Y-%m-%d" dates, the decimals' own text, compact tag arrays, RFC 3339
// instants) and works out each asset's recalculated position from the
// document's snapshots, so the UPDATE binds what the library would write.
// A document may hold two snapshots of one asset on one date; as in the
// database, the later one in document order wins.
Rows form_rows(const mervok_lib::domain::backup::BackupData& data);

}  // namespace bench::floor
