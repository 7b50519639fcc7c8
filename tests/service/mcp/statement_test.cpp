// Statement texts and bind values of the query layer's filtered queries.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/mcp/db.h"
#include "service/mcp/fixture.h"

namespace mervok_lib::service::mcp::db {
namespace {

using Params = std::vector<std::string>;

// One filter, with the exact statement text and the bind values in placeholder order that it
// should produce.
struct AssetCase {
  const char* label;
  AssetFilter filter;
  std::string sql;
  Params params;
};

// Clauses always follow the order category_id, status, nature, liquidity, risk, currency, whatever
// order the members were set in, and placeholders count up from ?1 over only the clauses present.
TEST(AssetStatement, ClausesAreNumberedInTextOrderWithoutGaps) {
  // "WHERE 1=1" lets every optional clause begin with " AND" whether or not another clause comes
  // before it.
  const std::string head = "SELECT * FROM assets WHERE 1=1";
  const std::string tail = " ORDER BY current_market_value DESC";
  AssetFilter every;
  every.category_id = "cat";
  every.status = AssetStatus::Hidden;
  every.nature = AssetNature::Liability;
  every.liquidity = AssetLiquidity::Fixed;
  every.risk = AssetRisk::Medium;
  every.currency = "USD";
  AssetFilter archived_high;  // members set against the clause order
  archived_high.risk = AssetRisk::High;
  archived_high.status = AssetStatus::Archived;
  AssetFilter category_currency;
  category_currency.currency = "EUR";
  category_currency.category_id = "cat-9";
  AssetFilter empty_currency;
  // An empty currency is still present and adds a clause binding ""; only an absent optional
  // leaves the clause out.
  empty_currency.currency = "";
  AssetFilter liquidity_levels;
  // Enum members bind as lower snake_case text: VeryHigh becomes "very_high".
  liquidity_levels.liquidity = AssetLiquidity::VeryHigh;

  const AssetCase cases[] = {
      {"all absent", AssetFilter{}, head + tail, {}},
      {"archived + high", archived_high, head + " AND status = ?1 AND risk = ?2" + tail, {"archived", "high"}},
      {"category + currency", category_currency, head + " AND category_id = ?1 AND currency = ?2" + tail,
       {"cat-9", "EUR"}},
      {"empty currency", empty_currency, head + " AND currency = ?1" + tail, {""}},
      {"very high", liquidity_levels, head + " AND liquidity = ?1" + tail, {"very_high"}},
      {"every member", every,
       head +
           " AND category_id = ?1 AND status = ?2 AND nature = ?3 AND liquidity = ?4 AND risk = ?5 AND currency = ?6" +
           tail,
       {"cat", "hidden", "liability", "fixed", "medium", "USD"}},
  };
  for (const auto& c : cases) {
    const BuiltQuery query = build_assets_query(&c.filter);
    EXPECT_EQ(query.sql, c.sql) << c.label;
    EXPECT_EQ(query.params, c.params) << c.label;
  }

  // A null filter builds the same statement as a default filter, with no bind values.
  const BuiltQuery no_filter = build_assets_query(nullptr);
  EXPECT_EQ(no_filter.sql, head + tail);
  EXPECT_TRUE(no_filter.params.empty());
}

// One placeholder serves both LIKE comparisons, so there is one bind value. The term is wrapped in
// % on both sides, and any % or _ inside it passes through unchanged, so they act as LIKE
// wildcards.
TEST(SearchStatement, OneParameterServesBothComparisons) {
  const BuiltQuery query = build_search_query("50%_off");
  // The expected text includes the statement's line breaks and indentation exactly, so
  // reformatting the statement's source string fails this test.
  EXPECT_EQ(query.sql,
            "SELECT * FROM assets\n"
            "             WHERE name LIKE ?1 OR tags LIKE ?1\n"
            "             ORDER BY current_market_value DESC");
  EXPECT_EQ(query.params, Params{"%50%_off%"});
}

// The asset id is always ?1, start and end take the next numbers, and a limit is written into the
// text as a literal, not bound, and only when it is above zero.
TEST(SnapshotStatement, OptionsAddClausesAndALimitWrittenIntoTheText) {
  const std::string head = "SELECT * FROM asset_snapshots WHERE asset_id = ?1";
  const std::string order = " ORDER BY snapshot_date ASC";
  struct Case {
    const char* label;
    SnapshotQueryOptions options;
    std::string sql;
    Params params;
  };
  const Case cases[] = {
      {"absent members", {}, head + order, {"a1"}},
      {"runner's range",
       {"2026-03-01", "2026-07-01", std::nullopt},
       head + " AND snapshot_date >= ?2 AND snapshot_date <= ?3" + order,
       {"a1", "2026-03-01", "2026-07-01"}},
      {"end only", {std::nullopt, "2026-07-01", std::nullopt}, head + " AND snapshot_date <= ?2" + order,
       {"a1", "2026-07-01"}},
      {"limit 3", {std::nullopt, std::nullopt, 3}, head + order + " LIMIT 3", {"a1"}},
      {"limit 0", {std::nullopt, std::nullopt, 0}, head + order, {"a1"}},
      {"limit -1", {std::nullopt, std::nullopt, -1}, head + order, {"a1"}},
  };
  for (const auto& c : cases) {
    const BuiltQuery query = build_snapshots_query("a1", &c.options);
    EXPECT_EQ(query.sql, c.sql) << c.label;
    EXPECT_EQ(query.params, c.params) << c.label;
  }
  EXPECT_EQ(build_snapshots_query("a1", nullptr).sql, head + order);
}

// Each snapshot's value is amount times exchange_rate, both cast to REAL and summed per date and
// nature. The clause order is start, end, category, institution, nature, liquidity, risk,
// currency.
TEST(TimelineStatement, BaseTextKeepsItsLayoutAndClausesFollowTheFixedOrder) {
  const std::string base =
      "SELECT\n"
      "            s.snapshot_date,\n"
      "            a.nature,\n"
      "            SUM(CAST(s.amount AS REAL) * CAST(s.exchange_rate AS REAL)) as total_value\n"
      "        FROM asset_snapshots s\n"
      "        JOIN assets a ON s.asset_id = a.id\n"
      "        JOIN asset_categories c ON a.category_id = c.id\n"
      "        WHERE 1=1";
  const std::string tail = " GROUP BY s.snapshot_date, a.nature ORDER BY s.snapshot_date ASC";

  // Date bounds are numbered before any filter clause.
  const BuiltQuery runner = build_timeline_query("2026-03-01", "2026-06-30", nullptr);
  EXPECT_EQ(runner.sql, base + " AND s.snapshot_date >= ?1 AND s.snapshot_date <= ?2" + tail);
  EXPECT_EQ(runner.params, (Params{"2026-03-01", "2026-06-30"}));

  const BuiltQuery end_only = build_timeline_query(std::nullopt, "2026-06-30", nullptr);
  EXPECT_EQ(end_only.sql, base + " AND s.snapshot_date <= ?1" + tail);

  // An empty start is present and still adds a bound, unlike an absent one.
  const BuiltQuery empty_start = build_timeline_query("", std::nullopt, nullptr);
  EXPECT_EQ(empty_start.sql, base + " AND s.snapshot_date >= ?1" + tail);
  EXPECT_EQ(empty_start.params, Params{""});

  // The institution is matched on the joined category row (alias c), since the clause is written
  // against c.institution_id.
  TimelineFilter institution;
  institution.institution_id = "inst-1";
  EXPECT_EQ(build_timeline_query(std::nullopt, std::nullopt, &institution).sql,
            base + " AND c.institution_id = ?1" + tail);

  TimelineFilter category_currency;
  category_currency.currency = "USD";
  category_currency.category_id = "cat-1";
  const BuiltQuery filtered = build_timeline_query(std::nullopt, std::nullopt, &category_currency);
  EXPECT_EQ(filtered.sql, base + " AND a.category_id = ?1 AND a.currency = ?2" + tail);
  EXPECT_EQ(filtered.params, (Params{"cat-1", "USD"}));

  TimelineFilter every;
  every.category_id = "cat-1";
  every.institution_id = "inst-1";
  every.nature = AssetNature::Asset;
  every.liquidity = AssetLiquidity::Fixed;
  every.risk = AssetRisk::Low;
  every.currency = "CNY";
  // All eight clauses present: the bounds "a" and "b" take ?1 and ?2, and the six filter members
  // follow as ?3 to ?8.
  const BuiltQuery all = build_timeline_query("a", "b", &every);
  EXPECT_EQ(all.sql, base +
                         " AND s.snapshot_date >= ?1 AND s.snapshot_date <= ?2 AND a.category_id = ?3"
                         " AND c.institution_id = ?4 AND a.nature = ?5 AND a.liquidity = ?6 AND a.risk = ?7"
                         " AND a.currency = ?8" +
                         tail);
  EXPECT_EQ(all.params, (Params{"a", "b", "cat-1", "inst-1", "asset", "fixed", "low", "CNY"}));
}

using PrepareQueryTest = testing::QueryDbTest;

// Two placeholders but one value: prepare_query fails, with an error whose display text gives both
// counts.
TEST_F(PrepareQueryTest, AParameterCountMismatchIsTheAccessLayersError) {
  const BuiltQuery short_of_values{"SELECT * FROM assets WHERE id = ?1 AND name = ?2", {"a1"}};
  auto stmt = prepare_query(conn(), short_of_values);
  ASSERT_FALSE(stmt);
  EXPECT_EQ(stmt.error().display(), "Wrong number of parameters passed to query. Got 1, needed 2");
}

}  // namespace
}  // namespace mervok_lib::service::mcp::db
