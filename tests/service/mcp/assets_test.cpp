// Asset lists, keyword search and the tolerant row reader, on a migrated
// in-memory database.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "service/mcp/db.h"
#include "service/mcp/fixture.h"

namespace mervok_lib::service::mcp::db {
namespace {

// Keeps the ids in result order, so that tests can check the ordering as well as which rows are in
// the list.
std::vector<std::string> ids_of(const std::vector<Asset>& assets) {
  std::vector<std::string> ids;
  for (const auto& asset : assets) ids.push_back(asset.id);
  return ids;
}

using AssetQueryTest = testing::QueryDbTest;

// With no rows, the call succeeds and returns an empty list rather than an error.
TEST_F(AssetQueryTest, EmptyTableGivesAnEmptyList) {
  auto all = get_assets(conn());
  ASSERT_TRUE(all) << all.error();
  EXPECT_TRUE(all->empty());
}

// get_active_assets compares the stored status text exactly. The display mapping, however, ignores
// case, so "ACTIVE" is left out of the active list but still reads back as "Active".
TEST_F(AssetQueryTest, ActiveAssetsMatchTheStoredTextExactly) {
  add_asset("a-active", {{"status", "'active'"}});
  add_asset("a-archived", {{"status", "'archived'"}});
  add_asset("a-hidden", {{"status", "'hidden'"}});
  add_asset("a-upper", {{"status", "'ACTIVE'"}});

  auto active = get_active_assets(conn());
  ASSERT_TRUE(active) << active.error();
  EXPECT_EQ(ids_of(*active), std::vector<std::string>{"a-active"});

  // The unmatched upper-case row still displays as active.
  auto all = get_assets(conn());
  ASSERT_TRUE(all) << all.error();
  ASSERT_EQ(all->size(), 4u);
  const auto upper = std::find_if(all->begin(), all->end(), [](const Asset& a) { return a.id == "a-upper"; });
  EXPECT_EQ(upper->status, "Active");
}

// Rows sort by current_market_value from highest to lowest, with NULL last, and a NULL value reads
// back as 0.0. Filters combine: USD gives 250.5, 10 and NULL, and adding high risk leaves only
// a-small. An empty currency string is a real filter that matches only a stored '', not a missing
// filter.
TEST_F(AssetQueryTest, FiltersCombineAndOrderIsByMarketValueWithNullLast) {
  add_asset("a-null", {{"current_market_value", "NULL"}, {"currency", "'USD'"}});
  add_asset("a-small", {{"current_market_value", "10"}, {"currency", "'USD'"}, {"risk", "'high'"}});
  add_asset("a-big", {{"current_market_value", "250.5"}, {"currency", "'USD'"}});
  add_asset("a-cny", {{"current_market_value", "1000"}});
  add_asset("a-empty", {{"currency", "''"}});

  auto all = get_assets(conn());
  ASSERT_TRUE(all) << all.error();
  ASSERT_EQ(all->size(), 5u);
  EXPECT_EQ(all->front().id, "a-cny");
  EXPECT_EQ(all->back().id, "a-null");
  EXPECT_EQ(all->back().current_market_value, 0.0);

  AssetFilter usd;
  usd.currency = "USD";
  auto dollars = get_assets(conn(), &usd);
  ASSERT_TRUE(dollars) << dollars.error();
  EXPECT_EQ(ids_of(*dollars), (std::vector<std::string>{"a-big", "a-small", "a-null"}));

  usd.risk = AssetRisk::High;
  auto risky = get_assets(conn(), &usd);
  ASSERT_TRUE(risky) << risky.error();
  EXPECT_EQ(ids_of(*risky), std::vector<std::string>{"a-small"});

  AssetFilter empty_currency;
  empty_currency.currency = "";
  auto empty = get_assets(conn(), &empty_currency);
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(ids_of(*empty), std::vector<std::string>{"a-empty"});
}

// Both 'fixed' and 'low' display as "Low" liquidity, but the Fixed filter matches only the stored
// 'fixed', so a-low stays out.
TEST_F(AssetQueryTest, LowestLiquidityFilterSelectsWhatTheRepositoryStores) {
  add_asset("a-fixed", {{"liquidity", "'fixed'"}});
  add_asset("a-low", {{"liquidity", "'low'"}});
  AssetFilter lowest;
  lowest.liquidity = AssetLiquidity::Fixed;
  auto found = get_assets(conn(), &lowest);
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(ids_of(*found), std::vector<std::string>{"a-fixed"});
}

// Rows of any status are searched, and results use the same order by market value, with the
// valueless a-null-tags last. The keyword goes into LIKE as it stands, so "_" and "%" act as
// wildcards. A NULL tags column matches no tag text, which is why "[]" finds only the rows whose
// stored tags are "[]".
TEST_F(AssetQueryTest, SearchUsesLikeOnNameAndStoredTagsText) {
  add_asset("a-bench", {{"name", "'Bench Asset 0001'"}, {"status", "'archived'"}, {"current_market_value", "5"}});
  add_asset("a-tagged", {{"name", "'Pension'"}, {"tags", "'[\"retirement\",\"usd\"]'"}, {"current_market_value", "9"}});
  add_asset("a-plain", {{"name", "'Wallet'"}, {"tags", "'[]'"}, {"current_market_value", "1"}});
  add_asset("a-null-tags", {{"name", "'Loose'"}, {"tags", "NULL"}});

  struct Case {
    const char* keyword;
    std::vector<std::string> ids;  // in result order
  };
  const Case cases[] = {
      {"bench asset", {"a-bench"}},  // ASCII case-insensitive; archived assets are searched
      {"", {"a-tagged", "a-bench", "a-plain", "a-null-tags"}},
      {"retire", {"a-tagged"}},  // only in a tag
      {"\"", {"a-tagged"}},      // the stored text quotes each tag
      {"zzz_no_such_keyword", {}},
      {"Bench_Asset", {"a-bench"}},  // "_" matches the blank
      {"W%t", {"a-plain"}},
      {"[]", {"a-bench", "a-plain"}},  // brackets are part of the stored text (the default "[]")
  };
  // An empty keyword is expected to return every row.
  for (const auto& c : cases) {
    auto found = search_assets(conn(), c.keyword);
    ASSERT_TRUE(found) << c.keyword << ": " << found.error();
    EXPECT_EQ(ids_of(*found), c.ids) << "keyword: " << c.keyword;
  }
}

// The reader falls back rather than failing on these texts. Tags must be a JSON array of strings,
// and anything else gives an empty list. Attributes must be a JSON object, and anything else gives
// no value. A NULL quantity or price reads as 0.0, while the nullable snapshot and creation fields
// stay empty.
TEST_F(AssetQueryTest, RowReaderFallsBackOnOddStoredTexts) {
  add_asset("a-ok", {{"tags", "'[\"x\",\"y\"]'"},
                     {"attributes", "'{\"isin\":\"US0001\",\"lots\":[1,2]}'"},
                     {"current_market_value", "300"},
                     {"adjusted_cost_basis", "120"},
                     {"current_quantity", "3"},
                     {"current_unit_price", "100"},
                     {"last_snapshot_value", "280"},
                     {"last_snapshot_time", "'2026-05-01'"},
                     {"latest_snapshot_time", "'2026-06-01'"}});
  add_asset("a-odd", {{"tags", "'not json'"},
                      {"attributes", "'[1,2]'"},
                      {"current_market_value", "200"},
                      {"current_quantity", "NULL"},
                      {"current_unit_price", "NULL"}});
  add_asset("a-empty", {{"tags", "'[1,2]'"}, {"attributes", "'{}'"}, {"current_market_value", "100"}});
  add_asset("a-null", {{"tags", "NULL"}, {"attributes", "NULL"}, {"created_at", "NULL"}});

  // The order 300, 200, 100, then a row with the default value, follows from the market values set
  // above.
  auto all = get_assets(conn());
  ASSERT_TRUE(all) << all.error();
  ASSERT_EQ(ids_of(*all), (std::vector<std::string>{"a-ok", "a-odd", "a-empty", "a-null"}));
  const Asset& ok = (*all)[0];
  const Asset& odd = (*all)[1];
  const Asset& empty = (*all)[2];
  const Asset& null = (*all)[3];

  EXPECT_EQ(ok.tags, (std::vector<std::string>{"x", "y"}));
  ASSERT_TRUE(ok.attributes);
  EXPECT_EQ(ok.attributes->size(), 2u);
  EXPECT_EQ(ok.attributes->at("isin"), json::Value("US0001"));
  EXPECT_EQ(ok.category_id, "cat-1");
  EXPECT_EQ(ok.name, "Asset a-ok");
  EXPECT_EQ(ok.currency, "CNY");
  EXPECT_EQ(ok.current_quantity, 3.0);
  EXPECT_EQ(ok.current_unit_price, 100.0);
  EXPECT_EQ(ok.last_snapshot_value, 280.0);
  EXPECT_EQ(ok.last_snapshot_time, "2026-05-01");
  EXPECT_EQ(ok.latest_snapshot_time, "2026-06-01");
  EXPECT_TRUE(ok.created_at);  // the engine's own timestamp
  // The schema has no base-currency columns: the twins follow their column.
  EXPECT_EQ(ok.current_base_market_value, 300.0);
  EXPECT_EQ(ok.adjusted_cost_basis_base, 120.0);
  // Schema defaults: 'active', 'asset', 'fluid', 'low'.
  EXPECT_EQ(ok.status, "Active");
  EXPECT_EQ(ok.nature, "Asset");
  EXPECT_EQ(ok.liquidity, "VeryHigh");
  EXPECT_EQ(ok.risk, "Low");

  EXPECT_TRUE(odd.tags.empty());
  EXPECT_FALSE(odd.attributes);
  EXPECT_EQ(odd.current_quantity, 0.0);
  EXPECT_EQ(odd.current_unit_price, 0.0);

  EXPECT_TRUE(empty.tags.empty());  // an array, but not of texts
  ASSERT_TRUE(empty.attributes);
  EXPECT_TRUE(empty.attributes->empty());

  EXPECT_TRUE(null.tags.empty());
  EXPECT_FALSE(null.attributes);
  EXPECT_FALSE(null.last_snapshot_value);
  EXPECT_FALSE(null.last_snapshot_time);
  EXPECT_FALSE(null.latest_snapshot_time);
  EXPECT_FALSE(null.created_at);
}

// map_asset takes a base-currency column only when it exists and holds a number. NULL, text such
// as 'n/a', or a missing column all fall back to the matching plain column. Each statement is
// prepared by hand, so the optional columns can be added as aliases.
TEST_F(AssetQueryTest, BaseCurrencyColumnsAreUsedWhereTheyHoldANumber) {
  add_asset("a1", {{"current_market_value", "100"}, {"adjusted_cost_basis", "80"}});
  struct Case {
    const char* select;
    double base_value;
    double base_cost;
  };
  const Case cases[] = {
      {"SELECT *, 90.5 AS current_base_market_value, 70 AS adjusted_cost_basis_base FROM assets", 90.5, 70.0},
      {"SELECT *, NULL AS current_base_market_value, 'n/a' AS adjusted_cost_basis_base FROM assets", 100.0, 80.0},
      {"SELECT * FROM assets", 100.0, 80.0},
  };
  for (const auto& c : cases) {
    auto stmt = conn().prepare(c.select);
    ASSERT_TRUE(stmt) << stmt.error().display();
    auto has_row = stmt->step();
    // Each case expects exactly the one row added above.
    ASSERT_TRUE(has_row && *has_row) << c.select;
    auto asset = map_asset(*stmt);
    ASSERT_TRUE(asset) << c.select << ": " << asset.error().display();
    EXPECT_EQ(asset->current_base_market_value, c.base_value) << c.select;
    EXPECT_EQ(asset->adjusted_cost_basis_base, c.base_cost) << c.select;
  }
}

// One unreadable row fails the whole call, and no rows are returned. The message gives the
// column's type, index and name as the access layer reports them.
TEST_F(AssetQueryTest, FailuresAreTheAccessLayersTextAndReturnNoPartialList) {
  add_asset("a-good", {{"current_market_value", "100"}});
  add_asset("a-bad", {{"risk", "NULL"}});
  auto all = get_assets(conn());
  ASSERT_FALSE(all);
  EXPECT_EQ(all.error(), "Invalid column type Null at index: 13, name: risk");

  // A missing required column: the first one in reading order is reported.
  auto stmt = conn().prepare("SELECT id, name, tags FROM assets");
  ASSERT_TRUE(stmt);
  ASSERT_TRUE(stmt->step().value_or(false));
  auto partial = map_asset(*stmt);
  ASSERT_FALSE(partial);
  EXPECT_EQ(partial.error().display(), "Invalid column name: attributes");

  // A market value stored as text fails; ordering puts it first.
  exec("UPDATE assets SET risk = 'low', current_market_value = 'lots' WHERE id = 'a-bad'");
  auto mistyped = search_assets(conn(), "");
  ASSERT_FALSE(mistyped);
  EXPECT_EQ(mistyped.error(), "Invalid column type Text at index: 16, name: current_market_value");
}

// No migration runs on this bare connection, so the missing table surfaces as the engine's own
// message, passed through unchanged.
TEST(AssetQueryEngineError, MissingTableIsTheEnginesMessage) {
  auto opened = infra::db::Connection::open(":memory:");
  ASSERT_TRUE(opened);
  auto all = get_active_assets(*opened);
  ASSERT_FALSE(all);
  EXPECT_EQ(all.error(), "no such table: assets");
}

// All four mappings ignore ASCII case and give defaults for unknown text: Active, Asset, Medium,
// Medium. For liquidity, "fluid" and "very_high" both map to VeryHigh, and "fixed" and "low" both
// map to Low. The text is not trimmed, and "very high" with a blank is not treated as "very_high".
TEST(Denormalize, StoredTextsMapIgnoringAsciiCaseWithDefaults) {
  struct Case {
    const char* stored;
    std::string_view status, nature, liquidity, risk;
  };
  const Case cases[] = {
      {"active", "Active", "Asset", "Medium", "Medium"},
      {"ARCHIVED", "Archived", "Asset", "Medium", "Medium"},
      {"Hidden", "Hidden", "Asset", "Medium", "Medium"},
      {"deleted", "Active", "Asset", "Medium", "Medium"},
      {"LIABILITY", "Active", "Liability", "Medium", "Medium"},
      {"debt", "Active", "Asset", "Medium", "Medium"},
      {"Fluid", "Active", "Asset", "VeryHigh", "Medium"},
      {"very_HIGH", "Active", "Asset", "VeryHigh", "Medium"},
      {"FIXED", "Active", "Asset", "Low", "Medium"},
      {"low", "Active", "Asset", "Low", "Low"},
      {"High", "Active", "Asset", "High", "High"},
      {"medium", "Active", "Asset", "Medium", "Medium"},
      {"", "Active", "Asset", "Medium", "Medium"},
      {" low", "Active", "Asset", "Medium", "Medium"},  // no trimming
      {"very high", "Active", "Asset", "Medium", "Medium"},
  };
  // Each stored text goes through all four mappings, so every case also checks the other three
  // mappings' defaults.
  for (const auto& c : cases) {
    EXPECT_EQ(display_text(denormalize_status(c.stored)), c.status) << '"' << c.stored << '"';
    EXPECT_EQ(display_text(denormalize_nature(c.stored)), c.nature) << '"' << c.stored << '"';
    EXPECT_EQ(display_text(denormalize_liquidity(c.stored)), c.liquidity) << '"' << c.stored << '"';
    EXPECT_EQ(display_text(denormalize_risk(c.stored)), c.risk) << '"' << c.stored << '"';
  }
}

}  // namespace
}  // namespace mervok_lib::service::mcp::db
