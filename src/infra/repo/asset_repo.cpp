/*
 * Stores and loads institutions, asset categories and assets in SQLite for SqliteAssetRepository,
 * which the static_assert checks against the domain AssetRepository concept. Writes bind each
 * field through sql::run_statement and wrap any error in a context message. Reads prepare a query,
 * sometimes bind one id as text, and map each row through row_to_institution, row_to_category or
 * row_to_asset. Those mappers read columns through ColumnReader and check it once after all reads.
 * They then turn stored texts into uuids, enumeration levels and a tag list, replacing values that
 * do not parse with fixed fallbacks.
 */
#include "infra/repo/asset_repo.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/log.h"
#include "domain/repo.h"
#include "infra/repo/column_reader.h"
#include "infra/repo/sql.h"
#include "json/reader.h"
#include "json/writer.h"

namespace mervok_lib::infra::repo::asset_repo {

namespace {

using core::ChainedError;
using domain::asset::Asset;
using domain::asset::AssetCategory;
using domain::asset::AssetLiquidity;
using domain::asset::AssetNature;
using domain::asset::AssetRisk;
using domain::asset::AssetStatus;
using domain::asset::Institution;
using domain::asset::InstitutionType;

constexpr std::string_view kLogTarget = "mervok_lib::infra::repo::asset_repo";

// is_visible is bound as the integer 1 or 0, and row_to_institution reads it back as nonzero or
// zero.
constexpr std::string_view kCreateInstitution =
    "INSERT INTO institutions (id, name, institution_type, icon, sort_order, is_visible) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)";

constexpr std::string_view kCreateCategory =
    "INSERT INTO asset_categories (id, institution_id, name, sort_order) VALUES (?1, ?2, ?3, ?4)";

// The 20 placeholders follow the column list. create_asset passes its arguments in exactly this
// order, so a column added here needs its argument inserted at the same position. created_at is
// not listed and takes its default.
constexpr std::string_view kCreateAsset =
    "INSERT INTO assets (id, category_id, name, currency, current_quantity, current_unit_price, "
    "current_market_value, status, tags, nature, liquidity, risk, attributes, adjusted_cost_basis, "
    "last_snapshot_value, last_snapshot_time, latest_snapshot_time, realized_pnl, cumulative_invested, "
    "cumulative_withdrawn) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, "
    "?17, ?18, ?19, ?20)";

// id is the last placeholder (?20), so update_asset binds it after all the columns it sets.
constexpr std::string_view kUpdateAsset =
    "UPDATE assets SET category_id = ?1, name = ?2, currency = ?3, current_quantity = ?4, "
    "current_unit_price = ?5, current_market_value = ?6, status = ?7, tags = ?8, nature = ?9, "
    "liquidity = ?10, risk = ?11, attributes = ?12, adjusted_cost_basis = ?13, last_snapshot_value = ?14, "
    "last_snapshot_time = ?15, latest_snapshot_time = ?16, realized_pnl = ?17, cumulative_invested = ?18, "
    "cumulative_withdrawn = ?19 WHERE id = ?20";

// The select positions 0–20 are the indexes row_to_asset reads. Reordering this list needs the
// same change in both other asset selects and in row_to_asset.
constexpr std::string_view kGetAsset =
    "SELECT id, category_id, name, currency, current_quantity, current_unit_price, current_market_value, "
    "status, tags, nature, liquidity, risk, attributes, created_at, adjusted_cost_basis, last_snapshot_value, "
    "last_snapshot_time, latest_snapshot_time, realized_pnl, cumulative_invested, cumulative_withdrawn "
    "FROM assets WHERE id = ?1";

constexpr std::string_view kGetAssetsByCategory =
    "SELECT id, category_id, name, currency, current_quantity, current_unit_price, current_market_value, "
    "status, tags, nature, liquidity, risk, attributes, created_at, adjusted_cost_basis, last_snapshot_value, "
    "last_snapshot_time, latest_snapshot_time, realized_pnl, cumulative_invested, cumulative_withdrawn "
    "FROM assets WHERE category_id = ?1";

// Has no WHERE and no ORDER BY, so it returns every asset in whatever order the engine yields.
constexpr std::string_view kGetAllAssetsRaw =
    "SELECT a.id, a.category_id, a.name, a.currency, a.current_quantity, a.current_unit_price, "
    "a.current_market_value, a.status, a.tags, a.nature, a.liquidity, a.risk, a.attributes, a.created_at, "
    "a.adjusted_cost_basis, a.last_snapshot_value, a.last_snapshot_time, a.latest_snapshot_time, "
    "a.realized_pnl, a.cumulative_invested, a.cumulative_withdrawn\n"
    "             FROM assets a";

// Listing order comes from sort_order. Institutions with equal sort_order have no defined order
// among themselves.
constexpr std::string_view kGetAllInstitutions =
    "SELECT id, name, institution_type, icon, sort_order, is_visible FROM institutions ORDER BY sort_order ASC";

constexpr std::string_view kGetCategoriesByInstitution =
    "SELECT id, institution_id, name, sort_order FROM asset_categories WHERE institution_id = ?1 "
    "ORDER BY sort_order ASC";

// Ids written by hand or by an older version may not parse; such rows stay
// listable under the nil UUID instead of failing the whole list.
core::Uuid uuid_or_nil(std::string_view text) {
  // A text that does not parse, e.g. "abc", becomes the nil UUID. Several such rows therefore
  // share one id in the result.
  auto id = core::Uuid::parse(text);
  return id ? *id : core::Uuid();
}

// A classification column that is NULL, not text, or no known level reads as
// the fallback level.
template <class Level>
Level level_or(const db::Statement& row, int index, Level fallback) {
  // Reads the row directly, not through ColumnReader, so a failed read here falls back to the
  // default and never fails the row.
  auto text = row.text(index);
  if (!text) return fallback;
  return domain::asset::from_str<Level>(*text).value_or(fallback);
}

// The columns added by later schema steps may hold NULL on upgraded files.
double f64_or_zero(const db::Statement& row, int index) {
  // Any failed read becomes 0.0 and is not reported, unlike read.f64, which fails the whole row.
  auto value = row.f64(index);
  return value ? *value : 0.0;
}

// Copies the borrowed text into a string, so the record no longer refers to the statement's row
// data.
std::optional<std::string> owned(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  return std::string(*text);
}

// Compact JSON array of strings; the empty list is the literal "[]" and
// needs no buffer.
class TagsText {
 public:
  // Example: tags {"a", "b"} give the text ["a","b"], with each element quoted by
  // json::append_quoted. An empty list returns at once, leaving json_ empty and view_ at "[]".
  explicit TagsText(const std::vector<std::string>& tags) {
    if (tags.empty()) return;
    json_ += '[';
    for (std::size_t i = 0; i < tags.size(); ++i) {
      if (i != 0) json_ += ',';
      json::append_quoted(json_, tags[i]);
    }
    json_ += ']';
    // view_ is switched to the built text only when there was at least one tag.
    view_ = json_;
  }
  TagsText(const TagsText&) = delete;  // view_ points into json_
  TagsText& operator=(const TagsText&) = delete;

  std::string_view view() const noexcept { return view_; }

 private:
  std::string json_;
  // Starts on the static literal, which is also the assets.tags column default that row_to_asset
  // checks for.
  std::string_view view_ = "[]";
};

// Reads id, type and name before the optional and numeric columns; any read error returns before a
// record is built.
db::DbResult<Institution> row_to_institution(const db::Statement& row) {
  ColumnReader read(row);
  const std::string_view id = read.text(0);
  const std::string_view type = read.text(2);
  const std::string_view name = read.text(1);
  const std::optional<std::string_view> icon = read.optional_text(3);
  const std::int32_t sort_order = read.i32(4);
  const std::int64_t is_visible = read.i64(5);
  if (read.failed()) return std::unexpected(read.take_error());

  Institution institution;
  institution.id = uuid_or_nil(id);
  institution.name = std::string(name);
  // An unknown or misspelled type reads as InstitutionType::Other instead of failing the row.
  institution.institution_type = domain::asset::from_str<InstitutionType>(type).value_or(InstitutionType::Other);
  institution.icon = owned(icon);
  institution.sort_order = sort_order;
  institution.is_visible = is_visible != 0;
  return institution;
}

db::DbResult<AssetCategory> row_to_category(const db::Statement& row) {
  ColumnReader read(row);
  const std::string_view id = read.text(0);
  const std::string_view institution_id = read.text(1);
  const std::string_view name = read.text(2);
  const std::int32_t sort_order = read.i32(3);
  if (read.failed()) return std::unexpected(read.take_error());

  AssetCategory category;
  category.id = uuid_or_nil(id);
  category.institution_id = uuid_or_nil(institution_id);
  category.name = std::string(name);
  category.sort_order = sort_order;
  return category;
}

// Prepares the query text, then hands the statement and mapper to sql::collect_rows. Errors from
// preparing and from collecting are both returned as ChainedError.
template <class Record, class Reader>
core::Result<std::vector<Record>> list(const db::Connection& connection, std::string_view text, Reader read) {
  auto statement = connection.prepare(text);
  if (!statement) return std::unexpected(ChainedError::from(statement.error()));
  return sql::chained(sql::collect_rows<Record>(*statement, read));
}

// Same as list, but first binds id as text to the query's single placeholder.
template <class Record, class Reader>
core::Result<std::vector<Record>> list_by_id(const db::Connection& connection, std::string_view text,
                                             const core::Uuid& id, Reader read) {
  // id_text is declared before the statement and stays alive until the rows have been collected.
  const sql::IdText id_text(id);
  auto statement = sql::prepare_bound(connection, text, id_text.view());
  if (!statement) return std::unexpected(ChainedError::from(statement.error()));
  return sql::chained(sql::collect_rows<Record>(*statement, read));
}

}  // namespace

// Compilation fails here if the class stops meeting the domain repository concept.
static_assert(domain::repo::AssetRepository<SqliteAssetRepository>);

core::Result<void> SqliteAssetRepository::create_institution(const Institution& institution) const {
  const std::string_view type = domain::asset::to_str(institution.institution_type);
  const sql::IdText id(institution.id);
  // The message is built only when info logging is on, so a disabled level costs no string work.
  if (core::log::enabled(core::log::Level::Info)) {
    std::string message = "Repo: create_institution inserting id: ";
    message += id.view();
    message += ", type: ";
    message += type;
    core::log::write(core::log::Level::Info, kLogTarget, message);
  }
  return sql::in_context("Failed to create institution",
                         sql::run_statement(*connection_, kCreateInstitution, id.view(), institution.name, type,
                                            institution.icon, institution.sort_order,
                                            std::int64_t{institution.is_visible ? 1 : 0}));
}

core::Result<void> SqliteAssetRepository::create_category(const AssetCategory& category) const {
  const sql::IdText id(category.id);
  const sql::IdText institution_id(category.institution_id);
  return sql::in_context("Failed to create category",
                         sql::run_statement(*connection_, kCreateCategory, id.view(), institution_id.view(),
                                            category.name, category.sort_order));
}

// The import's hot path: every text is bound in place (ids on the stack,
// enumeration texts static, the asset's own strings borrowed).
core::Result<void> SqliteAssetRepository::create_asset(const Asset& asset) const {
  // tags, id and category_id are locals declared before run_statement and stay alive until it
  // returns.
  const TagsText tags(asset.tags);
  const sql::IdText id(asset.id);
  const sql::IdText category_id(asset.category_id);
  return sql::in_context(
      "Failed to create asset",
      sql::run_statement(*connection_, kCreateAsset, id.view(), category_id.view(), asset.name, asset.currency,
                         asset.current_quantity, asset.current_unit_price, asset.current_market_value,
                         domain::asset::to_str(asset.status), tags.view(), domain::asset::to_str(asset.nature),
                         domain::asset::to_str(asset.liquidity), domain::asset::to_str(asset.risk),
                         asset.attributes, asset.adjusted_cost_basis, asset.last_snapshot_value,
                         asset.last_snapshot_time, asset.latest_snapshot_time, asset.realized_pnl,
                         asset.cumulative_invested, asset.cumulative_withdrawn));
}

// The arguments follow kUpdateAsset's placeholders: category_id first, id.view() last for ?20.
core::Result<void> SqliteAssetRepository::update_asset(const Asset& asset) const {
  const TagsText tags(asset.tags);
  const sql::IdText id(asset.id);
  const sql::IdText category_id(asset.category_id);
  return sql::in_context(
      "Failed to update asset",
      sql::run_statement(*connection_, kUpdateAsset, category_id.view(), asset.name, asset.currency,
                         asset.current_quantity, asset.current_unit_price, asset.current_market_value,
                         domain::asset::to_str(asset.status), tags.view(), domain::asset::to_str(asset.nature),
                         domain::asset::to_str(asset.liquidity), domain::asset::to_str(asset.risk),
                         asset.attributes, asset.adjusted_cost_basis, asset.last_snapshot_value,
                         asset.last_snapshot_time, asset.latest_snapshot_time, asset.realized_pnl,
                         asset.cumulative_invested, asset.cumulative_withdrawn, id.view()));
}

// first_row gives an empty optional when no asset has this id, and a mapping error when the row
// fails to read.
core::Result<std::optional<Asset>> SqliteAssetRepository::get_asset(const core::Uuid& id) const {
  const sql::IdText id_text(id);
  auto statement = sql::prepare_bound(*connection_, kGetAsset, id_text.view());
  if (!statement) return std::unexpected(ChainedError::from(statement.error()));
  return sql::chained(sql::first_row<Asset>(*statement, &SqliteAssetRepository::row_to_asset));
}

core::Result<std::vector<Asset>> SqliteAssetRepository::get_assets_by_category(const core::Uuid& category_id) const {
  return list_by_id<Asset>(*connection_, kGetAssetsByCategory, category_id, &SqliteAssetRepository::row_to_asset);
}

core::Result<std::vector<Asset>> SqliteAssetRepository::get_all_assets_raw() const {
  return list<Asset>(*connection_, kGetAllAssetsRaw, &SqliteAssetRepository::row_to_asset);
}

core::Result<std::vector<Institution>> SqliteAssetRepository::get_all_institutions() const {
  return list<Institution>(*connection_, kGetAllInstitutions, &row_to_institution);
}

core::Result<std::vector<AssetCategory>> SqliteAssetRepository::get_categories_by_institution(
    const core::Uuid& institution_id) const {
  return list_by_id<AssetCategory>(*connection_, kGetCategoriesByInstitution, institution_id, &row_to_category);
}

// While foreign keys are enforced on this connection, the delete also removes the assets' snapshot
// records, asset snapshots and transaction entries through their cascades.
core::Result<void> SqliteAssetRepository::delete_all_assets() const {
  return sql::execute_plain(*connection_, "DELETE FROM assets");
}

// With enforcement on, every asset is deleted with its category.
core::Result<void> SqliteAssetRepository::delete_all_categories() const {
  return sql::execute_plain(*connection_, "DELETE FROM asset_categories");
}

// With enforcement on, this cascades through categories down to every asset.
core::Result<void> SqliteAssetRepository::delete_all_institutions() const {
  return sql::execute_plain(*connection_, "DELETE FROM institutions");
}

// Maps one row of the 21-column asset selects (kGetAsset, kGetAssetsByCategory, kGetAllAssetsRaw)
// into an Asset. The indexes here must match those select lists.
db::DbResult<Asset> SqliteAssetRepository::row_to_asset(const db::Statement& row) {
  // The read order decides which column a failing row's error names.
  ColumnReader read(row);
  const std::string_view id = read.text(0);
  const std::string_view category_id = read.text(1);
  const std::string_view status = read.text(7);
  const std::string_view tags = read.text(8);
  // The three classification levels bypass the reader, so NULL or unknown text yields the given
  // fallback instead of an error.
  const AssetNature nature = level_or(row, 9, AssetNature::Asset);
  const AssetLiquidity liquidity = level_or(row, 10, AssetLiquidity::VeryHigh);
  const AssetRisk risk = level_or(row, 11, AssetRisk::Low);
  const std::string_view name = read.text(2);
  const std::string_view currency = read.text(3);
  // These three go through the reader, so a failed read fails the row. The columns read with
  // f64_or_zero below become 0.0 instead.
  const double current_quantity = read.f64(4);
  const double current_unit_price = read.f64(5);
  const double current_market_value = read.f64(6);
  const std::optional<std::string_view> attributes = read.optional_text(12);
  const std::optional<std::string_view> created_at = read.optional_text(13);
  const double adjusted_cost_basis = f64_or_zero(row, 14);
  const std::optional<double> last_snapshot_value = read.optional_f64(15);
  const std::optional<std::string_view> last_snapshot_time = read.optional_text(16);
  const std::optional<std::string_view> latest_snapshot_time = read.optional_text(17);
  const double realized_pnl = f64_or_zero(row, 18);
  const double cumulative_invested = f64_or_zero(row, 19);
  const double cumulative_withdrawn = f64_or_zero(row, 20);
  if (read.failed()) return std::unexpected(read.take_error());

  Asset asset;
  asset.id = uuid_or_nil(id);
  asset.category_id = uuid_or_nil(category_id);
  asset.name = std::string(name);
  asset.currency = std::string(currency);
  asset.current_quantity = current_quantity;
  asset.current_unit_price = current_unit_price;
  asset.current_market_value = current_market_value;
  // An unknown status text reads as Active.
  asset.status = domain::asset::from_str<AssetStatus>(status).value_or(AssetStatus::Active);
  asset.nature = nature;
  asset.liquidity = liquidity;
  asset.risk = risk;
  // Most assets carry no tags: skip the parser for the column default.
  if (tags != "[]") {
    // Tag text that does not parse leaves asset.tags as the default-constructed Asset has it,
    // without reporting an error.
    if (auto parsed = json::parse_string_array(tags)) asset.tags = std::move(*parsed);
  }
  asset.attributes = owned(attributes);
  asset.created_at = owned(created_at);
  asset.adjusted_cost_basis = adjusted_cost_basis;
  asset.last_snapshot_value = last_snapshot_value;
  asset.last_snapshot_time = owned(last_snapshot_time);
  asset.latest_snapshot_time = owned(latest_snapshot_time);
  asset.realized_pnl = realized_pnl;
  asset.cumulative_invested = cumulative_invested;
  asset.cumulative_withdrawn = cumulative_withdrawn;
  return asset;
}

}  // namespace mervok_lib::infra::repo::asset_repo
