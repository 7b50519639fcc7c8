#pragma once
// Institutions, asset categories and assets over the tables `institutions`,
// `asset_categories` and `assets`.
//
// The repository borrows the caller's connection and runs inside whatever
// transaction the caller has begun; it opens, begins and commits nothing,
// caches no statement and keeps no state. The schema's foreign keys make the
// calling order matter to callers: an institution before its categories, a
// category before its assets; a delete takes the children with it.
//
// Errors: the four writes return their context message ("Failed to create
// institution", ...) over the database error; every other operation returns
// the database error alone.

#include <optional>
#include <vector>

#include "core/error.h"
#include "core/uuid.h"
#include "domain/asset.h"
#include "infra/db/connection.h"

namespace mervok_lib::infra::repo::asset_repo {

class SqliteAssetRepository {
 public:
  explicit SqliteAssetRepository(const infra::db::Connection& connection) noexcept : connection_(&connection) {}

  [[nodiscard]] core::Result<void> create_institution(const domain::asset::Institution& institution) const;
  [[nodiscard]] core::Result<void> create_category(const domain::asset::AssetCategory& category) const;
  [[nodiscard]] core::Result<void> create_asset(const domain::asset::Asset& asset) const;
  // Rewrites every stored field of the asset with this id; an id that no row
  // has changes nothing and is no error.
  [[nodiscard]] core::Result<void> update_asset(const domain::asset::Asset& asset) const;

  // nullopt when no row has the id.
  [[nodiscard]] core::Result<std::optional<domain::asset::Asset>> get_asset(const core::Uuid& id) const;
  // In the engine's row order.
  [[nodiscard]] core::Result<std::vector<domain::asset::Asset>> get_assets_by_category(
      const core::Uuid& category_id) const;
  [[nodiscard]] core::Result<std::vector<domain::asset::Asset>> get_all_assets_raw() const;
  // sort_order ascending; ties in the engine's order.
  [[nodiscard]] core::Result<std::vector<domain::asset::Institution>> get_all_institutions() const;
  [[nodiscard]] core::Result<std::vector<domain::asset::AssetCategory>> get_categories_by_institution(
      const core::Uuid& institution_id) const;

  [[nodiscard]] core::Result<void> delete_all_assets() const;
  [[nodiscard]] core::Result<void> delete_all_categories() const;
  [[nodiscard]] core::Result<void> delete_all_institutions() const;

  // One row of the 21-column asset list (id, category_id, name, currency,
  // current_quantity, current_unit_price, current_market_value, status, tags,
  // nature, liquidity, risk, attributes, created_at, adjusted_cost_basis,
  // last_snapshot_value, last_snapshot_time, latest_snapshot_time,
  // realized_pnl, cumulative_invested, cumulative_withdrawn).
  //
  // Lenient where old or hand-edited rows differ: an id that is no UUID reads
  // as the nil UUID, an unknown status as active, tags that are not a JSON
  // array of strings as no tags, and nature, liquidity and risk (NULL, not
  // text, or unknown) as asset, very_high and low; a NULL or unreadable
  // adjusted_cost_basis, realized_pnl, cumulative_invested or
  // cumulative_withdrawn as 0. Any other unreadable column fails the row with
  // the column-type error of the first such column in the read order 0, 1,
  // 7..11, 2..6, 12..20. The base-currency twins have no column and read as 0.
  [[nodiscard]] static infra::db::DbResult<domain::asset::Asset> row_to_asset(const infra::db::Statement& row);

 private:
  const infra::db::Connection* connection_;  // borrowed
};

}  // namespace mervok_lib::infra::repo::asset_repo
