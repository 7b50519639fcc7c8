/*
 * Tests wealth_timeline_query against an in-memory database migrated to the full schema, holding
 * one institution and one category. Each test adds assets and dated snapshots through small SQL
 * helpers, then compares the returned (date, total) pairs. Each snapshot date gets a total: every
 * asset's latest amount times its rate, with nature 'liability' subtracted. An optional list of
 * ids restricts which assets count, and a null pointer means no restriction.
 */
#include "bin/pacelot/wealth_timeline.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "infra/db/connection.h"
#include "infra/db/schema.h"

namespace {

using mervok_lib::infra::db::Connection;
using pacelot::WealthTimeline;
using pacelot::wealth_timeline_query;

// Lower-case UUIDs. The filter test passes A in upper case, showing that ids are matched by UUID
// value rather than by text.
constexpr const char* kA = "aaaaaaaa-0000-4000-8000-000000000001";
constexpr const char* kB = "bbbbbbbb-0000-4000-8000-000000000002";
constexpr const char* kC = "cccccccc-0000-4000-8000-000000000003";

class WealthTimelineTest : public ::testing::Test {
 protected:
  // db_ is filled here because open can fail. The ASSERTs end the test before any helper would
  // dereference an empty db_.
  void SetUp() override {
    auto opened = Connection::open(":memory:");
    ASSERT_TRUE(opened.has_value()) << opened.error().debug();
    db_.emplace(std::move(*opened));
    auto migrated = mervok_lib::infra::db::run_migrations(*db_);
    ASSERT_TRUE(migrated.has_value()) << migrated.error().debug();
    exec("INSERT INTO institutions (id, name, institution_type) VALUES "
         "('11111111-0000-4000-8000-000000000000', 'Bank', 'bank')");
    exec("INSERT INTO asset_categories (id, institution_id, name) VALUES "
         "('22222222-0000-4000-8000-000000000000', '11111111-0000-4000-8000-000000000000', 'Cash')");
  }

  void exec(const std::string& sql) {
    auto done = db_->execute(sql);
    ASSERT_TRUE(done.has_value()) << sql << "\n" << done.error().debug();
  }

  // `nature` is spliced into the SQL as it stands, so "NULL" stores NULL.
  void asset(const char* id, const std::string& nature = "'asset'") {
    exec(std::string("INSERT INTO assets (id, category_id, name, nature) VALUES ('") + id +
         "', '22222222-0000-4000-8000-000000000000', 'x', " + nature + ")");
  }

  // The snapshot id is the asset id followed by the date, so each asset can take one snapshot per
  // day.
  void snapshot(const char* asset_id, const char* date, const char* amount, const char* rate) {
    exec(std::string("INSERT INTO asset_snapshots (id, asset_id, snapshot_date, amount, currency, exchange_rate) "
                     "VALUES ('") +
         asset_id + date + "', '" + asset_id + "', '" + date + "', '" + amount + "', 'USD', '" + rate + "')");
  }

  // On failure the test is marked failed and an empty timeline is returned. The comparison that
  // follows then fails too, instead of value() throwing.
  WealthTimeline query(const std::vector<std::string>* filter = nullptr) {
    auto result = wealth_timeline_query(*db_, filter);
    EXPECT_TRUE(result.has_value()) << result.error();
    return result.value_or(WealthTimeline{});
  }

  std::optional<Connection> db_;
};

// On 2026-02-01 A still holds its January 100, giving 100 + 50. On 2026-03-01 A's 150 replaces
// that, giving 150 + 50 = 200.
TEST_F(WealthTimelineTest, CarriesEachAssetsLatestValueForward) {
  EXPECT_TRUE(query().empty());

  asset(kA);
  asset(kB);
  snapshot(kA, "2026-01-01", "100", "1");
  snapshot(kA, "2026-03-01", "150", "1");
  snapshot(kB, "2026-02-01", "50", "1");
  EXPECT_EQ(query(), (WealthTimeline{{"2026-01-01", 100.0}, {"2026-02-01", 150.0}, {"2026-03-01", 200.0}}));
}

TEST_F(WealthTimelineTest, NatureAndUnparsableAmounts) {
  asset(kA);
  asset(kB, "'liability'");
  // Only the exact lower-case 'liability' is subtracted, so C with 'Liability' adds its 7 like an
  // asset.
  asset(kC, "'Liability'");
  snapshot(kA, "2026-01-01", "100", "1.5");
  snapshot(kB, "2026-01-02", "10", "2");
  snapshot(kC, "2026-01-03", "7", "1");
  // "abc" counts 0 and replaces A's 150 from its date on.
  snapshot(kA, "2026-01-04", "abc", "1");
  snapshot(kB, "2026-01-05", "1", "1e1");
  // Trace: A 100 × 1.5 = 150; minus B 10 × 2 = 20 gives 130; plus C 7 gives 137. On 01-04 A counts
  // 0, so 0 − 20 + 7 = −13. On 01-05 B becomes 1 × 1e1 = 10, so 0 − 10 + 7 = −3.
  EXPECT_EQ(query(), (WealthTimeline{{"2026-01-01", 150.0},
                                     {"2026-01-02", 130.0},
                                     {"2026-01-03", 137.0},
                                     {"2026-01-04", -13.0},
                                     {"2026-01-05", -3.0}}));
}

TEST_F(WealthTimelineTest, FiltersByUuidValue) {
  asset(kA);
  asset(kB);
  snapshot(kA, "2026-01-01", "100", "1");
  snapshot(kB, "2026-02-01", "50", "1");
  snapshot(kA, "2026-03-01", "150", "1");

  // "not-a-uuid" matches nothing and does not make the query fail.
  const std::vector<std::string> upper{"AAAAAAAA-0000-4000-8000-000000000001", "not-a-uuid"};
  // B's date disappears and B never enters a total.
  EXPECT_EQ(query(&upper), (WealthTimeline{{"2026-01-01", 100.0}, {"2026-03-01", 150.0}}));

  // An empty filter keeps no asset, unlike a null filter, which keeps all of them.
  const std::vector<std::string> none;
  EXPECT_TRUE(query(&none).empty());
  // Texts that don't parse as UUIDs, including the empty one and a truncated UUID, match nothing
  // and give an empty result rather than an error.
  const std::vector<std::string> unparsable{"", "xyz", "aaaaaaaa-0000-4000-8000"};
  EXPECT_TRUE(query(&unparsable).empty());
}

// A NULL nature makes the query fail with the database's column-type error text. This holds both
// with no filter and with an empty filter that keeps no asset at all.
TEST_F(WealthTimelineTest, NullNatureFailsWithTheColumnTypeText) {
  asset(kA, "NULL");
  snapshot(kA, "2026-01-01", "100", "1");
  const std::vector<std::string> none;
  for (const auto* filter : {static_cast<const std::vector<std::string>*>(nullptr), &none}) {
    auto result = wealth_timeline_query(*db_, filter);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "Invalid column type Null at index: 4, name: nature");
  }
}

}  // namespace
