#include "infra/db/schema.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/log.h"

namespace mervok_lib::infra::db {

namespace {

namespace log = core::log;

constexpr std::string_view kLogTarget = "mervok_lib::infra::db";

// version is UNIQUE, so there is at most one history row per step number; current_version reads
// MAX(version) from this table and run_migrations compares that value with each step's number.
constexpr std::string_view kCreateMigrations =
    "CREATE TABLE IF NOT EXISTS migrations (\n"
    "    id INTEGER PRIMARY KEY,\n"
    "    version INTEGER NOT NULL UNIQUE,\n"
    "    description TEXT NOT NULL,\n"
    "    applied_at DATETIME DEFAULT CURRENT_TIMESTAMP\n"
    ")";

// Key/value store; step 11 reserves the base_currency key here with a NULL value.
constexpr std::string_view kCreateAppMetadata =
    "CREATE TABLE IF NOT EXISTS app_metadata (\n"
    "    key TEXT PRIMARY KEY,\n"
    "    value TEXT\n"
    ")";

// Top level of the institution → category → asset hierarchy that step 2 creates in this order, so
// each referenced table exists before the table that references it.
constexpr std::string_view kCreateInstitutions =
    "CREATE TABLE IF NOT EXISTS institutions (\n"
    "    id TEXT PRIMARY KEY,\n"
    "    name TEXT NOT NULL,\n"
    "    institution_type TEXT NOT NULL,\n"
    "    icon TEXT,\n"
    "    sort_order INTEGER DEFAULT 0,\n"
    "    is_visible BOOLEAN DEFAULT 1\n"
    ")";

constexpr std::string_view kCreateAssetCategories =
    "CREATE TABLE IF NOT EXISTS asset_categories (\n"
    "    id TEXT PRIMARY KEY,\n"
    "    institution_id TEXT NOT NULL,\n"
    "    name TEXT NOT NULL,\n"
    "    sort_order INTEGER DEFAULT 0,\n"
    "    FOREIGN KEY(institution_id) REFERENCES institutions(id) ON DELETE CASCADE\n"
    ")";

// Fresh and upgraded databases both get the later columns (nature, current_quantity, realized_pnl,
// …) from the ALTER steps, not from this text, so both end with the same column set.
// current_balance and current_value are the sources step 6 copies from.
constexpr std::string_view kCreateAssets =
    "CREATE TABLE IF NOT EXISTS assets (\n"
    "    id TEXT PRIMARY KEY,\n"
    "    category_id TEXT NOT NULL,\n"
    "    name TEXT NOT NULL,\n"
    "    currency TEXT NOT NULL DEFAULT 'CNY',\n"
    "    unit TEXT,\n"
    "    current_balance REAL DEFAULT 0.0,\n"
    "    current_price REAL,\n"
    "    current_value REAL,\n"
    "    status TEXT DEFAULT 'active',\n"
    "    tags TEXT DEFAULT '[]',\n"
    "    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,\n"
    "    FOREIGN KEY(category_id) REFERENCES asset_categories(id) ON DELETE CASCADE\n"
    ")";

constexpr std::string_view kCreateSnapshots =
    "CREATE TABLE IF NOT EXISTS snapshots (\n"
    "    id TEXT PRIMARY KEY,\n"
    "    timestamp DATETIME NOT NULL,\n"
    "    note TEXT\n"
    ")";

// The composite key allows one record per asset per snapshot. Amounts and rates are stored as
// TEXT, not REAL.
constexpr std::string_view kCreateSnapshotRecords =
    "CREATE TABLE IF NOT EXISTS snapshot_records (\n"
    "    snapshot_id TEXT NOT NULL,\n"
    "    asset_id TEXT NOT NULL,\n"
    "    original_amount TEXT NOT NULL,\n"
    "    currency_code TEXT NOT NULL,\n"
    "    exchange_rate TEXT NOT NULL,\n"
    "    base_amount TEXT NOT NULL,\n"
    "    PRIMARY KEY (snapshot_id, asset_id),\n"
    "    FOREIGN KEY(snapshot_id) REFERENCES snapshots(id) ON DELETE CASCADE,\n"
    "    FOREIGN KEY(asset_id) REFERENCES assets(id) ON DELETE CASCADE\n"
    ")";

// One rate per currency per date; a second insert for the same pair violates the key.
constexpr std::string_view kCreateExchangeRates =
    "CREATE TABLE IF NOT EXISTS exchange_rates (\n"
    "    currency_code TEXT NOT NULL,\n"
    "    date DATE NOT NULL,\n"
    "    rate TEXT NOT NULL,\n"
    "    PRIMARY KEY (currency_code, date)\n"
    ")";

// UNIQUE(asset_id, snapshot_date) limits each asset to one snapshot per date. quantity and
// unit_price are added later by step 6.
constexpr std::string_view kCreateAssetSnapshots =
    "CREATE TABLE IF NOT EXISTS asset_snapshots (\n"
    "    id TEXT PRIMARY KEY,\n"
    "    asset_id TEXT NOT NULL,\n"
    "    snapshot_date DATE NOT NULL,\n"
    "    amount TEXT NOT NULL,\n"
    "    currency TEXT NOT NULL,\n"
    "    exchange_rate TEXT NOT NULL,\n"
    "    note TEXT,\n"
    "    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,\n"
    "    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,\n"
    "    UNIQUE(asset_id, snapshot_date),\n"
    "    FOREIGN KEY(asset_id) REFERENCES assets(id) ON DELETE CASCADE\n"
    ")";

constexpr std::string_view kCreateTransactions =
    "CREATE TABLE IF NOT EXISTS transactions (\n"
    "    id TEXT PRIMARY KEY,\n"
    "    date DATE NOT NULL,\n"
    "    transaction_type TEXT NOT NULL,\n"
    "    description TEXT,\n"
    "    created_at DATETIME DEFAULT CURRENT_TIMESTAMP\n"
    ")";

// The composite key allows one entry per asset within a transaction.
constexpr std::string_view kCreateTransactionEntries =
    "CREATE TABLE IF NOT EXISTS transaction_entries (\n"
    "    transaction_id TEXT NOT NULL,\n"
    "    asset_id TEXT NOT NULL,\n"
    "    delta_amount TEXT NOT NULL,\n"
    "    currency TEXT NOT NULL,\n"
    "    direction TEXT NOT NULL,\n"
    "    PRIMARY KEY (transaction_id, asset_id),\n"
    "    FOREIGN KEY(transaction_id) REFERENCES transactions(id) ON DELETE CASCADE,\n"
    "    FOREIGN KEY(asset_id) REFERENCES assets(id) ON DELETE CASCADE\n"
    ")";

constexpr std::string_view kCreateLifeEvents =
    "CREATE TABLE IF NOT EXISTS life_events (\n"
    "    id TEXT PRIMARY KEY,\n"
    "    event_date DATE NOT NULL,\n"
    "    title TEXT NOT NULL,\n"
    "    description TEXT,\n"
    "    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,\n"
    "    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP\n"
    ")";

// Runs the statements in the order given and returns the first error. Earlier statements stay
// applied because nothing here opens a transaction.
DbResult<void> execute_all(const Connection& connection, std::initializer_list<std::string_view> statements) {
  for (const std::string_view sql : statements) {
    if (auto done = connection.execute(sql); !done) return std::unexpected(std::move(done.error()));
  }
  return {};
}

// The column names of one table, in table order, from "PRAGMA table_info".
DbResult<std::vector<std::string>> column_names(const Connection& connection, std::string_view pragma) {
  auto statement = connection.prepare(pragma);
  if (!statement) return std::unexpected(std::move(statement.error()));
  std::vector<std::string> names;
  while (true) {
    auto row = statement->step();
    if (!row) return std::unexpected(std::move(row.error()));
    if (!*row) return names;
    auto name = statement->text(1);
    if (!name) return std::unexpected(std::move(name.error()));
    names.emplace_back(*name);
  }
}

// A column the step adds when the table lacks it. `backfill` runs only right
// after this call added the column, so a repeat after a failure never
// overwrites values written since.
struct ColumnAddition {
  std::string_view name;
  // The complete ALTER TABLE statement that creates the column.
  std::string_view alter;
  // Empty means the column is only added and no UPDATE follows.
  std::string_view backfill = {};
};

// Reads the table's columns once, then adds the missing ones in order. The
// comparison is byte for byte: a differently cased column does not count,
// and the engine then refuses the duplicate.
DbResult<void> add_missing_columns(const Connection& connection, std::string_view pragma,
                                   std::initializer_list<ColumnAddition> additions) {
  // The names are read before any ALTER and are not refreshed, so one call checks every addition
  // against the table as it was on entry.
  auto names = column_names(connection, pragma);
  if (!names) return std::unexpected(std::move(names.error()));
  for (const ColumnAddition& addition : additions) {
    // A present column skips both its ALTER and its backfill, which makes the step a no-op on a
    // database that already has it.
    if (std::find(names->begin(), names->end(), addition.name) != names->end()) continue;
    if (auto added = connection.execute(addition.alter); !added) return std::unexpected(std::move(added.error()));
    if (!addition.backfill.empty()) {
      if (auto filled = connection.execute(addition.backfill); !filled) {
        return std::unexpected(std::move(filled.error()));
      }
    }
  }
  return {};
}

constexpr std::string_view kAssetColumns = "PRAGMA table_info(assets)";
constexpr std::string_view kSnapshotColumns = "PRAGMA table_info(asset_snapshots)";

// The migrations table is created by run_migrations itself, so step 1 only needs app_metadata.
DbResult<void> step_1(const Connection& connection) { return execute_all(connection, {kCreateAppMetadata}); }

DbResult<void> step_2(const Connection& connection) {
  return execute_all(connection, {kCreateInstitutions, kCreateAssetCategories, kCreateAssets});
}

// ADD COLUMN with a DEFAULT gives existing rows that default, e.g. every existing asset reads
// nature 'asset', liquidity 'fluid' and risk 'low'.
DbResult<void> step_3(const Connection& connection) {
  return add_missing_columns(connection, kAssetColumns,
                             {
                                 {"nature", "ALTER TABLE assets ADD COLUMN nature TEXT DEFAULT 'asset'"},
                                 {"liquidity", "ALTER TABLE assets ADD COLUMN liquidity TEXT DEFAULT 'fluid'"},
                                 {"risk", "ALTER TABLE assets ADD COLUMN risk TEXT DEFAULT 'low'"},
                             });
}

DbResult<void> step_4(const Connection& connection) {
  return execute_all(connection, {kCreateSnapshots, kCreateSnapshotRecords, kCreateExchangeRates});
}

DbResult<void> step_5(const Connection& connection) { return execute_all(connection, {kCreateAssetSnapshots}); }

// Moves assets to a quantity × unit_price model. Example: a row with current_balance 250.0 and
// current_value NULL gets current_quantity 0.0 from the ALTER, which the backfill turns into
// 250.0; current_market_value starts at 0.0 and COALESCE(NULL, 250.0, 0.0) sets it to 250.0.
// current_unit_price stays at its default of 1.0.
DbResult<void> step_6(const Connection& connection) {
  auto assets = add_missing_columns(
      connection, kAssetColumns,
      {
          {"current_quantity", "ALTER TABLE assets ADD COLUMN current_quantity REAL DEFAULT 0.0",
           "UPDATE assets SET current_quantity = current_balance WHERE current_quantity = 0.0 AND current_balance "
           "!= 0.0"},
          {"current_unit_price", "ALTER TABLE assets ADD COLUMN current_unit_price REAL DEFAULT 1.0"},
          {"current_market_value", "ALTER TABLE assets ADD COLUMN current_market_value REAL DEFAULT 0.0",
           "UPDATE assets SET current_market_value = COALESCE(current_value, current_balance, 0.0) WHERE "
           "current_market_value = 0.0"},
          {"attributes", "ALTER TABLE assets ADD COLUMN attributes TEXT"},
      });
  // asset_snapshots is changed only after every assets column is in place.
  if (!assets) return assets;
  // quantity starts at '1', then the backfill copies amount, e.g. amount '12.5' gives quantity
  // '12.5' with unit_price '1', so quantity × unit_price equals the old amount.
  return add_missing_columns(
      connection, kSnapshotColumns,
      {
          {"quantity", "ALTER TABLE asset_snapshots ADD COLUMN quantity TEXT NOT NULL DEFAULT '1'",
           "UPDATE asset_snapshots SET quantity = amount WHERE quantity = '1' AND amount != '1'"},
          {"unit_price", "ALTER TABLE asset_snapshots ADD COLUMN unit_price TEXT NOT NULL DEFAULT '1'"},
      });
}

DbResult<void> step_7(const Connection& connection) {
  return execute_all(connection, {kCreateTransactions, kCreateTransactionEntries});
}

// last_snapshot_value and last_snapshot_time have no default, so existing rows read NULL in them.
DbResult<void> step_8(const Connection& connection) {
  return add_missing_columns(
      connection, kAssetColumns,
      {
          {"adjusted_cost_basis", "ALTER TABLE assets ADD COLUMN adjusted_cost_basis REAL DEFAULT 0.0"},
          {"last_snapshot_value", "ALTER TABLE assets ADD COLUMN last_snapshot_value REAL"},
          {"last_snapshot_time", "ALTER TABLE assets ADD COLUMN last_snapshot_time TEXT"},
      });
}

DbResult<void> step_10(const Connection& connection) { return execute_all(connection, {kCreateLifeEvents}); }

DbResult<void> step_11(const Connection& connection) {
  // INSERT OR IGNORE keeps any base_currency value already stored, so repeating this step never
  // resets a chosen currency.
  return execute_all(connection, {"INSERT OR IGNORE INTO app_metadata (key, value) VALUES ('base_currency', NULL)"});
}

// Example: an asset whose snapshots are dated 2 and 9 of a month gets the later date; an asset
// with no snapshots keeps NULL, because MAX over no rows is NULL.
DbResult<void> step_14(const Connection& connection) {
  auto added = add_missing_columns(
      connection, kAssetColumns,
      {{"latest_snapshot_time", "ALTER TABLE assets ADD COLUMN latest_snapshot_time TEXT"}});
  if (!added) return added;
  // Also when the column was already there: fills only the rows still empty.
  return execute_all(connection, {"UPDATE assets SET latest_snapshot_time = (SELECT MAX(snapshot_date) FROM "
                                  "asset_snapshots WHERE asset_snapshots.asset_id = assets.id) WHERE "
                                  "latest_snapshot_time IS NULL"});
}

// The three totals start at 0.0 on existing rows.
DbResult<void> step_16(const Connection& connection) {
  auto added = add_missing_columns(
      connection, kAssetColumns,
      {
          {"realized_pnl", "ALTER TABLE assets ADD COLUMN realized_pnl REAL DEFAULT 0.0"},
          {"cumulative_invested", "ALTER TABLE assets ADD COLUMN cumulative_invested REAL DEFAULT 0.0"},
          {"cumulative_withdrawn", "ALTER TABLE assets ADD COLUMN cumulative_withdrawn REAL DEFAULT 0.0"},
      });
  if (!added) return added;
  // The 0.00001 bound also catches zero, negative and tiny leftover quantities: 0.000004 is
  // archived, 0.00002 stays active. Only 'active' rows change, so a repeat leaves earlier results
  // as they are.
  return execute_all(connection,
                     {"UPDATE assets SET status = 'archived' WHERE current_quantity <= 0.00001 AND status = 'active'"});
}

// One entry of the migration history: the number recorded in migrations, its description text, and
// the function that applies it.
struct Step {
  int version;
  std::string_view description;
  DbResult<void> (*apply)(const Connection&);
};

// Numbers are stored in every file's history, gaps included: they are not
// to be renumbered.
constexpr Step kSteps[] = {
    {1, "Initial metadata table", step_1},
    {2, "Create 3-level account hierarchy", step_2},
    {3, "Add multi-dimensional tags to assets", step_3},
    {4, "Add multi-currency snapshots and exchange rates", step_4},
    {5, "Create unified asset_snapshots table", step_5},
    {6, "Asset metadata refactoring: quantity \u00d7 unit_price model", step_6},
    {7, "Smart Reconciliation: Transactions and Entries", step_7},
    {8, "Add Real-time Position Analysis fields to assets", step_8},
    {10, "Create life_events table", step_10},
    {11, "Reserve base_currency slot in app_metadata", step_11},
    {14, "Add latest_snapshot_time to assets for dashboard tracking", step_14},
    {16, "Add realized_pnl fields and auto-archive 0-quantity assets", step_16},
};

// Step 1 records itself with a plain INSERT, so a database that already
// claims version 1 and still runs step 1 fails loudly; later steps ignore an
// existing row, which makes a repeat after a partial failure succeed.
DbResult<void> record_step(const Connection& connection, const Step& step) {
  // The SQL text is chosen by step number, and both forms bind version as ?1 and description as
  // ?2.
  auto insert = connection.prepare(step.version == 1
                                       ? "INSERT INTO migrations (version, description) VALUES (?1, ?2)"
                                       : "INSERT OR IGNORE INTO migrations (version, description) VALUES (?1, ?2)");
  if (!insert) return std::unexpected(std::move(insert.error()));
  if (auto bound = insert->bind_i64(1, step.version); !bound) return bound;
  if (auto bound = insert->bind_text(2, step.description); !bound) return bound;
  // Runs only after both bindings have succeeded; any binding error is returned before the insert
  // executes.
  return insert->run();
}

DbResult<std::int32_t> current_version(const Connection& connection) {
  // COALESCE turns the NULL that MAX returns on an empty table into 0, so a new database reads as
  // version 0.
  auto query = connection.prepare("SELECT COALESCE(MAX(version), 0) FROM migrations");
  if (!query) return std::unexpected(std::move(query.error()));
  auto row = query->step();
  if (!row) return std::unexpected(std::move(row.error()));
  if (!*row) return 0;  // an aggregate always yields a row; nothing recorded either way
  return query->i32(0);
}

}  // namespace

DbResult<void> run_migrations(const Connection& connection) {
  if (auto done = execute_all(connection, {"PRAGMA foreign_keys = ON;", kCreateMigrations}); !done) return done;

  // Taking an unreadable version for 0 would run the cleanup below and drop
  // `assets` with its rows; stop instead.
  const auto version = current_version(connection);
  if (!version) return std::unexpected(version.error());
  if (log::enabled(log::Level::Info)) {
    log::write(log::Level::Info, kLogTarget, "DB Init: Current version: " + std::to_string(*version));
  }

  if (*version < 2) {
    if (log::enabled(log::Level::Warn)) {
      log::write(log::Level::Warn, kLogTarget, "DB Init: Cleaning up old schema tables...");
    }
    // Children are dropped before their parents: snapshot_records references snapshots and assets.
    // No step creates accounts; it is dropped only when left from an earlier layout.
    if (auto dropped = execute_all(connection, {"DROP TABLE IF EXISTS snapshot_records", "DROP TABLE IF EXISTS snapshots",
                                                "DROP TABLE IF EXISTS assets", "DROP TABLE IF EXISTS accounts"});
        !dropped) {
      return dropped;
    }
  }

  // kSteps is in ascending order and gaps are simply absent. Example: a database at version 8 runs
  // 10, 11, 14 and 16, in that order.
  for (const Step& step : kSteps) {
    if (*version >= step.version) continue;
    if (auto applied = step.apply(connection); !applied) return applied;
    // The history row is written only after the step has succeeded, so a failed step is not
    // recorded and the next call runs it again.
    if (auto recorded = record_step(connection, step); !recorded) return recorded;
  }
  return {};
}

}  // namespace mervok_lib::infra::db
