// The query layer's snapshot ranges: one asset's snapshots, oldest first,
// every value kept as its stored text.

#include "service/mcp/db.h"

#include <iterator>
#include <utility>

namespace mervok_lib::service::mcp::db {
namespace {

using infra::db::Statement;

// kMissing marks a column the result set lacks. Resolving never fails; the error appears only when
// a row reads that column.
constexpr int kMissing = SnapshotColumns::kMissing;

// A name the statement does not have gives kMissing instead of an error.
int index_or_missing(const Statement& stmt, std::string_view name) {
  auto index = stmt.column_index(name);
  return index ? *index : kMissing;
}

// Copies a required text column into `out`.
DbResult<void> read_text(const Statement& row, int index, std::string_view name, std::string& out) {
  // A missing column fails as an invalid column name carrying the requested name, not as a NULL.
  if (index == kMissing) return std::unexpected(core::DbError::invalid_column_name(name));
  auto text = row.text(index);
  if (!text) return std::unexpected(std::move(text.error()));
  out.assign(*text);
  return {};
}

// Separates two absences: a column missing from the result is an error, while a NULL value in a
// present column is an empty optional.
DbResult<std::optional<std::string_view>> optional_text_at(const Statement& row, int index, std::string_view name) {
  if (index == kMissing) return std::unexpected(core::DbError::invalid_column_name(name));
  return row.optional_text(index);
}

// NULL gives the empty text.
DbResult<void> read_text_or_empty(const Statement& row, int index, std::string_view name, std::string& out) {
  auto text = optional_text_at(row, index, name);
  if (!text) return std::unexpected(std::move(text.error()));
  // On NULL, `out` keeps what it held. In map_snapshot that is a freshly constructed, empty
  // string.
  if (*text) out.assign(**text);
  return {};
}

}  // namespace

// Looks columns up by name, so the column order of SELECT * does not matter. Absent names are
// stored as kMissing, not reported here.
SnapshotColumns SnapshotColumns::resolve(const Statement& stmt) {
  SnapshotColumns c;
  c.id = index_or_missing(stmt, "id");
  c.asset_id = index_or_missing(stmt, "asset_id");
  c.snapshot_date = index_or_missing(stmt, "snapshot_date");
  c.quantity = index_or_missing(stmt, "quantity");
  c.unit_price = index_or_missing(stmt, "unit_price");
  c.amount = index_or_missing(stmt, "amount");
  c.currency = index_or_missing(stmt, "currency");
  c.exchange_rate = index_or_missing(stmt, "exchange_rate");
  c.note = index_or_missing(stmt, "note");
  c.created_at = index_or_missing(stmt, "created_at");
  c.updated_at = index_or_missing(stmt, "updated_at");
  return c;
}

// This overload resolves the columns again for every row; get_asset_snapshots resolves them once
// and passes them in.
DbResult<AssetSnapshot> map_snapshot(const Statement& row) { return map_snapshot(row, SnapshotColumns::resolve(row)); }

DbResult<AssetSnapshot> map_snapshot(const Statement& row, const SnapshotColumns& c) {
  AssetSnapshot snapshot;
  // `required` and `targets` are parallel: entry i of each belongs together. The static_assert
  // keeps their lengths equal, but it cannot check their order.
  const std::pair<int, std::string_view> required[] = {
      {c.id, "id"},           {c.asset_id, "asset_id"}, {c.snapshot_date, "snapshot_date"},
      {c.quantity, "quantity"}, {c.unit_price, "unit_price"}, {c.amount, "amount"},
      {c.currency, "currency"}, {c.exchange_rate, "exchange_rate"},
  };
  std::string* const targets[] = {
      &snapshot.id,     &snapshot.asset_id, &snapshot.snapshot_date, &snapshot.quantity,
      &snapshot.unit_price, &snapshot.amount, &snapshot.currency,  &snapshot.exchange_rate,
  };
  static_assert(std::size(required) == std::size(targets));
  for (std::size_t i = 0; i < std::size(required); ++i) {
    // The first required column that is missing or unreadable ends the mapping, and the partly
    // filled snapshot is dropped.
    if (auto read = read_text(row, required[i].first, required[i].second, *targets[i]); !read) {
      return std::unexpected(std::move(read.error()));
    }
  }

  auto note = optional_text_at(row, c.note, "note");
  if (!note) return std::unexpected(std::move(note.error()));
  // A NULL note stays nullopt, whereas a NULL created_at or updated_at becomes empty text.
  if (*note) snapshot.note.emplace(**note);

  if (auto read = read_text_or_empty(row, c.created_at, "created_at", snapshot.created_at); !read) {
    return std::unexpected(std::move(read.error()));
  }
  if (auto read = read_text_or_empty(row, c.updated_at, "updated_at", snapshot.updated_at); !read) {
    return std::unexpected(std::move(read.error()));
  }
  return snapshot;
}

BuiltQuery build_snapshots_query(std::string_view asset_id, const SnapshotQueryOptions* options) {
  std::vector<std::string> values;
  values.emplace_back(asset_id);
  // asset_id is always ?1. Each date that is present takes the next number: with only end_date
  // given, the clause reads " AND snapshot_date <= ?2".
  StatementBuilder builder("SELECT * FROM asset_snapshots WHERE asset_id = ?1", std::move(values));
  if (options) {
    builder.add_clause(" AND snapshot_date >= ?", options->start_date);
    builder.add_clause(" AND snapshot_date <= ?", options->end_date);
  }
  builder.append(" ORDER BY snapshot_date ASC");
  // The limit is written into the text, so differently limited calls
  // prepare different statements.
  if (options && options->limit && *options->limit > 0) {
    builder.append(" LIMIT ");
    builder.append_number(*options->limit);
  }
  return std::move(builder).finish();
}

QueryResult<std::vector<AssetSnapshot>> get_asset_snapshots(const infra::db::Connection& conn,
                                                            std::string_view asset_id,
                                                            const SnapshotQueryOptions* options) {
  // Captured by reference, the cache persists across the rows of one call. It is resolved at the
  // first row, because every row of a statement shares one column layout.
  std::optional<SnapshotColumns> columns;
  return collect_rows<AssetSnapshot>(conn, build_snapshots_query(asset_id, options),
                                     [&columns](const Statement& row) {
                                       if (!columns) columns = SnapshotColumns::resolve(row);
                                       return map_snapshot(row, *columns);
                                     });
}

}  // namespace mervok_lib::service::mcp::db
