#pragma once
// Dated asset snapshots over the table `asset_snapshots`, at most one per
// asset and date.
//
// The repository borrows the caller's connection and runs inside whatever
// transaction the caller has begun; it caches no statement and keeps no
// state. Every error is the database error alone, without context.

#include <optional>
#include <vector>

#include "core/error.h"
#include "core/uuid.h"
#include "domain/snapshot.h"
#include "infra/db/connection.h"

namespace mervok_lib::infra::repo::snapshot_repo {

class SqliteSnapshotRepository {
 public:
  explicit SqliteSnapshotRepository(const infra::db::Connection& connection) noexcept : connection_(&connection) {}

  // Newest snapshot_date first; an asset without snapshots gives an empty
  // list. One unreadable row fails the whole list.
  [[nodiscard]] core::Result<std::vector<domain::snapshot::AssetSnapshot>> get_asset_snapshots(
      const core::Uuid& asset_id) const;
  // The newest snapshot alone (one row is read); nullopt when there is none.
  [[nodiscard]] core::Result<std::optional<domain::snapshot::AssetSnapshot>> get_latest_snapshot(
      const core::Uuid& asset_id) const;

  // Keyed by (asset_id, snapshot_date): a second snapshot of the same asset
  // and date keeps the stored row's id and created_at and takes the new
  // quantity, unit price, amount, currency, exchange rate and note (an absent
  // note clears it); the database sets updated_at. The snapshot's own
  // created_at and updated_at are never written. An id already used by a row
  // of another asset or date fails on the primary key; a missing asset fails
  // on the foreign key.
  [[nodiscard]] core::Result<void> upsert_asset_snapshot(const domain::snapshot::AssetSnapshot& snapshot) const;

  // Empties asset_snapshots, then the legacy snapshot_records and snapshots;
  // the first failing delete ends the call and what it already emptied stays
  // empty.
  [[nodiscard]] core::Result<void> delete_all_snapshots() const;

  // One row of id, asset_id, snapshot_date, quantity, unit_price, amount,
  // currency, exchange_rate, note, created_at, updated_at. Every column but
  // note must be TEXT (else the column-type error of the first one); then the
  // ids, the date and the four decimals are parsed in that order, and the
  // first that does not parse fails the row with DbError::invalid_query().
  // Unlike the asset reader there is no fallback to the nil UUID.
  [[nodiscard]] static infra::db::DbResult<domain::snapshot::AssetSnapshot> row_to_asset_snapshot(
      const infra::db::Statement& row);

 private:
  const infra::db::Connection* connection_;  // borrowed
};

}  // namespace mervok_lib::infra::repo::snapshot_repo
