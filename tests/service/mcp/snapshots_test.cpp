// Snapshot ranges of the query layer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/mcp/db.h"
#include "service/mcp/fixture.h"

namespace mervok_lib::service::mcp::db {
namespace {

// Asset a1 gets five snapshots inserted out of date order and a2 gets one, so every ascending
// order seen below must come from the query rather than from insertion order.
class SnapshotRangeTest : public testing::QueryDbTest {
 protected:
  void SetUp() override {
    QueryDbTest::SetUp();
    add_asset("a1");
    add_asset("a2");
    for (const char* date : {"2026-07-02", "2026-02-28", "2026-03-01", "2026-04-15", "2026-07-01"}) {
      add_snapshot("a1", date, "100");
    }
    add_snapshot("a2", "2026-03-05", "7");
  }

  // Returns each row's snapshot_date in the order the query gave them; on a failed query it
  // records the failure and returns an empty list, so that case's comparison fails too.
  std::vector<std::string> dates(const SnapshotQueryOptions* options, std::string_view asset = "a1") {
    std::vector<std::string> out;
    auto rows = get_asset_snapshots(conn(), asset, options);
    EXPECT_TRUE(rows) << rows.error();
    if (rows) {
      for (const auto& row : *rows) out.push_back(row.snapshot_date);
    }
    return out;
  }
};

TEST_F(SnapshotRangeTest, RangesAreInclusiveAndLimitsApplyOnlyAboveZero) {
  using Dates = std::vector<std::string>;
  const Dates every{"2026-02-28", "2026-03-01", "2026-04-15", "2026-07-01", "2026-07-02"};
  struct Case {
    const char* label;
    SnapshotQueryOptions options;
    Dates expected;
  };
  // Both range ends are inclusive: with start 2026-03-01 and end 2026-07-01 both boundary dates
  // are kept. A limit applies after the range: with start 2026-03-01 and limit 3 the result is the
  // first three dates from the start, ascending. Limits of 0 and -1 leave the result unlimited.
  const Case cases[] = {
      {"absent members", {}, every},
      {"runner's range", {"2026-03-01", "2026-07-01", std::nullopt}, {"2026-03-01", "2026-04-15", "2026-07-01"}},
      {"end only", {std::nullopt, "2026-03-01", std::nullopt}, {"2026-02-28", "2026-03-01"}},
      {"start only", {"2026-07-01", std::nullopt, std::nullopt}, {"2026-07-01", "2026-07-02"}},
      {"limit 3", {std::nullopt, std::nullopt, 3}, {"2026-02-28", "2026-03-01", "2026-04-15"}},
      {"limit 3 in range", {"2026-03-01", std::nullopt, 3}, {"2026-03-01", "2026-04-15", "2026-07-01"}},
      {"limit 0", {std::nullopt, std::nullopt, 0}, every},
      {"limit -1", {"2026-03-01", "2026-07-01", -1}, {"2026-03-01", "2026-04-15", "2026-07-01"}},
  };
  for (const auto& c : cases) EXPECT_EQ(dates(&c.options), c.expected) << c.label;
  // Null options give the same rows as options whose members are all absent.
  EXPECT_EQ(dates(nullptr), every);
  EXPECT_EQ(dates(nullptr, "a2"), Dates{"2026-03-05"});
  EXPECT_TRUE(dates(nullptr, "A1").empty());  // ids compare exactly
}

TEST_F(SnapshotRangeTest, RowsKeepTheirStoredTexts) {
  exec(
      "INSERT INTO asset_snapshots (id, asset_id, snapshot_date, quantity, unit_price, amount, currency, "
      "exchange_rate, note, created_at, updated_at) VALUES ('s-x', 'a2', '2026-08-01', '10.00', '150.050', "
      "'1500.50', 'USD', '7.1000', 'bonus', NULL, '2026-08-01 10:00:00')");
  // Clears the note of a2's fixture snapshot so that the plain row reads back a NULL note.
  exec("UPDATE asset_snapshots SET note = NULL WHERE asset_id = 'a2' AND snapshot_date = '2026-03-05'");
  auto rows = get_asset_snapshots(conn(), "a2");
  ASSERT_TRUE(rows) << rows.error();
  // Rows come back by date, so a2's fixture snapshot of 2026-03-05 comes before the inserted
  // 2026-08-01 row.
  ASSERT_EQ(rows->size(), 2u);

  const AssetSnapshot& plain = (*rows)[0];
  EXPECT_EQ(plain.id, "a2@2026-03-05");
  EXPECT_EQ(plain.quantity, "1");  // the schema default
  EXPECT_FALSE(plain.note);
  // add_snapshot sets no created_at, so the schema fills it; the full row stored an explicit NULL
  // instead.
  EXPECT_FALSE(plain.created_at.empty());

  const AssetSnapshot& full = (*rows)[1];
  EXPECT_EQ(full.id, "s-x");
  EXPECT_EQ(full.asset_id, "a2");
  EXPECT_EQ(full.snapshot_date, "2026-08-01");
  EXPECT_EQ(full.quantity, "10.00");
  EXPECT_EQ(full.unit_price, "150.050");
  EXPECT_EQ(full.amount, "1500.50");
  EXPECT_EQ(full.currency, "USD");
  EXPECT_EQ(full.exchange_rate, "7.1000");
  EXPECT_EQ(full.note, "bonus");
  // A NULL in created_at reads back as an empty string, while a NULL note reads back as an absent
  // optional.
  EXPECT_EQ(full.created_at, "");
  EXPECT_EQ(full.updated_at, "2026-08-01 10:00:00");
}

// One unreadable row fails the whole call rather than being skipped; the error names the value's
// type, the column index and the column name.
TEST_F(SnapshotRangeTest, ANonTextRequiredValueFailsTheWholeCall) {
  // TEXT affinity keeps a blob a blob.
  exec("UPDATE asset_snapshots SET amount = X'01' WHERE id = 'a1@2026-07-02'");
  auto rows = get_asset_snapshots(conn(), "a1");
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error(), "Invalid column type Blob at index: 3, name: amount");
}

}  // namespace
}  // namespace mervok_lib::service::mcp::db
