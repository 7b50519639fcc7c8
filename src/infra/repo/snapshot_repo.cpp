/*
 * Reads and writes asset snapshots with statements prepared afresh on each call. Reads bind the
 * asset id's stack text, step the statement and turn each row into a record through fill_snapshot.
 * That happens in place in the list, or through row_to_asset_snapshot for the single newest row.
 * The upsert renders ids, the date and decimals to text first and binds them without copies
 * through run_statement. Database errors reach the caller through sql::chained or execute_plain
 * with no context added.
 */
#include "infra/repo/snapshot_repo.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/date_time.h"
#include "core/decimal.h"
#include "domain/repo.h"
#include "infra/repo/column_reader.h"
#include "infra/repo/sql.h"

namespace mervok_lib::infra::repo::snapshot_repo {

namespace {

using core::ChainedError;
using domain::snapshot::AssetSnapshot;

constexpr std::string_view kGetAssetSnapshots =
    "SELECT id, asset_id, snapshot_date, quantity, unit_price, amount, currency, exchange_rate, note, "
    "created_at, updated_at\n"
    "             FROM asset_snapshots\n"
    "             WHERE asset_id = ?1\n"
    "             ORDER BY snapshot_date DESC";

// Same column list and order as kGetAssetSnapshots, so both go through fill_snapshot; DESC with
// LIMIT 1 leaves only the newest date.
constexpr std::string_view kGetLatestSnapshot =
    "SELECT id, asset_id, snapshot_date, quantity, unit_price, amount, currency, exchange_rate, note, "
    "created_at, updated_at\n"
    "             FROM asset_snapshots\n"
    "             WHERE asset_id = ?1\n"
    "             ORDER BY snapshot_date DESC\n"
    "             LIMIT 1";

// The nine parameters follow upsert_asset_snapshot's bind order. In the ON CONFLICT branch,
// excluded.* names the values of the row that failed to insert, and those are copied onto the
// stored row.
constexpr std::string_view kUpsertAssetSnapshot =
    "INSERT INTO asset_snapshots (id, asset_id, snapshot_date, quantity, unit_price, amount, currency, "
    "exchange_rate, note, created_at, updated_at)\n"
    "             VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)\n"
    "             ON CONFLICT(asset_id, snapshot_date) DO UPDATE SET\n"
    "                quantity = excluded.quantity,\n"
    "                unit_price = excluded.unit_price,\n"
    "                amount = excluded.amount,\n"
    "                currency = excluded.currency,\n"
    "                exchange_rate = excluded.exchange_rate,\n"
    "                note = excluded.note,\n"
    "                updated_at = CURRENT_TIMESTAMP";

// Legacy tables last: the live table is emptied even on a file that lacks them.
constexpr std::string_view kDeletes[] = {
    "DELETE FROM asset_snapshots",
    "DELETE FROM snapshot_records",
    "DELETE FROM snapshots",
};

// Short texts stay in the string's own buffer, so forming a date or a typical
// decimal allocates nothing.
std::string date_text(const core::Date& date) {
  std::string text;
  date.append_to(text);
  return text;
}

std::string decimal_text(const core::Decimal& value) {
  std::string text;
  value.append_to(text);
  return text;
}

// The row reader's work, into a record the caller provides, so that a list
// fills its records in place. Column views are parsed straight from the
// statement's memory; only the four texts the record keeps are copied. On
// failure `out` is left partly written.
db::DbResult<void> fill_snapshot(const db::Statement& row, AssetSnapshot& out) {
  // The views point into the current row and stay valid only until the statement steps again, so
  // every parse and copy below finishes before this function returns.
  ColumnReader read(row);
  const std::string_view id = read.text(0);
  const std::string_view asset_id = read.text(1);
  const std::string_view snapshot_date = read.text(2);
  const std::string_view quantity = read.text(3);
  const std::string_view unit_price = read.text(4);
  const std::string_view amount = read.text(5);
  const std::string_view currency = read.text(6);
  const std::string_view exchange_rate = read.text(7);
  // note is the only column read as optional: NULL gives nullopt instead of a column-type error.
  const std::optional<std::string_view> note = read.optional_text(8);
  const std::string_view created_at = read.text(9);
  const std::string_view updated_at = read.text(10);
  // One check after all reads is enough, because once a ColumnReader has failed it hands out empty
  // views for the later columns.
  if (read.failed()) return std::unexpected(read.take_error());

  // A stored text that does not parse is reported as the access layer's
  // invalid-query condition; the parse failure itself is not kept.
  auto parsed_id = core::Uuid::parse(id);
  if (!parsed_id) return std::unexpected(db::DbError::invalid_query());
  out.id = *parsed_id;
  auto parsed_asset_id = core::Uuid::parse(asset_id);
  if (!parsed_asset_id) return std::unexpected(db::DbError::invalid_query());
  out.asset_id = *parsed_asset_id;
  auto parsed_date = core::Date::parse(snapshot_date);
  if (!parsed_date) return std::unexpected(db::DbError::invalid_query());
  out.snapshot_date = *parsed_date;
  // The four decimals share one parse-and-store loop. Their order here decides which column is
  // parsed first, though every failure gives the same invalid_query error.
  const std::pair<std::string_view, core::Decimal*> decimals[] = {
      {quantity, &out.quantity},
      {unit_price, &out.unit_price},
      {amount, &out.amount},
      {exchange_rate, &out.exchange_rate},
  };
  for (const auto& [text, field] : decimals) {
    const std::optional<core::Decimal> parsed = core::Decimal::parse(text);
    if (!parsed) return std::unexpected(db::DbError::invalid_query());
    *field = *parsed;
  }

  // A NULL note leaves out.note untouched, which means absent for the default-made records both
  // callers pass in.
  out.currency.assign(currency);
  if (note) out.note.emplace(*note);
  out.created_at.assign(created_at);
  out.updated_at.assign(updated_at);
  return {};
}

}  // namespace

// Compile-time check that this class meets the domain's SnapshotRepository concept, so a signature
// change here fails the build at this line.
static_assert(domain::repo::SnapshotRepository<SqliteSnapshotRepository>);

core::Result<std::vector<AssetSnapshot>> SqliteSnapshotRepository::get_asset_snapshots(
    const core::Uuid& asset_id) const {
  // Declared before the statement, so the bound id text outlives it as sql.h requires.
  const sql::IdText id_text(asset_id);
  auto statement = sql::prepare_bound(*connection_, kGetAssetSnapshots, id_text.view());
  if (!statement) return std::unexpected(ChainedError::from(statement.error()));
  // fill_snapshot already takes a record reference, so it serves directly as the filler that
  // builds each record inside the vector.
  return sql::chained(sql::collect_rows_in_place<AssetSnapshot>(*statement, &fill_snapshot));
}

core::Result<std::optional<AssetSnapshot>> SqliteSnapshotRepository::get_latest_snapshot(
    const core::Uuid& asset_id) const {
  const sql::IdText id_text(asset_id);
  auto statement = sql::prepare_bound(*connection_, kGetLatestSnapshot, id_text.view());
  if (!statement) return std::unexpected(ChainedError::from(statement.error()));
  // first_row needs a reader that returns a record, so the static row_to_asset_snapshot wraps
  // fill_snapshot here; the statement steps only once.
  return sql::chained(
      sql::first_row<AssetSnapshot>(*statement, &SqliteSnapshotRepository::row_to_asset_snapshot));
}

// The import's hot path: ids on the stack, the date and decimals in short
// strings, currency and note borrowed from the record.
core::Result<void> SqliteSnapshotRepository::upsert_asset_snapshot(const AssetSnapshot& snapshot) const {
  // All bound texts are locals or members of snapshot, so they outlive the statement that
  // run_statement finishes. The note binds through the optional-string overload, which gives NULL
  // when it is absent.
  const sql::IdText id(snapshot.id);
  const sql::IdText asset_id(snapshot.asset_id);
  const std::string date = date_text(snapshot.snapshot_date);
  const std::string quantity = decimal_text(snapshot.quantity);
  const std::string unit_price = decimal_text(snapshot.unit_price);
  const std::string amount = decimal_text(snapshot.amount);
  const std::string exchange_rate = decimal_text(snapshot.exchange_rate);
  return sql::chained(sql::run_statement(*connection_, kUpsertAssetSnapshot, id.view(), asset_id.view(), date,
                                         quantity, unit_price, amount, snapshot.currency, exchange_rate,
                                         snapshot.note));
}

core::Result<void> SqliteSnapshotRepository::delete_all_snapshots() const {
  // The deletes run in list order. execute_plain already wraps the error, so the first failure is
  // returned as it stands.
  for (const std::string_view text : kDeletes) {
    if (auto deleted = sql::execute_plain(*connection_, text); !deleted) return deleted;
  }
  return {};
}

db::DbResult<AssetSnapshot> SqliteSnapshotRepository::row_to_asset_snapshot(const db::Statement& row) {
  AssetSnapshot snapshot;
  if (auto filled = fill_snapshot(row, snapshot); !filled) return std::unexpected(std::move(filled.error()));
  return snapshot;
}

}  // namespace mervok_lib::infra::repo::snapshot_repo
