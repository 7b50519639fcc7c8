/*
 * Tests the SQLite snapshot repository: upserts keyed on asset and date, lists ordered newest
 * first, the latest snapshot, the exact text forms stored for decimals and dates, and how
 * constraint failures and bad stored text surface. The fixture first creates institution 1,
 * category 2 and assets 3 and 4 through the asset repository, because snapshots reference assets.
 * The list is checked field by field against the static row_to_asset_snapshot reader. Several
 * tests plant rows with raw SQL to reach states the repository would not write.
 */
#include "infra/repo/snapshot_repo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/decimal.h"
#include "infra/repo/asset_repo.h"
#include "infra/repo/repo_fixture.h"

namespace mervok_lib::infra::repo::testing {
namespace {

using domain::snapshot::AssetSnapshot;
using snapshot_repo::SqliteSnapshotRepository;

// A bad literal records a non-fatal failure and yields a default decimal, so the test fails
// without aborting; date below does the same.
core::Decimal decimal(std::string_view text) {
  auto value = core::Decimal::parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(core::Decimal());
}

core::Date date(std::string_view text) {
  auto value = core::Date::parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(core::Date());
}

// Assets 3 and 4 exist; snapshots are written for them.
class SnapshotRepoTest : public RepoTest {
 protected:
  void SetUp() override {
    RepoTest::SetUp();
    // Seeding needs the connection that the base SetUp may have failed to open.
    if (HasFatalFailure()) return;
    // The asset repository is needed only for seeding, so it stays local to SetUp.
    const asset_repo::SqliteAssetRepository assets(connection());
    ASSERT_TRUE(assets.create_institution(sample_institution(1)).has_value());
    ASSERT_TRUE(assets.create_category(sample_category(2, 1)).has_value());
    ASSERT_TRUE(assets.create_asset(sample_asset(3, 2)).has_value());
    ASSERT_TRUE(assets.create_asset(sample_asset(4, 2)).has_value());
    repo_.emplace(connection());
  }

  const SqliteSnapshotRepository& repo() const { return *repo_; }

  // The values are consistent: 2 × 10.5 = 21. The "never stored" times show that the upsert
  // ignores the record's timestamps.
  static AssetSnapshot snapshot(std::uint8_t id, std::uint8_t asset, std::string_view day) {
    AssetSnapshot s;
    s.id = test_id(id);
    s.asset_id = test_id(asset);
    s.snapshot_date = date(day);
    s.quantity = decimal("2");
    s.unit_price = decimal("10.5");
    s.amount = decimal("21");
    s.currency = "USD";
    s.exchange_rate = decimal("7.1");
    s.note = "first";
    s.created_at = "never stored";
    s.updated_at = "never stored";
    return s;
  }

  void upsert(const AssetSnapshot& s) {
    auto written = repo().upsert_asset_snapshot(s);
    ASSERT_TRUE(written.has_value()) << written.error().debug();
  }

 private:
  std::optional<SqliteSnapshotRepository> repo_;
};

// A second snapshot with a new id but the same asset and date updates the existing row instead of
// inserting a new one.
TEST_F(SnapshotRepoTest, SecondUpsertOfADateKeepsIdentityAndTakesNewValues) {
  upsert(snapshot(10, 3, "2024-05-01"));
  // Mark the engine-set times so that what the upsert keeps is visible.
  exec("UPDATE asset_snapshots SET created_at = 'created-mark', updated_at = 'updated-mark'");

  AssetSnapshot second = snapshot(11, 3, "2024-05-01");
  second.quantity = decimal("3");
  second.unit_price = decimal("11");
  second.amount = decimal("33");
  second.currency = "EUR";
  second.exchange_rate = decimal("7.9");
  // Clearing the note must clear the stored note to NULL rather than keep "first".
  second.note.reset();
  upsert(second);

  auto listed = repo().get_asset_snapshots(test_id(3));
  ASSERT_TRUE(listed.has_value()) << listed.error().debug();
  ASSERT_EQ(listed->size(), 1u);
  const AssetSnapshot& kept = listed->front();
  // The first row's id and created_at survive the update, while updated_at is set anew.
  EXPECT_EQ(kept.id, test_id(10));
  EXPECT_EQ(kept.created_at, "created-mark");
  EXPECT_NE(kept.updated_at, "updated-mark");
  EXPECT_EQ(kept.quantity, decimal("3"));
  EXPECT_EQ(kept.unit_price, decimal("11"));
  EXPECT_EQ(kept.amount, decimal("33"));
  EXPECT_EQ(kept.currency, "EUR");
  EXPECT_EQ(kept.exchange_rate, decimal("7.9"));
  EXPECT_FALSE(kept.note.has_value());
  EXPECT_EQ(text_of("SELECT note FROM asset_snapshots"), "NULL");
}

TEST_F(SnapshotRepoTest, WrittenTextsAreTheRecordsTextForms) {
  AssetSnapshot s = snapshot(10, 3, "2024-05-01");
  // "1.50" keeps its trailing zero and "100" has no fraction, so the stored text must follow the
  // decimal's own text form.
  s.quantity = decimal("1.50");
  s.unit_price = decimal("100");
  s.amount = decimal("-0.0001");
  upsert(s);
  EXPECT_EQ(text_of("SELECT id || ' ' || asset_id || ' ' || snapshot_date FROM asset_snapshots"),
            "abcdef00-0000-0000-0000-00000000000a abcdef00-0000-0000-0000-000000000003 2024-05-01");
  EXPECT_EQ(text_of("SELECT quantity || ' ' || unit_price || ' ' || amount || ' ' || exchange_rate "
                    "FROM asset_snapshots"),
            "1.50 100 -0.0001 7.1");
  // Decimals are stored as text, unlike the asset's REAL quantity.
  EXPECT_EQ(text_of("SELECT typeof(quantity) FROM asset_snapshots"), "text");
  // created_at is set on the database side, not taken from the record.
  EXPECT_NE(text_of("SELECT created_at FROM asset_snapshots"), "never stored");

  auto latest = repo().get_latest_snapshot(test_id(3));
  ASSERT_TRUE(latest.has_value() && latest->has_value());
  EXPECT_EQ((*latest)->quantity, decimal("1.50"));
  // Equality alone would not show the scale, so the text is checked too.
  EXPECT_EQ((*latest)->quantity.to_string(), "1.50");
  EXPECT_EQ((*latest)->unit_price, decimal("100"));
  EXPECT_EQ((*latest)->amount, decimal("-0.0001"));
  EXPECT_EQ((*latest)->snapshot_date, date("2024-05-01"));
  EXPECT_EQ((*latest)->note, "first");
}

TEST_F(SnapshotRepoTest, ListsNewestFirstPerAsset) {
  // The dates are out of order on insert, and include a leap day; the row for asset 4 must not
  // appear in asset 3's list.
  upsert(snapshot(10, 3, "2024-02-29"));
  upsert(snapshot(11, 3, "2024-12-31"));
  upsert(snapshot(12, 3, "2023-06-15"));
  upsert(snapshot(13, 4, "2025-01-01"));

  auto listed = repo().get_asset_snapshots(test_id(3));
  ASSERT_TRUE(listed.has_value());
  ASSERT_EQ(listed->size(), 3u);
  EXPECT_EQ((*listed)[0].id, test_id(11));
  EXPECT_EQ((*listed)[1].id, test_id(10));
  EXPECT_EQ((*listed)[2].id, test_id(12));
  for (const AssetSnapshot& s : *listed) EXPECT_EQ(s.asset_id, test_id(3));

  auto latest = repo().get_latest_snapshot(test_id(3));
  ASSERT_TRUE(latest.has_value() && latest->has_value());
  // The latest snapshot is the one with the newest date, not the last one inserted.
  EXPECT_EQ((*latest)->id, test_id(11));
}

// The list fills its records in place while the single-row reader returns
// one: both must read every field alike, over enough rows that the list
// grows several times, with notes absent, short and longer than a short
// string holds.
TEST_F(SnapshotRepoTest, ListRecordsMatchTheRowReaderFieldForField) {
  for (std::uint8_t n = 0; n < 40; ++n) {
    AssetSnapshot s = snapshot(static_cast<std::uint8_t>(100 + n), 3, "2024-01-01");
    // Each row needs its own date, since rows sharing an asset and a date would merge into one.
    s.snapshot_date = date("2024-01-01").plus_days(n);
    s.quantity = decimal(std::to_string(n) + ".25");
    s.unit_price = decimal("1234567890123.456789");
    // "1e3" checks that scientific input survives the round trip through the stored text.
    s.amount = decimal(n % 2 == 0 ? "-0.0001" : "1e3");
    s.currency = n % 2 == 0 ? "USD" : "a currency code longer than any short string";
    s.exchange_rate = decimal("0.1383");
    // n % 3 selects the note: 0 gives none, 1 gives a long note, and 2 keeps the sample's "first".
    if (n % 3 == 0) s.note.reset();
    if (n % 3 == 1) s.note = "note " + std::to_string(n) + " long enough to live outside a short string";
    upsert(s);
  }
  // A distinct created_at per row makes any mix-up between rows visible.
  exec("UPDATE asset_snapshots SET created_at = 'created ' || snapshot_date");

  auto listed = repo().get_asset_snapshots(test_id(3));
  ASSERT_TRUE(listed.has_value()) << listed.error().debug();
  ASSERT_EQ(listed->size(), 40u);

  // The column order must be the one row_to_asset_snapshot reads (created_at 9, updated_at 10),
  // and DESC matches the list's order.
  auto statement = connection().prepare(
      "SELECT id, asset_id, snapshot_date, quantity, unit_price, amount, currency, exchange_rate, note, "
      "created_at, updated_at FROM asset_snapshots ORDER BY snapshot_date DESC");
  ASSERT_TRUE(statement.has_value());
  for (const AssetSnapshot& got : *listed) {
    // value_or(false) fails the check both on a step error and when there is no row.
    ASSERT_TRUE(statement->step().value_or(false));
    auto want = SqliteSnapshotRepository::row_to_asset_snapshot(*statement);
    ASSERT_TRUE(want.has_value()) << want.error().debug();
    SCOPED_TRACE(want->snapshot_date.to_string());
    EXPECT_EQ(got.id, want->id);
    EXPECT_EQ(got.asset_id, want->asset_id);
    EXPECT_EQ(got.snapshot_date, want->snapshot_date);
    EXPECT_EQ(got.quantity, want->quantity);
    EXPECT_EQ(got.unit_price, want->unit_price);
    EXPECT_EQ(got.amount, want->amount);
    EXPECT_EQ(got.currency, want->currency);
    EXPECT_EQ(got.exchange_rate, want->exchange_rate);
    EXPECT_EQ(got.note, want->note);
    EXPECT_EQ(got.created_at, want->created_at);
    EXPECT_EQ(got.updated_at, want->updated_at);
  }
  // The last entry is n = 0: the oldest date, quantity "0.25", even-numbered amount and no note.
  const AssetSnapshot& oldest = listed->back();
  EXPECT_EQ(oldest.id, test_id(100));
  EXPECT_EQ(oldest.quantity.to_string(), "0.25");
  EXPECT_EQ(oldest.amount.to_string(), "-0.0001");
  EXPECT_EQ(oldest.note, std::nullopt);
  EXPECT_EQ(oldest.created_at, "created 2024-01-01");
  // With 40 rows listed newest first, index i is n = 39 − i: index 38 is n = 1, with the long note
  // and currency, and index 37 is n = 2, which keeps "first".
  EXPECT_EQ((*listed)[38].note, "note 1 long enough to live outside a short string");
  EXPECT_EQ((*listed)[38].currency, "a currency code longer than any short string");
  EXPECT_EQ((*listed)[37].note, "first");
}

// A bad row after good ones fails the whole list, not just its own record.
TEST_F(SnapshotRepoTest, BadRowAfterGoodOnesFailsTheList) {
  upsert(snapshot(10, 3, "2024-05-01"));
  upsert(snapshot(11, 3, "2024-04-01"));
  upsert(snapshot(12, 3, "2024-03-01"));
  exec("UPDATE asset_snapshots SET exchange_rate = 'x' WHERE snapshot_date = '2024-03-01'");
  auto listed = repo().get_asset_snapshots(test_id(3));
  ASSERT_FALSE(listed.has_value());
  // An unparsable text is reported with this message rather than as a column-type error.
  EXPECT_EQ(listed.error().message(), "Query is not read-only");
  auto latest = repo().get_latest_snapshot(test_id(3));
  ASSERT_TRUE(latest.has_value() && latest->has_value());
  EXPECT_EQ((*latest)->id, test_id(10));
}

TEST_F(SnapshotRepoTest, AssetWithoutSnapshotsGivesEmptyListAndNoLatest) {
  upsert(snapshot(10, 3, "2024-05-01"));
  auto listed = repo().get_asset_snapshots(test_id(4));
  ASSERT_TRUE(listed.has_value());
  EXPECT_TRUE(listed->empty());
  auto latest = repo().get_latest_snapshot(test_id(4));
  ASSERT_TRUE(latest.has_value());
  EXPECT_FALSE(latest->has_value());
}

// Unlike asset writes, the engine error comes back directly as the message, with no context and no
// causes.
TEST_F(SnapshotRepoTest, FailedUpsertsPassTheEngineErrorWithoutContext) {
  upsert(snapshot(10, 3, "2024-05-01"));
  struct Case {
    const char* name;
    AssetSnapshot snapshot;
    const char* message;
  };
  // Reusing id 10 on a new date or a new asset gives a new (asset, date) pair, so the upsert
  // inserts and hits the id's primary key; an unknown asset hits the foreign key.
  const Case cases[] = {
      {"id of a row on another date", snapshot(10, 3, "2024-05-02"), "UNIQUE constraint failed: asset_snapshots.id"},
      {"id of a row of another asset", snapshot(10, 4, "2024-05-01"), "UNIQUE constraint failed: asset_snapshots.id"},
      {"missing asset", snapshot(11, 99, "2024-05-01"), "FOREIGN KEY constraint failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto written = repo().upsert_asset_snapshot(c.snapshot);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().message(), c.message);
    EXPECT_TRUE(written.error().causes().empty());
  }
  EXPECT_EQ(count_of("asset_snapshots"), 1);
}

// Unlike the asset reader there is no fallback: a stored text that does not
// parse fails the row, and with it the list.
TEST_F(SnapshotRepoTest, UnparsableStoredTextFailsTheRead) {
  struct Case {
    const char* set;
    const char* message;
  };
  // Texts that fail to parse give the parse message; a NULL or a blob fails on reading the column,
  // naming its index (amount 5, created_at 9, updated_at 10).
  const Case cases[] = {
      {"quantity = 'abc'", "Query is not read-only"},
      {"unit_price = ''", "Query is not read-only"},
      {"exchange_rate = '1.2.3'", "Query is not read-only"},
      {"snapshot_date = '2024-13-01'", "Query is not read-only"},
      {"id = 'x'", "Query is not read-only"},
      {"created_at = NULL", "Invalid column type Null at index: 9, name: created_at"},
      {"amount = X'35'", "Invalid column type Blob at index: 5, name: amount"},
      // Every column is read before anything is parsed.
      {"quantity = 'abc', updated_at = NULL", "Invalid column type Null at index: 10, name: updated_at"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    exec("DELETE FROM asset_snapshots");
    upsert(snapshot(10, 3, "2024-05-01"));
    upsert(snapshot(11, 3, "2024-04-01"));
    // Only the newest row is spoiled, so the latest-snapshot read fails as well as the list.
    exec(std::string("UPDATE asset_snapshots SET ") + c.set + " WHERE snapshot_date = '2024-05-01'");

    auto listed = repo().get_asset_snapshots(test_id(3));
    ASSERT_FALSE(listed.has_value());
    EXPECT_EQ(listed.error().message(), c.message);
    EXPECT_TRUE(listed.error().causes().empty());
    auto latest = repo().get_latest_snapshot(test_id(3));
    ASSERT_FALSE(latest.has_value());
    EXPECT_EQ(latest.error().message(), c.message);
  }
}

TEST_F(SnapshotRepoTest, ReaderAcceptsScientificDecimalText) {
  upsert(snapshot(10, 3, "2024-05-01"));
  // 1.5e2 is planted directly because the writer stores plain decimal text.
  exec("UPDATE asset_snapshots SET quantity = '1.5e2'");
  auto latest = repo().get_latest_snapshot(test_id(3));
  ASSERT_TRUE(latest.has_value() && latest->has_value()) << (latest ? "" : latest.error().debug());
  // 1.5e2 is 150; it is compared as a double via to_f64.
  EXPECT_DOUBLE_EQ((*latest)->quantity.to_f64(), 150.0);
}

// delete_all_snapshots also empties the snapshots and snapshot_records tables.
TEST_F(SnapshotRepoTest, DeleteAllEmptiesTheLiveAndLegacyTables) {
  upsert(snapshot(10, 3, "2024-05-01"));
  exec("INSERT INTO snapshots (id, timestamp) VALUES ('s1', '2024-01-01')");
  exec("INSERT INTO snapshot_records (snapshot_id, asset_id, original_amount, currency_code, exchange_rate, "
       "base_amount) VALUES ('s1', 'abcdef00-0000-0000-0000-000000000003', '1', 'USD', '1', '1')");
  ASSERT_TRUE(repo().delete_all_snapshots().has_value());
  EXPECT_EQ(count_of("asset_snapshots"), 0);
  EXPECT_EQ(count_of("snapshot_records"), 0);
  EXPECT_EQ(count_of("snapshots"), 0);
}

// The deletes run in order: asset_snapshots first, then snapshot_records. Once snapshot_records
// has been dropped the call fails there, so snapshots is never reached and keeps its row.
TEST_F(SnapshotRepoTest, DeleteAllStopsAtAMissingLegacyTableAfterEmptyingTheLiveOne) {
  upsert(snapshot(10, 3, "2024-05-01"));
  exec("INSERT INTO snapshots (id, timestamp) VALUES ('s1', '2024-01-01')");
  exec("DROP TABLE snapshot_records");
  auto deleted = repo().delete_all_snapshots();
  ASSERT_FALSE(deleted.has_value());
  EXPECT_EQ(deleted.error().message(), "no such table: snapshot_records");
  EXPECT_EQ(count_of("asset_snapshots"), 0);
  EXPECT_EQ(count_of("snapshots"), 1);
}

}  // namespace
}  // namespace mervok_lib::infra::repo::testing
