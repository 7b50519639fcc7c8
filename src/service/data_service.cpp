#include "service/data_service.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/uuid.h"
#include "domain/backup.h"
#include "infra/repo/asset_repo.h"
#include "infra/repo/life_event_repo.h"
#include "infra/repo/snapshot_repo.h"
#include "service/snapshot_service.h"

namespace mervok_lib::service::data_service {

namespace {

using core::ChainedError;
using infra::db::Connection;

// Rolls the connection's transaction back on every way out but a successful
// commit. A failed COMMIT can leave the transaction open, so the check is on
// the connection, not on how far the import got; the rollback's own error
// would only hide the one being returned, so it is dropped.
class RollbackUnlessCommitted {
 public:
  explicit RollbackUnlessCommitted(const Connection& connection) : connection_(connection) {}
  RollbackUnlessCommitted(const RollbackUnlessCommitted&) = delete;
  RollbackUnlessCommitted& operator=(const RollbackUnlessCommitted&) = delete;
  ~RollbackUnlessCommitted() {
    if (!committed_ && connection_.in_transaction()) (void)connection_.execute("ROLLBACK");
  }
  void mark_committed() noexcept { committed_ = true; }

 private:
  const Connection& connection_;
  bool committed_ = false;
};

// Frees a list's storage now rather than at the end of the import: a large
// document holds most of its memory in these lists.
template <class T>
void release(std::vector<T>& records) {
  std::vector<T>().swap(records);
}

core::Result<void> execute(const Connection& connection, const char* sql) {
  auto done = connection.execute(sql);
  if (!done) return std::unexpected(ChainedError::from(done.error()));
  return {};
}

core::Result<void> write_base_currency(const Connection& connection, const std::optional<std::string>& currency) {
  auto statement = connection.prepare("INSERT OR REPLACE INTO app_metadata (key, value) VALUES ('base_currency', ?1)");
  if (!statement) return std::unexpected(ChainedError::from(statement.error()));
  if (auto bound = statement->bind_optional_text(1, currency); !bound) {
    return std::unexpected(ChainedError::from(bound.error()));
  }
  if (auto ran = statement->run(); !ran) return std::unexpected(ChainedError::from(ran.error()));
  return {};
}

// Every write stops the import at its first failure with the repository's
// own error (which carries its context, if any).
template <class Records, class Write>
core::Result<void> write_all(Records& records, Write write) {
  for (const auto& record : records) {
    auto written = write(record);
    if (!written) return std::unexpected(std::move(written.error()));
  }
  release(records);
  return {};
}

}  // namespace

core::Result<Connection> DataService::connect() const {
  auto connection = Connection::open(db_path_);
  if (!connection) return std::unexpected(ChainedError::from(connection.error()));
  return std::move(*connection);
}

core::Result<void> DataService::import_all_data(std::string json_text) const {
  auto parsed = domain::backup::BackupData::from_json(json_text);
  if (!parsed) return std::unexpected(ChainedError::from(parsed.error()));
  // The records own their texts; the document text is not needed any more.
  std::string().swap(json_text);
  domain::backup::BackupData& data = *parsed;

  auto opened = connect();
  if (!opened) return std::unexpected(std::move(opened.error()));
  const Connection& connection = *opened;

  if (auto begun = execute(connection, "BEGIN DEFERRED"); !begun) return begun;
  RollbackUnlessCommitted transaction(connection);

  infra::repo::asset_repo::SqliteAssetRepository assets(connection);
  infra::repo::snapshot_repo::SqliteSnapshotRepository snapshots(connection);
  infra::repo::life_event_repo::SqliteLifeEventRepository life_events(connection);
  snapshot_service::SnapshotService recalculation(snapshots, assets);

  // Children before parents, so that no delete has to cascade.
  if (auto cleared = execute(connection, "DELETE FROM life_events"); !cleared) return cleared;
  if (auto cleared = execute(connection, "UPDATE app_metadata SET value = NULL WHERE key = 'base_currency'"); !cleared) {
    return cleared;
  }
  if (auto cleared = snapshots.delete_all_snapshots(); !cleared) return cleared;
  if (auto cleared = assets.delete_all_assets(); !cleared) return cleared;
  if (auto cleared = assets.delete_all_categories(); !cleared) return cleared;
  if (auto cleared = assets.delete_all_institutions(); !cleared) return cleared;

  if (auto written = write_base_currency(connection, data.base_currency); !written) return written;

  if (auto written = write_all(data.institutions, [&](const auto& r) { return assets.create_institution(r); });
      !written) {
    return written;
  }
  if (auto written = write_all(data.categories, [&](const auto& r) { return assets.create_category(r); }); !written) {
    return written;
  }
  // Only the ids of the assets are needed after their write.
  std::vector<core::Uuid> asset_ids;
  asset_ids.reserve(data.assets.size());
  for (const auto& asset : data.assets) asset_ids.push_back(asset.id);
  if (auto written = write_all(data.assets, [&](const auto& r) { return assets.create_asset(r); }); !written) {
    return written;
  }
  if (auto written = write_all(data.snapshots, [&](const auto& r) { return snapshots.upsert_asset_snapshot(r); });
      !written) {
    return written;
  }
  // The store hands back a bare database error; its debug text becomes the
  // message so that the engine codes are not lost.
  if (auto written = write_all(data.life_events,
                               [&](const auto& r) -> core::Result<void> {
                                 auto saved = life_events.save(r);
                                 if (!saved) return std::unexpected(ChainedError(saved.error().debug()));
                                 return {};
                               });
      !written) {
    return written;
  }

  // One asset whose snapshots cannot be read keeps the row the document gave
  // it; that must not cost the whole import. But after some errors, such as
  // an I/O error or an interrupt, the engine has already rolled the whole
  // transaction back: going on would write into the previous portfolio one
  // autocommit at a time, and COMMIT would then fail with a message that
  // hides the cause.
  for (const core::Uuid& id : asset_ids) {
    auto recalculated = recalculation.recalculate_asset_state(id);
    if (!recalculated && !connection.in_transaction()) return recalculated;
  }

  if (auto committed = execute(connection, "COMMIT"); !committed) return committed;
  transaction.mark_committed();
  return {};
}

}  // namespace mervok_lib::service::data_service
