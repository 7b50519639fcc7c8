// The asset side of the query layer: the row reader, the filtered list and
// the keyword search.

#include "service/mcp/db.h"

#include <utility>

#include "json/reader.h"

namespace mervok_lib::service::mcp::db {
namespace {

using infra::db::Statement;

// Marks a column the statement's result does not have; every `*_at` helper checks for it before
// touching the row.
constexpr int kMissing = AssetColumns::kMissing;

// A lookup miss is stored as kMissing rather than failing here, so the error surfaces only when
// map_asset reaches that column, in its fixed read order.
int index_or_missing(const Statement& stmt, std::string_view name) {
  auto index = stmt.column_index(name);
  return index ? *index : kMissing;
}

// The error each required or optional reader returns for a kMissing index, naming the column that
// was asked for.
std::unexpected<core::DbError> missing(std::string_view name) {
  return std::unexpected(core::DbError::invalid_column_name(name));
}

// Only an absent column is handled here; whether a NULL or non-text value fails is left to
// `row.text`.
DbResult<std::string_view> text_at(const Statement& row, int index, std::string_view name) {
  if (index == kMissing) return missing(name);
  return row.text(index);
}

// The column must exist, but its value may be absent; reading it is left to `row.optional_text`.
DbResult<std::optional<std::string_view>> optional_text_at(const Statement& row, int index, std::string_view name) {
  if (index == kMissing) return missing(name);
  return row.optional_text(index);
}

// Same rule as optional_text_at for numbers: a missing column fails, and the value itself is read
// by `row.optional_f64`.
DbResult<std::optional<double>> optional_f64_at(const Statement& row, int index, std::string_view name) {
  if (index == kMissing) return missing(name);
  return row.optional_f64(index);
}

// The base-currency twins: a missing column, NULL or a non-number all mean
// "use the plain column", so the failure is only remembered.
std::optional<double> lenient_f64_at(const Statement& row, int index) {
  // Both a missing column and a failed `f64` read become nullopt; the caller substitutes the plain
  // twin later, once that twin has been read.
  if (index == kMissing) return std::nullopt;
  auto value = row.f64(index);
  return value ? std::optional<double>(*value) : std::nullopt;
}

// Copies the borrowed text into a string the Asset owns; an absent text stays absent.
std::optional<std::string> to_owned(std::optional<std::string_view> text) {
  return text ? std::optional<std::string>(std::in_place, *text) : std::nullopt;
}

// A parse failure and valid JSON that is not an object (such as `[1]` or `3`) both give nullopt
// instead of an error; the parsed object is moved out, not copied.
std::optional<json::Object> parse_attributes(std::string_view text) {
  auto value = json::parse_value(text);
  if (!value || !value->is_object()) return std::nullopt;
  return std::move(value->as_object());
}

}  // namespace

// One name lookup per field, in the order map_asset reads them; a missing name costs nothing until
// that column is read.
AssetColumns AssetColumns::resolve(const Statement& stmt) {
  AssetColumns c;
  c.tags = index_or_missing(stmt, "tags");
  c.attributes = index_or_missing(stmt, "attributes");
  c.current_base_market_value = index_or_missing(stmt, "current_base_market_value");
  c.adjusted_cost_basis_base = index_or_missing(stmt, "adjusted_cost_basis_base");
  c.current_market_value = index_or_missing(stmt, "current_market_value");
  c.adjusted_cost_basis = index_or_missing(stmt, "adjusted_cost_basis");
  c.status = index_or_missing(stmt, "status");
  c.nature = index_or_missing(stmt, "nature");
  c.liquidity = index_or_missing(stmt, "liquidity");
  c.risk = index_or_missing(stmt, "risk");
  c.id = index_or_missing(stmt, "id");
  c.category_id = index_or_missing(stmt, "category_id");
  c.name = index_or_missing(stmt, "name");
  c.currency = index_or_missing(stmt, "currency");
  c.current_quantity = index_or_missing(stmt, "current_quantity");
  c.current_unit_price = index_or_missing(stmt, "current_unit_price");
  c.last_snapshot_value = index_or_missing(stmt, "last_snapshot_value");
  c.last_snapshot_time = index_or_missing(stmt, "last_snapshot_time");
  c.latest_snapshot_time = index_or_missing(stmt, "latest_snapshot_time");
  c.created_at = index_or_missing(stmt, "created_at");
  return c;
}

// Resolves all columns on every call; fine for one row, wasteful for a loop.
DbResult<Asset> map_asset(const Statement& row) { return map_asset(row, AssetColumns::resolve(row)); }

// The reads follow a fixed order, so that a row with several faults always
// reports the same one.
DbResult<Asset> map_asset(const Statement& row, const AssetColumns& c) {
  Asset asset;

  // A NULL tags value leaves the list empty, and so does text that parse_string_array rejects;
  // only a missing column is an error.
  auto tags = optional_text_at(row, c.tags, "tags");
  if (!tags) return std::unexpected(std::move(tags.error()));
  if (*tags) {
    if (auto list = json::parse_string_array(**tags)) asset.tags = std::move(*list);
  }

  auto attributes = optional_text_at(row, c.attributes, "attributes");
  if (!attributes) return std::unexpected(std::move(attributes.error()));
  if (*attributes) asset.attributes = parse_attributes(**attributes);

  // The twins are read first but cannot fail, so they never decide which error a faulty row
  // reports.
  const std::optional<double> base_market_value = lenient_f64_at(row, c.current_base_market_value);
  const std::optional<double> cost_basis_base = lenient_f64_at(row, c.adjusted_cost_basis_base);

  auto market_value = optional_f64_at(row, c.current_market_value, "current_market_value");
  if (!market_value) return std::unexpected(std::move(market_value.error()));
  auto cost_basis = optional_f64_at(row, c.adjusted_cost_basis, "adjusted_cost_basis");
  if (!cost_basis) return std::unexpected(std::move(cost_basis.error()));

  auto status = text_at(row, c.status, "status");
  if (!status) return std::unexpected(std::move(status.error()));
  auto nature = text_at(row, c.nature, "nature");
  if (!nature) return std::unexpected(std::move(nature.error()));
  auto liquidity = text_at(row, c.liquidity, "liquidity");
  if (!liquidity) return std::unexpected(std::move(liquidity.error()));
  auto risk = text_at(row, c.risk, "risk");
  if (!risk) return std::unexpected(std::move(risk.error()));

  auto id = text_at(row, c.id, "id");
  if (!id) return std::unexpected(std::move(id.error()));
  auto category_id = text_at(row, c.category_id, "category_id");
  if (!category_id) return std::unexpected(std::move(category_id.error()));
  auto name = text_at(row, c.name, "name");
  if (!name) return std::unexpected(std::move(name.error()));
  auto currency = text_at(row, c.currency, "currency");
  if (!currency) return std::unexpected(std::move(currency.error()));

  auto quantity = optional_f64_at(row, c.current_quantity, "current_quantity");
  if (!quantity) return std::unexpected(std::move(quantity.error()));
  auto unit_price = optional_f64_at(row, c.current_unit_price, "current_unit_price");
  if (!unit_price) return std::unexpected(std::move(unit_price.error()));

  // NULL numbers become 0.0 here, after every fallible read has passed, so a failing row leaves no
  // half-filled Asset.
  asset.current_market_value = market_value->value_or(0.0);
  asset.adjusted_cost_basis = cost_basis->value_or(0.0);
  // The fallback uses the plain value after its NULL default: with a missing base column and a
  // NULL market value, both end up 0.0; with a market value of 250.0, the base is 250.0 too.
  asset.current_base_market_value = base_market_value.value_or(asset.current_market_value);
  asset.adjusted_cost_basis_base = cost_basis_base.value_or(asset.adjusted_cost_basis);
  asset.current_quantity = quantity->value_or(0.0);
  asset.current_unit_price = unit_price->value_or(0.0);

  // Unknown stored text never fails: a nature stored as "whatever" becomes the default level and
  // displays as "Asset".
  asset.status = display_text(denormalize_status(*status));
  asset.nature = display_text(denormalize_nature(*nature));
  asset.liquidity = display_text(denormalize_liquidity(*liquidity));
  asset.risk = display_text(denormalize_risk(*risk));

  // The views are copied only now, once every required text has been read without error.
  asset.id.assign(*id);
  asset.category_id.assign(*category_id);
  asset.name.assign(*name);
  asset.currency.assign(*currency);

  // These three optional columns are read last, so their errors rank after every required
  // column's.
  auto last_value = optional_f64_at(row, c.last_snapshot_value, "last_snapshot_value");
  if (!last_value) return std::unexpected(std::move(last_value.error()));
  asset.last_snapshot_value = *last_value;

  auto last_time = optional_text_at(row, c.last_snapshot_time, "last_snapshot_time");
  if (!last_time) return std::unexpected(std::move(last_time.error()));
  asset.last_snapshot_time = to_owned(*last_time);
  auto latest_time = optional_text_at(row, c.latest_snapshot_time, "latest_snapshot_time");
  if (!latest_time) return std::unexpected(std::move(latest_time.error()));
  asset.latest_snapshot_time = to_owned(*latest_time);
  auto created_at = optional_text_at(row, c.created_at, "created_at");
  if (!created_at) return std::unexpected(std::move(created_at.error()));
  asset.created_at = to_owned(*created_at);

  return asset;
}

// "WHERE 1=1" lets each clause start with " AND" whichever members are present; with a null filter
// the statement has no conditions.
BuiltQuery build_assets_query(const AssetFilter* filter) {
  StatementBuilder builder("SELECT * FROM assets WHERE 1=1");
  if (filter) {
    // Turns a present level into the text stored for it and an absent one into nullopt, matching
    // the optional strings passed for category and currency.
    const auto level_text = [](const auto& level) -> std::optional<std::string_view> {
      if (!level) return std::nullopt;
      return filter_text(*level);
    };
    builder.add_clause(" AND category_id = ?", filter->category_id);
    builder.add_clause(" AND status = ?", level_text(filter->status));
    builder.add_clause(" AND nature = ?", level_text(filter->nature));
    builder.add_clause(" AND liquidity = ?", level_text(filter->liquidity));
    builder.add_clause(" AND risk = ?", level_text(filter->risk));
    builder.add_clause(" AND currency = ?", filter->currency);
  }
  // Under DESC, SQLite places NULL market values after every number.
  builder.append(" ORDER BY current_market_value DESC");
  return std::move(builder).finish();
}

// For keyword "car" the one bound value is "%car%"; the two added characters are why the reserve
// adds 2.
BuiltQuery build_search_query(std::string_view keyword) {
  std::string pattern;
  pattern.reserve(keyword.size() + 2);
  pattern.push_back('%');
  pattern.append(keyword);
  pattern.push_back('%');
  std::vector<std::string> values;
  values.push_back(std::move(pattern));
  // One parameter serves both comparisons.
  return std::move(StatementBuilder(
                       "SELECT * FROM assets\n"
                       "             WHERE name LIKE ?1 OR tags LIKE ?1\n"
                       "             ORDER BY current_market_value DESC",
                       std::move(values)))
      .finish();
}

namespace {

// Column names are known only once a row has been stepped, so they are resolved on the first row
// and the same indices are reused for each later row of this query.
QueryResult<std::vector<Asset>> run_asset_query(const infra::db::Connection& conn, const BuiltQuery& query) {
  std::optional<AssetColumns> columns;
  return collect_rows<Asset>(conn, query, [&columns](const Statement& row) {
    if (!columns) columns = AssetColumns::resolve(row);
    return map_asset(row, *columns);
  });
}

}  // namespace

QueryResult<std::vector<Asset>> get_assets(const infra::db::Connection& conn, const AssetFilter* filter) {
  return run_asset_query(conn, build_assets_query(filter));
}

// Only status is set, so the statement gets exactly one condition, bound to the filter text for
// Active.
QueryResult<std::vector<Asset>> get_active_assets(const infra::db::Connection& conn) {
  AssetFilter filter;
  filter.status = AssetStatus::Active;
  return get_assets(conn, &filter);
}

// No status condition is added, so archived and hidden assets are found as well.
QueryResult<std::vector<Asset>> search_assets(const infra::db::Connection& conn, std::string_view keyword) {
  return run_asset_query(conn, build_search_query(keyword));
}

}  // namespace mervok_lib::service::mcp::db
