/*
 * Runs the SQL of one whole-portfolio import on a raw connection, inside one deferred transaction.
 * In order, it empties the portfolio tables and clears the base currency, sets the base currency,
 * inserts institutions, categories, assets, snapshots and life events from preformed rows, and
 * then handles each recalculated asset: it reads the asset and its snapshots and writes
 * precomputed values back. Every statement goes through run or read_all, which prepare and
 * finalise it on each call. On any failure the function returns before COMMIT, and the connection
 * closes with the transaction still open. On success it returns the summed count of rows the
 * recalculation read.
 */
#include "raw_import.h"

#include <string_view>

namespace bench::floor {

namespace {

// Rows that name others by id are deleted first: snapshot rows, then assets, categories and
// institutions. The base_currency row is kept with a NULL value instead of being deleted, and
// kBaseCurrency then rewrites it.
constexpr std::string_view kClear[] = {
    "DELETE FROM life_events",
    "UPDATE app_metadata SET value = NULL WHERE key = 'base_currency'",
    "DELETE FROM asset_snapshots",
    "DELETE FROM snapshot_records",
    "DELETE FROM snapshots",
    "DELETE FROM assets",
    "DELETE FROM asset_categories",
    "DELETE FROM institutions",
};

// INSERT OR REPLACE leaves exactly one base_currency row, whether or not the key was already
// present.
constexpr std::string_view kBaseCurrency =
    "INSERT OR REPLACE INTO app_metadata (key, value) VALUES ('base_currency', ?1)";

constexpr std::string_view kInstitution =
    "INSERT INTO institutions (id, name, institution_type, icon, sort_order, is_visible) VALUES (?1, ?2, ?3, ?4, ?5, "
    "?6)";

constexpr std::string_view kCategory =
    "INSERT INTO asset_categories (id, institution_id, name, sort_order) VALUES (?1, ?2, ?3, ?4)";

constexpr std::string_view kAsset =
    "INSERT INTO assets (id, category_id, name, currency, current_quantity, current_unit_price, current_market_value, "
    "status, tags, nature, liquidity, risk, attributes, adjusted_cost_basis, last_snapshot_value, last_snapshot_time, "
    "latest_snapshot_time, realized_pnl, cumulative_invested, cumulative_withdrawn) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
    "?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20)";

// When two snapshots share an asset and a date, the later one overwrites the earlier row's values
// and timestamp but keeps its id. For example, writing A/2024-01-05 twice leaves one row holding
// the second quantity. snapshots_by_asset in rows.cpp models this "last written wins" rule.
constexpr std::string_view kSnapshot =
    "INSERT INTO asset_snapshots (id, asset_id, snapshot_date, quantity, unit_price, amount, currency, exchange_rate, "
    "note, created_at, updated_at)\n"
    "             VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)\n"
    "             ON CONFLICT(asset_id, snapshot_date) DO UPDATE SET\n"
    "                quantity = excluded.quantity,\n"
    "                unit_price = excluded.unit_price,\n"
    "                amount = excluded.amount,\n"
    "                currency = excluded.currency,\n"
    "                exchange_rate = excluded.exchange_rate,\n"
    "                note = excluded.note,\n"
    "                updated_at = CURRENT_TIMESTAMP";

// Unlike snapshots, life events carry their created_at and updated_at from the document. A
// repeated id replaces the earlier row.
constexpr std::string_view kLifeEvent =
    "INSERT OR REPLACE INTO life_events (id, event_date, title, description, created_at, updated_at)\n"
    "             VALUES (?1, ?2, ?3, ?4, ?5, ?6)";

// Only the cost of fetching the row and the row count matter. read_all discards the values.
constexpr std::string_view kGetAsset =
    "SELECT id, category_id, name, currency, current_quantity, current_unit_price, current_market_value, status, "
    "tags, nature, liquidity, risk, attributes, created_at, adjusted_cost_basis, last_snapshot_value, "
    "last_snapshot_time, latest_snapshot_time, realized_pnl, cumulative_invested, cumulative_withdrawn FROM assets "
    "WHERE id = ?1";

constexpr std::string_view kGetSnapshots =
    "SELECT id, asset_id, snapshot_date, quantity, unit_price, amount, currency, exchange_rate, note, created_at, "
    "updated_at\n"
    "             FROM asset_snapshots\n"
    "             WHERE asset_id = ?1\n"
    "             ORDER BY snapshot_date DESC";

// The id is bound last (?20), so recalculate passes a.id after the nineteen values.
constexpr std::string_view kUpdateAsset =
    "UPDATE assets SET category_id = ?1, name = ?2, currency = ?3, current_quantity = ?4, current_unit_price = ?5, "
    "current_market_value = ?6, status = ?7, tags = ?8, nature = ?9, liquidity = ?10, risk = ?11, attributes = ?12, "
    "adjusted_cost_basis = ?13, last_snapshot_value = ?14, last_snapshot_time = ?15, latest_snapshot_time = ?16, "
    "realized_pnl = ?17, cumulative_invested = ?18, cumulative_withdrawn = ?19 WHERE id = ?20";

// Writes parents before children (institutions, categories, assets, then snapshots), with life
// events last. On the first failure it returns at once, and the rows already written stay in the
// still-open transaction.
SqlResult<void> write_records(sqlite3* db, const Rows& rows) {
  for (const auto& i : rows.institutions) {
    auto done = run(db, kInstitution, i.id, i.name, i.institution_type, i.icon, i.sort_order, i.is_visible);
    if (!done) return done;
  }
  for (const auto& c : rows.categories) {
    auto done = run(db, kCategory, c.id, c.institution_id, c.name, c.sort_order);
    if (!done) return done;
  }
  for (const auto& a : rows.assets) {
    auto done = run(db, kAsset, a.id, a.category_id, a.name, a.currency, a.current_quantity, a.current_unit_price,
                    a.current_market_value, a.status, a.tags, a.nature, a.liquidity, a.risk, a.attributes,
                    a.adjusted_cost_basis, a.last_snapshot_value, a.last_snapshot_time, a.latest_snapshot_time,
                    a.realized_pnl, a.cumulative_invested, a.cumulative_withdrawn);
    if (!done) return done;
  }
  for (const auto& s : rows.snapshots) {
    auto done = run(db, kSnapshot, s.id, s.asset_id, s.snapshot_date, s.quantity, s.unit_price, s.amount, s.currency,
                    s.exchange_rate, s.note);
    if (!done) return done;
  }
  for (const auto& e : rows.life_events) {
    auto done = run(db, kLifeEvent, e.id, e.event_date, e.title, e.description, e.created_at, e.updated_at);
    if (!done) return done;
  }
  return {};
}

// Runs one read-read-update cycle for each entry of rows.recalculated, which form_rows builds with
// one entry per asset. For example, two assets with 3 and 0 stored snapshots give 1+3 + 1+0 = 5
// rows read.
SqlResult<std::uint64_t> recalculate(sqlite3* db, const Rows& rows) {
  std::uint64_t rows_read = 0;
  for (const auto& a : rows.recalculated) {
    auto asset = read_all(db, kGetAsset, a.id);
    if (!asset) return asset;
    auto snapshots = read_all(db, kGetSnapshots, a.id);
    if (!snapshots) return snapshots;
    // The asset read adds 1 when the row exists. The snapshot read adds one per stored date.
    rows_read += *asset + *snapshots;
    auto done = run(db, kUpdateAsset, a.category_id, a.name, a.currency, a.current_quantity, a.current_unit_price,
                    a.current_market_value, a.status, a.tags, a.nature, a.liquidity, a.risk, a.attributes,
                    a.adjusted_cost_basis, a.last_snapshot_value, a.last_snapshot_time, a.latest_snapshot_time,
                    a.realized_pnl, a.cumulative_invested, a.cumulative_withdrawn, a.id);
    // The result of run carries no value, so its error is rewrapped to fit the uint64_t result.
    if (!done) return std::unexpected(std::move(done.error()));
  }
  return rows_read;
}

}  // namespace

// The handle owns the connection. Every early return below closes it, and the transaction rolls
// back with it.
SqlResult<std::uint64_t> import_rows(const std::string& db_path, const Rows& rows) {
  auto opened = open_connection(db_path);
  if (!opened) return std::unexpected(std::move(opened.error()));
  sqlite3* db = opened->get();

  // DEFERRED takes no write lock until the first DELETE below runs.
  if (auto begun = run(db, "BEGIN DEFERRED"); !begun) return std::unexpected(std::move(begun.error()));
  for (const std::string_view clear : kClear) {
    if (auto done = run(db, clear); !done) return std::unexpected(std::move(done.error()));
  }
  // The base currency is written after the clears, so the NULL set by kClear is always replaced.
  if (auto done = run(db, kBaseCurrency, rows.base_currency); !done) return std::unexpected(std::move(done.error()));
  if (auto done = write_records(db, rows); !done) return std::unexpected(std::move(done.error()));
  auto rows_read = recalculate(db, rows);
  // A failed recalculation returns before COMMIT, so nothing written in this call is kept.
  if (!rows_read) return rows_read;
  if (auto done = run(db, "COMMIT"); !done) return std::unexpected(std::move(done.error()));
  return rows_read;
}

}  // namespace bench::floor
