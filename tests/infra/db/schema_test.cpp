/*
 * Tests the migration runner against real SQLite files, reading each result straight through
 * SQLite rather than through the code under test. Each test gets a fresh temporary file and an
 * open Connection from the fixture, sometimes builds an older schema by hand with exec_script,
 * calls run_migrations, and then checks tables, columns, foreign keys, rows, the migrations
 * history and the captured log records. SchemaRerun first migrates fully and adds data, then
 * deletes history rows so that later steps run again over tables that already have current
 * columns. Failure cases check the reported error and that history and data are left as the
 * failure found them.
 */
#include "infra/db/schema.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <string>
#include <vector>

#include "core/log.h"
#include "infra/db/db_test_util.h"

namespace mervok_lib::infra::db {
namespace {

using mervok_test::exec_script;
using mervok_test::rows;
using ::testing::ElementsAre;
using Rows = std::vector<std::string>;

// One captured log call; target and message are copied into owned strings because the sink is
// handed string_views that need not outlive the call.
struct LogRecord {
  core::log::Level level;
  std::string target;
  std::string message;
};

// Each test gets a fresh database file and the log records of its calls.
class Schema : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sink captures this, so it must not outlive the fixture; TearDown replaces it with an
    // empty function. It is installed before opening, so anything open logs is recorded as well.
    core::log::set_sink([this](core::log::Level level, std::string_view target, std::string_view message) {
      records_.push_back({level, std::string(target), std::string(message)});
    });
    // file_ is declared before connection_, so the stale file is already removed when this opens
    // it, and the connection is destroyed (closed) before file_ removes the file again.
    auto opened = Connection::open(file_.path());
    // A fatal failure here makes gtest skip the test body, so connection_ is only dereferenced
    // once it holds a value.
    ASSERT_TRUE(opened.has_value()) << opened.error().debug();
    connection_.emplace(std::move(*opened));
  }
  void TearDown() override { core::log::set_sink({}); }

  // Dereferences without a check; valid only after SetUp has emplaced the connection.
  const Connection& connection() const { return *connection_; }
  // Raw handle used to build fixtures and inspect results without going through the code under
  // test.
  sqlite3* db() const { return connection_->handle(); }

  // An ASSERT in a void helper only returns from the helper; the calling test keeps running after
  // a failed migration and reports its own mismatches as well.
  void migrate() {
    const auto migrated = run_migrations(connection());
    ASSERT_TRUE(migrated.has_value()) << migrated.error().debug();
  }

  // The log messages at one level, in order; all records must carry the
  // module's target.
  Rows messages(core::log::Level level) const {
    // Every record is checked for the target, not just those at the requested level, so a stray
    // target fails any test that calls this.
    Rows out;
    for (const LogRecord& record : records_) {
      EXPECT_EQ(record.target, "mervok_lib::infra::db");
      if (record.level == level) out.push_back(record.message);
    }
    return out;
  }

  // Ordered by id, the insertion order, so the list shows the order in which steps were recorded,
  // not the sorted versions.
  Rows versions() const { return rows(db(), "SELECT version FROM migrations ORDER BY id"); }

  // Declaration order matters: file_ must be constructed before connection_ opens it and destroyed
  // after connection_ closes.
  mervok_test::TempDbFile file_;
  std::optional<Connection> connection_;
  std::vector<LogRecord> records_;
};

// Versions recorded after a complete run; 9, 12, 13 and 15 never appear, so tests compare against
// this list rather than a range.
const Rows kAllVersions = {"1", "2", "3", "4", "5", "6", "7", "8", "10", "11", "14", "16"};

// name|declared type|not null|default|primary-key position, per column in order.
const std::map<std::string, Rows> kFreshColumns = {
    {"migrations",
     {"id|INTEGER|0|NULL|1", "version|INTEGER|1|NULL|0", "description|TEXT|1|NULL|0",
      "applied_at|DATETIME|0|CURRENT_TIMESTAMP|0"}},
    {"app_metadata", {"key|TEXT|0|NULL|1", "value|TEXT|0|NULL|0"}},
    {"institutions",
     {"id|TEXT|0|NULL|1", "name|TEXT|1|NULL|0", "institution_type|TEXT|1|NULL|0", "icon|TEXT|0|NULL|0",
      "sort_order|INTEGER|0|0|0", "is_visible|BOOLEAN|0|1|0"}},
    {"asset_categories",
     {"id|TEXT|0|NULL|1", "institution_id|TEXT|1|NULL|0", "name|TEXT|1|NULL|0", "sort_order|INTEGER|0|0|0"}},
    {"assets",
     {"id|TEXT|0|NULL|1",
      "category_id|TEXT|1|NULL|0",
      "name|TEXT|1|NULL|0",
      "currency|TEXT|1|'CNY'|0",
      "unit|TEXT|0|NULL|0",
      "current_balance|REAL|0|0.0|0",
      "current_price|REAL|0|NULL|0",
      "current_value|REAL|0|NULL|0",
      "status|TEXT|0|'active'|0",
      "tags|TEXT|0|'[]'|0",
      "created_at|DATETIME|0|CURRENT_TIMESTAMP|0",
      "nature|TEXT|0|'asset'|0",
      "liquidity|TEXT|0|'fluid'|0",
      "risk|TEXT|0|'low'|0",
      "current_quantity|REAL|0|0.0|0",
      "current_unit_price|REAL|0|1.0|0",
      "current_market_value|REAL|0|0.0|0",
      "attributes|TEXT|0|NULL|0",
      "adjusted_cost_basis|REAL|0|0.0|0",
      "last_snapshot_value|REAL|0|NULL|0",
      "last_snapshot_time|TEXT|0|NULL|0",
      "latest_snapshot_time|TEXT|0|NULL|0",
      "realized_pnl|REAL|0|0.0|0",
      "cumulative_invested|REAL|0|0.0|0",
      "cumulative_withdrawn|REAL|0|0.0|0"}},
    {"asset_snapshots",
     {"id|TEXT|0|NULL|1", "asset_id|TEXT|1|NULL|0", "snapshot_date|DATE|1|NULL|0", "amount|TEXT|1|NULL|0",
      "currency|TEXT|1|NULL|0", "exchange_rate|TEXT|1|NULL|0", "note|TEXT|0|NULL|0",
      "created_at|DATETIME|0|CURRENT_TIMESTAMP|0", "updated_at|DATETIME|0|CURRENT_TIMESTAMP|0",
      "quantity|TEXT|1|'1'|0", "unit_price|TEXT|1|'1'|0"}},
    {"snapshots", {"id|TEXT|0|NULL|1", "timestamp|DATETIME|1|NULL|0", "note|TEXT|0|NULL|0"}},
    {"snapshot_records",
     {"snapshot_id|TEXT|1|NULL|1", "asset_id|TEXT|1|NULL|2", "original_amount|TEXT|1|NULL|0",
      "currency_code|TEXT|1|NULL|0", "exchange_rate|TEXT|1|NULL|0", "base_amount|TEXT|1|NULL|0"}},
    {"exchange_rates", {"currency_code|TEXT|1|NULL|1", "date|DATE|1|NULL|2", "rate|TEXT|1|NULL|0"}},
    {"transactions",
     {"id|TEXT|0|NULL|1", "date|DATE|1|NULL|0", "transaction_type|TEXT|1|NULL|0", "description|TEXT|0|NULL|0",
      "created_at|DATETIME|0|CURRENT_TIMESTAMP|0"}},
    {"transaction_entries",
     {"transaction_id|TEXT|1|NULL|1", "asset_id|TEXT|1|NULL|2", "delta_amount|TEXT|1|NULL|0",
      "currency|TEXT|1|NULL|0", "direction|TEXT|1|NULL|0"}},
    {"life_events",
     {"id|TEXT|0|NULL|1", "event_date|DATE|1|NULL|0", "title|TEXT|1|NULL|0", "description|TEXT|0|NULL|0",
      "created_at|DATETIME|0|CURRENT_TIMESTAMP|0", "updated_at|DATETIME|0|CURRENT_TIMESTAMP|0"}},
};

Rows columns_of(sqlite3* db, const std::string& table) {
  return rows(db, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('" + table + "')");
}

TEST_F(Schema, FreshFileGetsEveryTableAndStep) {
  migrate();

  Rows tables;
  // std::map iterates in key order, so tables comes out sorted by name and matches the ORDER BY
  // name query below; that comparison also proves no extra tables exist.
  for (const auto& [table, columns] : kFreshColumns) {
    tables.push_back(table);
    EXPECT_EQ(columns_of(db(), table), columns) << table;
  }
  EXPECT_EQ(rows(db(), "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"), tables);

  // on_delete is checked as well, so a foreign key without CASCADE fails even if its columns
  // match.
  EXPECT_EQ(rows(db(), "SELECT \"table\", \"from\", \"to\", on_delete FROM pragma_foreign_key_list('asset_categories')"),
            Rows{"institutions|institution_id|id|CASCADE"});
  EXPECT_EQ(rows(db(), "SELECT \"table\", \"from\", \"to\", on_delete FROM pragma_foreign_key_list('assets')"),
            Rows{"asset_categories|category_id|id|CASCADE"});
  EXPECT_EQ(rows(db(), "SELECT \"table\", \"from\", \"to\", on_delete FROM pragma_foreign_key_list('asset_snapshots')"),
            Rows{"assets|asset_id|id|CASCADE"});
  // Ordered by referenced table so the pair is fixed: "assets" sorts before both "snapshots" and
  // "transactions".
  for (const char* table : {"snapshot_records", "transaction_entries"}) {
    EXPECT_EQ(rows(db(), std::string("SELECT \"table\", \"from\" FROM pragma_foreign_key_list('") + table +
                             "') ORDER BY \"table\""),
              (Rows{"assets|asset_id", std::string(table) == "snapshot_records" ? "snapshots|snapshot_id"
                                                                                 : "transactions|transaction_id"}))
        << table;
  }
  // The upsert's conflict target: one UNIQUE constraint on (asset_id, snapshot_date).
  EXPECT_EQ(rows(db(),
                 "SELECT group_concat(i.name, ',') FROM pragma_index_list('asset_snapshots') l, "
                 "pragma_index_info(l.name) i WHERE l.origin = 'u'"),
            Rows{"asset_id,snapshot_date"});
  // Indexes SQLite creates for PRIMARY KEY or UNIQUE have NULL sql, so this counts only explicit
  // CREATE INDEX statements and expects none.
  EXPECT_EQ(rows(db(), "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"), Rows{"0"});

  // id is the row's position and version the step number; they part after 8, e.g. row 9 is version
  // 10 and row 12 is version 16.
  EXPECT_EQ(rows(db(), "SELECT id, version, description FROM migrations ORDER BY id"),
            (Rows{"1|1|Initial metadata table",
                  "2|2|Create 3-level account hierarchy",
                  "3|3|Add multi-dimensional tags to assets",
                  "4|4|Add multi-currency snapshots and exchange rates",
                  "5|5|Create unified asset_snapshots table",
                  "6|6|Asset metadata refactoring: quantity \xc3\x97 unit_price model",
                  "7|7|Smart Reconciliation: Transactions and Entries",
                  "8|8|Add Real-time Position Analysis fields to assets",
                  "9|10|Create life_events table",
                  "10|11|Reserve base_currency slot in app_metadata",
                  "11|14|Add latest_snapshot_time to assets for dashboard tracking",
                  "12|16|Add realized_pnl fields and auto-archive 0-quantity assets"}));
  // Every history row got its applied_at from the column default.
  EXPECT_EQ(rows(db(), "SELECT count(*) FROM migrations WHERE applied_at IS NULL"), Rows{"0"});
  // Step 11 leaves the base_currency key present with a NULL value.
  EXPECT_EQ(rows(db(), "SELECT key, value FROM app_metadata"), Rows{"base_currency|NULL"});

  // An empty file starts at version 0, and the cleanup warning below shows the cleanup runs even
  // when there is nothing to drop.
  EXPECT_EQ(messages(core::log::Level::Info), Rows{"DB Init: Current version: 0"});
  EXPECT_EQ(messages(core::log::Level::Warn), Rows{"DB Init: Cleaning up old schema tables..."});
  // A successful run leaves no transaction open on the connection.
  EXPECT_FALSE(connection().in_transaction());
}

TEST_F(Schema, SecondCallChangesNothing) {
  migrate();
  const Rows schema_before = rows(db(), "SELECT type, name, sql FROM sqlite_master ORDER BY name");
  const Rows version_before = rows(db(), "PRAGMA schema_version");
  // sqlite3_total_changes64 counts rows changed by INSERT, UPDATE and DELETE on this connection;
  // the same count afterwards means the second run wrote no rows.
  const auto changes_before = sqlite3_total_changes64(db());
  // Cleared so the log checks below see only the second run.
  records_.clear();

  migrate();

  EXPECT_EQ(sqlite3_total_changes64(db()), changes_before);
  EXPECT_EQ(rows(db(), "PRAGMA schema_version"), version_before);
  EXPECT_EQ(rows(db(), "SELECT type, name, sql FROM sqlite_master ORDER BY name"), schema_before);
  EXPECT_EQ(versions(), kAllVersions);
  EXPECT_EQ(messages(core::log::Level::Info), Rows{"DB Init: Current version: 16"});
  EXPECT_EQ(messages(core::log::Level::Warn), Rows{});
}

TEST_F(Schema, VersionOneFileIsCleanedAndUpgraded) {
  // A version-1 file from before the account hierarchy: an unknown accounts table, and assets,
  // snapshots and snapshot_records with old columns and rows.
  exec_script(db(),
              "CREATE TABLE migrations (id INTEGER PRIMARY KEY, version INTEGER NOT NULL UNIQUE, "
              "  description TEXT NOT NULL, applied_at DATETIME DEFAULT CURRENT_TIMESTAMP);"
              "INSERT INTO migrations (version, description) VALUES (1, 'Initial metadata table');"
              "CREATE TABLE app_metadata (key TEXT PRIMARY KEY, value TEXT);"
              "INSERT INTO app_metadata VALUES ('theme', 'dark');"
              "CREATE TABLE accounts (id TEXT PRIMARY KEY, name TEXT);"
              "INSERT INTO accounts VALUES ('a1', 'Wallet');"
              "CREATE TABLE assets (id TEXT PRIMARY KEY, account_id TEXT, balance REAL);"
              "INSERT INTO assets VALUES ('x1', 'a1', 10.0);"
              "CREATE TABLE snapshots (id TEXT PRIMARY KEY, taken_on TEXT);"
              "INSERT INTO snapshots VALUES ('s1', '2023-01-01'), ('s2', '2023-02-01');"
              "CREATE TABLE snapshot_records (snapshot_id TEXT, asset_id TEXT, amount TEXT);"
              "INSERT INTO snapshot_records VALUES ('s1', 'x1', '10');");

  migrate();

  // Starting at version 1 still triggers the cleanup warning, unlike the version-2 starts below.
  EXPECT_EQ(messages(core::log::Level::Info), Rows{"DB Init: Current version: 1"});
  EXPECT_EQ(messages(core::log::Level::Warn), Rows{"DB Init: Cleaning up old schema tables..."});
  // The unknown table is dropped outright.
  EXPECT_EQ(rows(db(), "SELECT count(*) FROM sqlite_master WHERE name = 'accounts'"), Rows{"0"});
  // These three are rebuilt with current columns and no rows, so their old data does not survive
  // the upgrade.
  for (const char* table : {"assets", "snapshots", "snapshot_records"}) {
    EXPECT_EQ(columns_of(db(), table), kFreshColumns.at(table)) << table;
    EXPECT_EQ(rows(db(), std::string("SELECT count(*) FROM ") + table), Rows{"0"}) << table;
  }
  // Step 1 did not run again: its table and row are the old ones.
  EXPECT_EQ(rows(db(), "SELECT key, value FROM app_metadata ORDER BY key"),
            (Rows{"base_currency|NULL", "theme|dark"}));
  // Row 1 is the hand-inserted history row; row 2 is step 2, appended after it.
  EXPECT_EQ(rows(db(), "SELECT id, version FROM migrations WHERE version <= 2 ORDER BY id"),
            (Rows{"1|1", "2|2"}));
  EXPECT_EQ(versions(), kAllVersions);
}

// A version-2 database (three steps' tables built by hand, as an older build
// left them) with an asset row from before steps 3 to 16.
constexpr const char* kVersionTwo =
    "CREATE TABLE migrations (id INTEGER PRIMARY KEY, version INTEGER NOT NULL UNIQUE, "
    "  description TEXT NOT NULL, applied_at DATETIME DEFAULT CURRENT_TIMESTAMP);"
    "INSERT INTO migrations (version, description) VALUES (1, 'Initial metadata table'), "
    "  (2, 'Create 3-level account hierarchy');"
    "CREATE TABLE app_metadata (key TEXT PRIMARY KEY, value TEXT);"
    "CREATE TABLE institutions (id TEXT PRIMARY KEY, name TEXT NOT NULL, institution_type TEXT NOT NULL, "
    "  icon TEXT, sort_order INTEGER DEFAULT 0, is_visible BOOLEAN DEFAULT 1);"
    "CREATE TABLE asset_categories (id TEXT PRIMARY KEY, institution_id TEXT NOT NULL, name TEXT NOT NULL, "
    "  sort_order INTEGER DEFAULT 0, "
    "  FOREIGN KEY(institution_id) REFERENCES institutions(id) ON DELETE CASCADE);"
    "INSERT INTO institutions (id, name, institution_type) VALUES ('i1', 'Bank', 'bank');"
    "INSERT INTO asset_categories (id, institution_id, name) VALUES ('c1', 'i1', 'Cash');";

// The assets columns from before step 6's additions; tests append their own extra columns and
// foreign key after this prefix.
constexpr const char* kOldAssetColumns =
    "id TEXT PRIMARY KEY, category_id TEXT NOT NULL, name TEXT NOT NULL, currency TEXT NOT NULL DEFAULT 'CNY', "
    "unit TEXT, current_balance REAL DEFAULT 0.0, current_price REAL, current_value REAL, "
    "status TEXT DEFAULT 'active', tags TEXT DEFAULT '[]', created_at DATETIME DEFAULT CURRENT_TIMESTAMP";

// The existing column is spelled Nature; SQLite treats column names case-insensitively, so the
// runner's attempt to add nature is rejected. The expected error shows the runner did not match
// Nature as already present.
TEST_F(Schema, ColumnCheckIsCaseSensitive) {
  exec_script(db(), std::string(kVersionTwo) + "CREATE TABLE assets (" + kOldAssetColumns +
                        ", Nature TEXT, FOREIGN KEY(category_id) REFERENCES asset_categories(id) ON DELETE CASCADE);");

  const auto migrated = run_migrations(connection());

  ASSERT_FALSE(migrated.has_value());
  EXPECT_EQ(migrated.error().display(), "duplicate column name: nature");
  EXPECT_EQ(migrated.error().code(), SQLITE_ERROR);
  // History stays at 1 and 2; the failed step recorded nothing.
  EXPECT_EQ(versions(), (Rows{"1", "2"}));
  // No warning: a version-2 start skips the cleanup, so nothing was dropped before the failure.
  EXPECT_EQ(messages(core::log::Level::Warn), Rows{});
}

TEST_F(Schema, StepSixCarriesLegacyValuesOver) {
  // A version-5 database: assets already has nature, liquidity and risk but none of step 6's
  // columns, and a1 has two snapshots.
  exec_script(db(),
              std::string(kVersionTwo) +
                  "INSERT INTO migrations (version, description) VALUES (3, 'three'), (4, 'four'), (5, 'five');"
                  "CREATE TABLE assets (" +
                  kOldAssetColumns +
                  ", nature TEXT DEFAULT 'asset', liquidity TEXT DEFAULT 'fluid', risk TEXT DEFAULT 'low', "
                  "FOREIGN KEY(category_id) REFERENCES asset_categories(id) ON DELETE CASCADE);"
                  "CREATE TABLE asset_snapshots (id TEXT PRIMARY KEY, asset_id TEXT NOT NULL, "
                  "  snapshot_date DATE NOT NULL, amount TEXT NOT NULL, currency TEXT NOT NULL, "
                  "  exchange_rate TEXT NOT NULL, note TEXT, created_at DATETIME DEFAULT CURRENT_TIMESTAMP, "
                  "  updated_at DATETIME DEFAULT CURRENT_TIMESTAMP, UNIQUE(asset_id, snapshot_date), "
                  "  FOREIGN KEY(asset_id) REFERENCES assets(id) ON DELETE CASCADE);"
                  "INSERT INTO assets (id, category_id, name, current_balance, current_value) VALUES "
                  "  ('a1', 'c1', 'Balance only', 5.0, NULL), ('a2', 'c1', 'Value wins', 2.0, 3.0), "
                  "  ('a3', 'c1', 'Empty', 0.0, NULL);"
                  "INSERT INTO asset_snapshots (id, asset_id, snapshot_date, amount, currency, exchange_rate) "
                  "  VALUES ('s1', 'a1', '2024-01-31', '250.5', 'CNY', '1'), "
                  "  ('s2', 'a1', '2024-02-29', '1', 'CNY', '1');");

  migrate();

  // a1 takes quantity and value 5.0 from current_balance; a2 has balance 2.0 but value 3.0 becomes
  // the market value; a3 with 0.0 is archived by step 16. a1's latest time is the later of its two
  // snapshot dates; unit price falls back to 1.0.
  EXPECT_EQ(rows(db(),
                 "SELECT id, current_quantity, current_unit_price, current_market_value, latest_snapshot_time, "
                 "status FROM assets ORDER BY id"),
            (Rows{"a1|5.0|1.0|5.0|2024-02-29|active", "a2|2.0|1.0|3.0|NULL|active",
                  "a3|0.0|1.0|0.0|NULL|archived"}));
  // s1's quantity is its amount, 250.5, stored as text like unit_price, not converted to a number.
  EXPECT_EQ(rows(db(), "SELECT id, quantity, typeof(quantity), unit_price, typeof(unit_price) "
                       "FROM asset_snapshots ORDER BY id"),
            (Rows{"s1|250.5|text|1|text", "s2|1|text|1|text"}));
  EXPECT_EQ(rows(db(), "SELECT version FROM migrations WHERE version > 5 ORDER BY id"),
            (Rows{"6", "7", "8", "10", "11", "14", "16"}));
}

// A current database with data, its history cut back as if steps after
// `version` had not run yet.
class SchemaRerun : public Schema {
 protected:
  // Migrates fully, adds one row in each data table (a1 with no latest time, a2 with one), then
  // deletes history above version so the next call reruns those steps; the log is cleared so only
  // the rerun is seen.
  void seed_and_rewind(int version) {
    migrate();
    exec_script(db(),
                "INSERT INTO institutions (id, name, institution_type) VALUES ('i1', 'Bank', 'bank');"
                "INSERT INTO asset_categories (id, institution_id, name) VALUES ('c1', 'i1', 'Cash');"
                "INSERT INTO assets (id, category_id, name, current_balance, current_quantity, "
                "  latest_snapshot_time) VALUES ('a1', 'c1', 'One', 7.0, 2.0, NULL), "
                "  ('a2', 'c1', 'Two', 0.0, 3.0, '2020-01-01');"
                "INSERT INTO asset_snapshots (id, asset_id, snapshot_date, amount, currency, exchange_rate) "
                "  VALUES ('s1', 'a1', '2024-03-01', '2', 'CNY', '1'), ('s2', 'a2', '2024-05-01', '3', 'CNY', '1');"
                "INSERT INTO snapshots (id, timestamp) VALUES ('h1', '2024-03-01 00:00:00');"
                "INSERT INTO snapshot_records VALUES ('h1', 'a1', '2', 'CNY', '1', '2');"
                "DELETE FROM migrations WHERE version > " +
                    std::to_string(version) + ";");
    records_.clear();
  }
};

TEST_F(SchemaRerun, FromVersionTwoKeepsRowsAndRunsLaterSteps) {
  seed_and_rewind(2);

  migrate();

  // Starting at version 2 reports that version and, with no warning, skips the cleanup that would
  // drop the history tables.
  EXPECT_EQ(messages(core::log::Level::Info), Rows{"DB Init: Current version: 2"});
  EXPECT_EQ(messages(core::log::Level::Warn), Rows{});
  EXPECT_EQ(rows(db(), "SELECT id FROM snapshots"), Rows{"h1"});
  EXPECT_EQ(rows(db(), "SELECT snapshot_id, asset_id FROM snapshot_records"), Rows{"h1|a1"});
  // Step 6's backfill did not run (the column was there); step 14 filled only
  // the empty latest time.
  EXPECT_EQ(rows(db(), "SELECT id, current_quantity, latest_snapshot_time FROM assets ORDER BY id"),
            (Rows{"a1|2.0|2024-03-01", "a2|3.0|2020-01-01"}));
  // Rerunning the column-adding steps over existing columns leaves the assets columns exactly as
  // on a fresh file.
  EXPECT_EQ(columns_of(db(), "assets"), kFreshColumns.at("assets"));
  EXPECT_EQ(versions(), kAllVersions);
}

TEST_F(SchemaRerun, StepSixteenArchivesFlatActiveAssets) {
  seed_and_rewind(14);
  // Rows around step 16's rule: zero and negative quantities, values either side of the threshold,
  // and statuses other than active.
  exec_script(db(),
              "INSERT INTO assets (id, category_id, name, status, current_quantity) VALUES "
              "  ('zero', 'c1', 'z', 'active', 0.0), ('negative', 'c1', 'n', 'active', -3.0), "
              "  ('at_threshold', 'c1', 't', 'active', 0.00001), ('above', 'c1', 'a', 'active', 0.00002), "
              "  ('hidden', 'c1', 'h', 'hidden', 0.0), ('archived', 'c1', 'r', 'archived', 5.0);");

  migrate();

  // The boundary lies between 0.00001 (archived) and 0.00002 (kept); negatives count as flat; only
  // active rows change, so hidden at 0.0 stays hidden. a1 and a2 have positive quantities and stay
  // active.
  const std::map<std::string, std::string> expected = {
      {"zero", "archived"},   {"negative", "archived"}, {"at_threshold", "archived"},
      {"above", "active"},    {"hidden", "hidden"},     {"archived", "archived"},
      {"a1", "active"},       {"a2", "active"},
  };
  for (const auto& [id, status] : expected) {
    // The id is spliced into the SQL; the ids are the fixed literals above.
    EXPECT_EQ(rows(db(), "SELECT status FROM assets WHERE id = '" + id + "'"), Rows{status}) << id;
  }
}

TEST_F(SchemaRerun, FailureInsideAStepIsCompletedByTheNextCall) {
  seed_and_rewind(14);
  // Removes step 16's three columns and zeroes a1's quantity, so a completed step 16 would both
  // re-add the columns and archive a1.
  exec_script(db(),
              "ALTER TABLE assets DROP COLUMN cumulative_withdrawn;"
              "ALTER TABLE assets DROP COLUMN cumulative_invested;"
              "ALTER TABLE assets DROP COLUMN realized_pnl;"
              "UPDATE assets SET current_quantity = 0.0 WHERE id = 'a1';");
  // Room for one more column only: step 16's second ADD COLUMN fails.
  const int columns = static_cast<int>(columns_of(db(), "assets").size());
  // sqlite3_limit returns the previous limit, kept for restoring; columns + 1 leaves room for
  // exactly one ADD COLUMN.
  const int limit = sqlite3_limit(db(), SQLITE_LIMIT_COLUMN, columns + 1);

  const auto failed = run_migrations(connection());

  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().display(), "too many columns on sqlite_altertab_assets");
  // The first added column stays although the step failed, so the next call has to cope with a
  // partly applied step.
  EXPECT_EQ(rows(db(), "SELECT name FROM pragma_table_info('assets') WHERE name IN "
                       "('realized_pnl', 'cumulative_invested', 'cumulative_withdrawn')"),
            Rows{"realized_pnl"});
  // Version 16 was not recorded, so the next call runs step 16 again.
  EXPECT_EQ(rows(db(), "SELECT max(version) FROM migrations"), Rows{"14"});
  // The archive part was not reached: a1 is still active at quantity 0.0.
  EXPECT_EQ(rows(db(), "SELECT status FROM assets WHERE id = 'a1'"), Rows{"active"});

  // Restored before the retry; without this the second call would hit the same limit.
  sqlite3_limit(db(), SQLITE_LIMIT_COLUMN, limit);
  migrate();

  // The retry adds the two missing columns around the existing realized_pnl and then archives a1.
  EXPECT_EQ(columns_of(db(), "assets"), kFreshColumns.at("assets"));
  EXPECT_EQ(rows(db(), "SELECT status FROM assets WHERE id = 'a1'"), Rows{"archived"});
  EXPECT_EQ(versions(), kAllVersions);
}

// Reading the version as 0 here would drop `assets` and its rows.
TEST_F(SchemaRerun, UnreadableVersionStopsBeforeTouchingData) {
  seed_and_rewind(16);
  // 3000000000 is above the largest 32-bit signed integer, 2147483647, so reading this version as
  // an int fails at column 0.
  exec_script(db(), "INSERT INTO migrations (version, description) VALUES (3000000000, 'from the future');");
  const Rows schema_before = rows(db(), "SELECT sql FROM sqlite_master ORDER BY name");

  const auto migrated = run_migrations(connection());

  ASSERT_FALSE(migrated.has_value());
  EXPECT_EQ(migrated.error().display(), "Integer 3000000000 out of range at index 0");
  // Both assets rows and the whole schema are untouched, and no cleanup warning was logged: the
  // run stopped before any step or cleanup.
  EXPECT_EQ(rows(db(), "SELECT count(*) FROM assets"), Rows{"2"});
  EXPECT_EQ(rows(db(), "SELECT sql FROM sqlite_master ORDER BY name"), schema_before);
  EXPECT_EQ(messages(core::log::Level::Warn), Rows{});
}

}  // namespace
}  // namespace mervok_lib::infra::db
