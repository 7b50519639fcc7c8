#pragma once
// The query layer: free functions that read the tracker's tables straight
// from SQL over a borrowed connection and hand back plain row views, ready
// for display and for the portfolio summary.
//
// Every function borrows the caller's connection for the length of the call,
// opens, closes and begins nothing, writes nothing and logs nothing. A
// failure is the access layer's error display text, unchanged; a failed query
// never returns a partial list. Statements are prepared afresh on every call.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/asset.h"
#include "infra/db/connection.h"
#include "json/value.h"
#include "service/mcp/statement_builder.h"

namespace mervok_lib::service::mcp::db {

using domain::asset::AssetLiquidity;
using domain::asset::AssetNature;
using domain::asset::AssetRisk;
using domain::asset::AssetStatus;
using infra::db::DbResult;

// Errors are the DbError's display text.
template <class T>
using QueryResult = std::expected<T, std::string>;

// ---------------------------------------------------------------------------
// Display texts. The four enumeration fields of a row point at these
// constants, so reading a row allocates nothing for them.

inline constexpr std::string_view kStatusActive = "Active";
inline constexpr std::string_view kStatusArchived = "Archived";
inline constexpr std::string_view kStatusHidden = "Hidden";
inline constexpr std::string_view kNatureAsset = "Asset";
inline constexpr std::string_view kNatureLiability = "Liability";
inline constexpr std::string_view kLiquidityVeryHigh = "VeryHigh";
inline constexpr std::string_view kLiquidityHigh = "High";
inline constexpr std::string_view kLiquidityMedium = "Medium";
inline constexpr std::string_view kLiquidityLow = "Low";
inline constexpr std::string_view kRiskLow = "Low";
inline constexpr std::string_view kRiskMedium = "Medium";
inline constexpr std::string_view kRiskHigh = "High";

std::string_view display_text(AssetStatus level) noexcept;
std::string_view display_text(AssetNature level) noexcept;
// The lowest level (stored as "fixed") displays as "Low".
std::string_view display_text(AssetLiquidity level) noexcept;
std::string_view display_text(AssetRisk level) noexcept;

// Stored text -> level, comparing the whole text without regard to the case
// of ASCII letters (nothing else folds into a match). Unknown text takes the
// default; they never fail.
//   status:    active | archived | hidden                     default active
//   nature:    liability                                      default asset
//   liquidity: very_high, fluid | high | medium | low, fixed  default medium
//   risk:      low | medium | high                            default medium
AssetStatus denormalize_status(std::string_view text) noexcept;
AssetNature denormalize_nature(std::string_view text) noexcept;
AssetLiquidity denormalize_liquidity(std::string_view text) noexcept;
AssetRisk denormalize_risk(std::string_view text) noexcept;

// Level -> the text a filter binds. The lowest liquidity level binds "fixed",
// the text the asset repository stores for it.
std::string_view filter_text(AssetStatus level) noexcept;
std::string_view filter_text(AssetNature level) noexcept;
std::string_view filter_text(AssetLiquidity level) noexcept;
std::string_view filter_text(AssetRisk level) noexcept;

// ---------------------------------------------------------------------------
// Assets

// One row of `assets`, enumerations in display form. Distinct from the
// domain record: values are floats, and the base-currency twins fall back to
// their plain column when the database has no such column.
struct Asset {
  std::string id;
  std::string category_id;
  std::string name;
  std::string currency;
  double current_quantity = 0.0;
  double current_unit_price = 0.0;
  double current_market_value = 0.0;
  double current_base_market_value = 0.0;
  double adjusted_cost_basis = 0.0;
  double adjusted_cost_basis_base = 0.0;
  std::string_view status = kStatusActive;
  std::string_view nature = kNatureAsset;
  std::string_view liquidity = kLiquidityMedium;
  std::string_view risk = kRiskMedium;
  std::optional<double> last_snapshot_value;
  std::optional<std::string> last_snapshot_time;
  std::optional<std::string> latest_snapshot_time;
  std::optional<std::string> created_at;
  std::vector<std::string> tags;
  std::optional<json::Object> attributes;
};

// Every present member adds one equality condition; absent members add none.
// Presence, not content, decides: an empty currency text still filters.
struct AssetFilter {
  std::optional<std::string> category_id;
  std::optional<AssetStatus> status;
  std::optional<AssetNature> nature;
  std::optional<AssetLiquidity> liquidity;
  std::optional<AssetRisk> risk;
  std::optional<std::string> currency;
};

// Rows meeting every present member of `filter` (all rows when it is null),
// largest current_market_value first, NULL values last. Comparisons are
// exact (binary collation): a stored "Active" is not an active row.
[[nodiscard]] QueryResult<std::vector<Asset>> get_assets(const infra::db::Connection& conn,
                                                         const AssetFilter* filter = nullptr);

// get_assets with status = active only.
[[nodiscard]] QueryResult<std::vector<Asset>> get_active_assets(const infra::db::Connection& conn);

// Rows of every status whose name or stored tags text is LIKE "%keyword%".
// The keyword goes in as it is: "%" and "_" act as wildcards, matching is
// case-insensitive for ASCII only, and tags match as their JSON text (so a
// lone double quote finds every asset with a tag).
[[nodiscard]] QueryResult<std::vector<Asset>> search_assets(const infra::db::Connection& conn,
                                                            std::string_view keyword);

// Reads the current row by column name. Unreadable tags give an empty list,
// attributes that are not a JSON object give none, and missing or unreadable
// base-currency columns fall back to their plain twin; a NULL or non-text
// value in a required text column, or a missing required column, fails with
// the access layer's error.
//
// This overload looks every column up on the row itself; a query reading many
// rows should keep one AssetColumns per statement instead.
[[nodiscard]] DbResult<Asset> map_asset(const infra::db::Statement& row);

// The column indices of one statement's result, in the order map_asset reads
// them. Column names never change within a statement, so resolving them once
// (after the first step) and reusing them gives the same results as looking
// them up on every row. A missing column is remembered and reported where
// map_asset reaches it, so errors come in the same order either way.
struct AssetColumns {
  static constexpr int kMissing = -1;
  int tags = kMissing;
  int attributes = kMissing;
  int current_base_market_value = kMissing;
  int adjusted_cost_basis_base = kMissing;
  int current_market_value = kMissing;
  int adjusted_cost_basis = kMissing;
  int status = kMissing;
  int nature = kMissing;
  int liquidity = kMissing;
  int risk = kMissing;
  int id = kMissing;
  int category_id = kMissing;
  int name = kMissing;
  int currency = kMissing;
  int current_quantity = kMissing;
  int current_unit_price = kMissing;
  int last_snapshot_value = kMissing;
  int last_snapshot_time = kMissing;
  int latest_snapshot_time = kMissing;
  int created_at = kMissing;

  static AssetColumns resolve(const infra::db::Statement& stmt);
};
[[nodiscard]] DbResult<Asset> map_asset(const infra::db::Statement& row, const AssetColumns& columns);

// ---------------------------------------------------------------------------
// Snapshot ranges

// One row of `asset_snapshots`, every value the stored text unchanged
// (decimals keep their digits).
struct AssetSnapshot {
  std::string id;
  std::string asset_id;
  std::string snapshot_date;
  std::string quantity;
  std::string unit_price;
  std::string amount;
  std::string currency;
  std::string exchange_rate;
  std::optional<std::string> note;
  std::string created_at;  // "" when NULL
  std::string updated_at;  // "" when NULL
};

struct SnapshotQueryOptions {
  std::optional<std::string> start_date;  // inclusive, compared as text
  std::optional<std::string> end_date;    // inclusive, compared as text
  std::optional<std::int64_t> limit;      // only when greater than 0
};

// The asset's snapshots, oldest first. `asset_id` is compared exactly with
// the stored text, so an upper-case id finds nothing in a lower-case store;
// no match is an empty list, not an error.
[[nodiscard]] QueryResult<std::vector<AssetSnapshot>> get_asset_snapshots(
    const infra::db::Connection& conn, std::string_view asset_id, const SnapshotQueryOptions* options = nullptr);

// Reads the current row by column name (see map_asset on the two overloads).
[[nodiscard]] DbResult<AssetSnapshot> map_snapshot(const infra::db::Statement& row);

struct SnapshotColumns {
  static constexpr int kMissing = -1;
  int id = kMissing;
  int asset_id = kMissing;
  int snapshot_date = kMissing;
  int quantity = kMissing;
  int unit_price = kMissing;
  int amount = kMissing;
  int currency = kMissing;
  int exchange_rate = kMissing;
  int note = kMissing;
  int created_at = kMissing;
  int updated_at = kMissing;

  static SnapshotColumns resolve(const infra::db::Statement& stmt);
};
[[nodiscard]] DbResult<AssetSnapshot> map_snapshot(const infra::db::Statement& row, const SnapshotColumns& columns);

// ---------------------------------------------------------------------------
// Wealth timeline

// One snapshot date: asset total, the total of every other nature, and the
// unrounded difference, each rounded to two decimals afterwards.
struct TimelinePoint {
  std::string date;
  double assets = 0.0;
  double liabilities = 0.0;
  double net_worth = 0.0;
};

struct TimelineFilter {
  std::optional<std::string> category_id;
  std::optional<std::string> institution_id;  // of the asset's category
  std::optional<AssetNature> nature;
  std::optional<AssetLiquidity> liquidity;
  std::optional<AssetRisk> risk;
  std::optional<std::string> currency;
};

// One row of the grouped timeline statement.
struct RowData {
  std::string snapshot_date;
  std::string nature;  // as stored
  double total_value = 0.0;
};

// One point per snapshot date in [start, end] (text comparison, inclusive),
// ascending by the bytes of the date text. A date sums only the snapshots
// taken on it: no value is carried forward. Only a stored nature of exactly
// "asset" counts as an asset. Granularity "weekly" or "monthly" (exactly)
// keeps the first point of each period; any other text keeps every point.
[[nodiscard]] QueryResult<std::vector<TimelinePoint>> get_wealth_timeline(
    const infra::db::Connection& conn, std::optional<std::string_view> start, std::optional<std::string_view> end,
    std::optional<std::string_view> granularity, const TimelineFilter* filter = nullptr);

enum class Period { Week, Month };

// The first point of each period, in the given order. A month is the first
// seven characters of the date; a week is the Monday on or before a
// "%Y-%m-%d" date, and any other date text is a period of its own.
std::vector<TimelinePoint> sample_by_granularity(std::vector<TimelinePoint> points, Period period);

// ---------------------------------------------------------------------------
// Statement building, exposed so the texts and their bind values can be
// checked without running them.

BuiltQuery build_assets_query(const AssetFilter* filter);
BuiltQuery build_search_query(std::string_view keyword);
BuiltQuery build_snapshots_query(std::string_view asset_id, const SnapshotQueryOptions* options);
BuiltQuery build_timeline_query(std::optional<std::string_view> start, std::optional<std::string_view> end,
                                const TimelineFilter* filter);

}  // namespace mervok_lib::service::mcp::db
