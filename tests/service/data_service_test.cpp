/*
 * Tests DataService against a real SQLite file. import_all_data reads a backup document, replaces
 * the whole portfolio in the database, then recalculates each asset's derived values from its
 * snapshots. Documents are assembled as JSON text by small builder functions. Results are checked
 * through the asset repository or by dumping every table as sorted text rows, which lets a test
 * compare the whole database before and after a failed import. Each test gets its own freshly
 * migrated database file in a temporary directory.
 */
#include "service/data_service.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/uuid.h"
#include "infra/db/schema.h"
#include "infra/repo/asset_repo.h"

namespace mervok_lib::service::data_service {
namespace {

namespace fs = std::filesystem;
using domain::asset::AssetStatus;

// --- documents --------------------------------------------------------------

constexpr const char* kBank = "11111111-1111-4111-8111-111111111111";
constexpr const char* kBroker = "22222222-2222-4222-8222-222222222222";
constexpr const char* kCash = "33333333-3333-4333-8333-333333333333";
constexpr const char* kStocks = "44444444-4444-4444-8444-444444444444";
constexpr const char* kFund = "55555555-5555-4555-8555-555555555555";
constexpr const char* kSavings = "66666666-6666-4666-8666-666666666666";
constexpr const char* kHidden = "77777777-0000-4777-8777-000000000000";
// Referenced by records but never created, so anything pointing at it breaks a foreign key.
constexpr const char* kMissing = "99999999-9999-4999-8999-999999999999";

// Adds no escaping, so it suits only text without quotes or backslashes, which holds for every
// value this file passes.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string institution(const std::string& id, const std::string& name = "Bank") {
  return R"({"id":)" + quoted(id) + R"(,"name":)" + quoted(name) +
         R"(,"institution_type":"bank","sort_order":1,"is_visible":true})";
}

std::string category(const std::string& id, const std::string& institution_id) {
  return R"({"id":)" + quoted(id) + R"(,"institution_id":)" + quoted(institution_id) +
         R"(,"name":"Category","sort_order":2})";
}

// The document's derived values (quantity 1, price 2, value 3, cost 4) are
// what the recalculation replaces.
std::string asset(const std::string& id, const std::string& category_id, const std::string& status = "active") {
  return R"({"id":)" + quoted(id) + R"(,"category_id":)" + quoted(category_id) +
         R"(,"name":"Asset","currency":"USD","current_quantity":1,"current_unit_price":2,)"
         R"("current_market_value":3,"adjusted_cost_basis":4,"status":)" +
         quoted(status) + R"(,"nature":"asset","liquidity":"high","risk":"medium","tags":["a","b"]})";
}

// Never reset, so every snapshot built in the process gets a distinct id, including across
// separate calls to portfolio().
int snapshot_counter = 0;

std::string snapshot(const std::string& asset_id, const std::string& day, const std::string& quantity,
                     const std::string& price) {
  char id[37];
  // Twelve zero-padded digits complete the 36-character UUID form, and the 37th byte holds the
  // terminating NUL that snprintf writes.
  std::snprintf(id, sizeof id, "aaaaaaaa-0000-4000-8000-%012d", ++snapshot_counter);
  // Quantity and price go into the document as JSON strings, not numbers.
  return R"({"id":)" + quoted(id) + R"(,"asset_id":)" + quoted(asset_id) + R"(,"snapshot_date":)" + quoted(day) +
         R"(,"quantity":)" + quoted(quantity) + R"(,"unit_price":)" + quoted(price) +
         R"(,"amount":"0","currency":"USD","exchange_rate":"1","note":"n","created_at":"x","updated_at":"y"})";
}

// The default created_at has a +08:00 offset, which the first import test expects to find
// converted to UTC.
std::string life_event(const std::string& id, const std::string& created_at = "2024-05-01T08:30:00+08:00") {
  return R"({"id":)" + quoted(id) + R"(,"event_date":"2024-05-01","title":"Moved","created_at":)" +
         quoted(created_at) + R"(,"updated_at":"2024-05-02T00:00:00.5Z"})";
}

// Each vector holds already-built JSON objects, and json() joins them into a full backup document.
struct Document {
  std::optional<std::string> base_currency;
  std::vector<std::string> institutions, categories, assets, snapshots, life_events;

  std::string json() const {
    const auto list = [](const std::vector<std::string>& items) {
      std::string out = "[";
      for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
      return out + "]";
    };
    // Version and timestamp are fixed. base_currency is left out entirely when unset, and the
    // import then stores the metadata value as NULL.
    std::string out = R"({"version":"1.0","timestamp":"2024-06-01T00:00:00Z",)";
    if (base_currency) out += R"("base_currency":)" + quoted(*base_currency) + ",";
    out += R"("institutions":)" + list(institutions) + R"(,"categories":)" + list(categories) +
           R"(,"assets":)" + list(assets) + R"(,"snapshots":)" + list(snapshots) +
           R"(,"life_events":)" + list(life_events) + "}";
    return out;
  }
};

// Two institutions, three assets: one traded, one without snapshots, one
// hidden and sold out.
Document portfolio() {
  Document doc;
  doc.base_currency = "USD";
  doc.institutions = {institution(kBank), institution(kBroker, "Broker")};
  doc.categories = {category(kCash, kBank), category(kStocks, kBroker)};
  doc.assets = {asset(kFund, kStocks), asset(kSavings, kCash), asset(kHidden, kStocks, "hidden")};
  // Fund trace: buying 10 at 100 costs 1000 and buying 5 more at 120 costs 600, so 15 units cost
  // 1600. Selling 10 at 150 brings 1500 and removes 10/15 of the cost. That leaves 1600 × 5/15 ≈
  // 533.33 as basis and 1500 − 1066.67 ≈ 433.33 realized, with a market value of 5 × 150 = 750.
  doc.snapshots = {snapshot(kFund, "2024-01-01", "10", "100"), snapshot(kFund, "2024-02-01", "15", "120"),
                   snapshot(kFund, "2024-03-01", "5", "150"), snapshot(kHidden, "2024-01-01", "3", "1"),
                   snapshot(kHidden, "2024-02-01", "0", "1")};
  doc.life_events = {life_event("77777777-7777-4777-8777-777777777777")};
  return doc;
}

// --- database helpers -------------------------------------------------------

using Dump = std::map<std::string, std::vector<std::string>>;

// Every row of every table, as text, rows sorted. With `skip_db_times` the
// times the database sets itself are left out.
Dump dump(const std::string& path, bool skip_db_times = false) {
  // EXPECT is used rather than ASSERT because gtest's fatal assertions work only in functions
  // returning void. A failed open then returns an empty dump, which makes the caller's comparison
  // fail.
  auto connection = infra::db::Connection::open(path);
  EXPECT_TRUE(connection.has_value());
  if (!connection) return {};
  std::vector<std::string> tables;
  // The callbacks are captureless lambdas, so they convert to the C function pointer sqlite3_exec
  // takes, and their state travels through its void* argument. Internal sqlite_ tables are left
  // out.
  sqlite3_exec(
      connection->handle(), "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'",
      [](void* out, int, char** values, char**) {
        static_cast<std::vector<std::string>*>(out)->emplace_back(values[0]);
        return 0;
      },
      &tables, nullptr);
  // State handed to the row callback: where its rows go and whether this table's database-set
  // times are dropped.
  struct Context {
    std::vector<std::string>* rows;
    bool skip_db_times;
    bool timed_table;
  };
  Dump out;
  for (const std::string& table : tables) {
    auto& rows = out[table];
    // life_events also has created_at and updated_at, but those come from the document, so they
    // are always kept.
    Context context{&rows, skip_db_times, table == "assets" || table == "asset_snapshots" || table == "migrations"};
    const std::string sql = "SELECT * FROM " + table;
    sqlite3_exec(
        connection->handle(), sql.c_str(),
        [](void* raw, int count, char** values, char** names) {
          auto* ctx = static_cast<Context*>(raw);
          std::string row;
          for (int i = 0; i < count; ++i) {
            const std::string name = names[i];
            const bool db_time = name == "created_at" || name == "updated_at" || name == "applied_at";
            if (ctx->skip_db_times && ctx->timed_table && db_time) continue;
            // A null column prints as NULL, so it stays distinct from empty text.
            row += name + "=" + (values[i] ? values[i] : "NULL") + "|";
          }
          ctx->rows->push_back(row);
          // A nonzero return would make sqlite3_exec stop early.
          return 0;
        },
        &context, nullptr);
    // Sorting makes the dump independent of the order in which SQLite returns rows.
    std::sort(rows.begin(), rows.end());
  }
  return out;
}

void run_sql(const std::string& path, const std::string& sql) {
  auto connection = infra::db::Connection::open(path);
  ASSERT_TRUE(connection.has_value());
  char* message = nullptr;
  // If the statement fails, the failure prints SQLite's error text.
  ASSERT_EQ(sqlite3_exec(connection->handle(), sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << message;
}

class DataServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and test name keep different processes and tests from sharing a directory.
    // remove_all clears whatever an earlier run with the same name left behind.
    dir_ = fs::temp_directory_path() /
           ("pacelot_data_service_" + std::to_string(::getpid()) + "_" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "portfolio.db").string();
    auto connection = infra::db::Connection::open(path_);
    ASSERT_TRUE(connection.has_value());
    // Migrations create the schema, so every test starts from a migrated database.
    ASSERT_TRUE(infra::db::run_migrations(*connection).has_value());
  }
  void TearDown() override { fs::remove_all(dir_); }

  core::Result<void> import(const Document& doc) { return DataService(path_).import_all_data(doc.json()); }

  // Reads through the repository on its own connection, so it sees what the import committed. It
  // returns nullopt both when the lookup fails, after recording a failure, and when no asset has
  // that id.
  std::optional<domain::asset::Asset> read_asset(const char* id) {
    auto connection = infra::db::Connection::open(path_);
    EXPECT_TRUE(connection.has_value());
    infra::repo::asset_repo::SqliteAssetRepository repo(*connection);
    auto found = repo.get_asset(core::Uuid::parse(id).value());
    EXPECT_TRUE(found.has_value());
    return found ? *found : std::nullopt;
  }

  fs::path dir_;
  std::string path_;
};

TEST_F(DataServiceTest, ImportsAndRecalculatesEveryAsset) {
  const auto done = import(portfolio());
  ASSERT_TRUE(done.has_value()) << done.error().debug();

  const auto fund = read_asset(kFund);
  ASSERT_TRUE(fund.has_value());
  EXPECT_DOUBLE_EQ(fund->current_quantity, 5.0);
  EXPECT_DOUBLE_EQ(fund->current_market_value, 750.0);
  EXPECT_DOUBLE_EQ(fund->adjusted_cost_basis, 1600.0 * 5.0 / 15.0);
  EXPECT_DOUBLE_EQ(fund->realized_pnl, 1500.0 - (10.0 / 15.0) * 1600.0);
  EXPECT_EQ(fund->last_snapshot_time, std::optional<std::string>("2024-02-01"));
  EXPECT_EQ(fund->latest_snapshot_time, std::optional<std::string>("2024-03-01"));
  EXPECT_EQ(fund->status, AssetStatus::Active);
  EXPECT_EQ(fund->tags, (std::vector<std::string>{"a", "b"}));

  const auto savings = read_asset(kSavings);  // no snapshots: flat and archived
  ASSERT_TRUE(savings.has_value());
  EXPECT_EQ(savings->current_quantity, 0.0);
  EXPECT_EQ(savings->current_unit_price, 0.0);
  EXPECT_EQ(savings->adjusted_cost_basis, 0.0);
  EXPECT_EQ(savings->status, AssetStatus::Archived);

  const auto hidden = read_asset(kHidden);  // sold out but hidden: stays hidden
  ASSERT_TRUE(hidden.has_value());
  EXPECT_EQ(hidden->status, AssetStatus::Hidden);

  const Dump rows = dump(path_);
  EXPECT_EQ(rows.at("institutions").size(), 2u);
  EXPECT_EQ(rows.at("asset_categories").size(), 2u);
  EXPECT_EQ(rows.at("asset_snapshots").size(), 5u);
  // The base currency is the only metadata row.
  EXPECT_EQ(rows.at("app_metadata"), std::vector<std::string>{"key=base_currency|value=USD|"});
  ASSERT_EQ(rows.at("life_events").size(), 1u);
  // 08:30 at +08:00 is 00:30 UTC, stored with a +00:00 offset.
  EXPECT_NE(rows.at("life_events")[0].find("created_at=2024-05-01T00:30:00+00:00|"), std::string::npos)
      << rows.at("life_events")[0];
}

// Instants of any four-digit year are stored in UTC, not refused because a
// count of nanoseconds could not hold them.
TEST_F(DataServiceTest, LifeEventInstantsOfEveryYearAreStoredInUtc) {
  Document doc;
  doc.life_events = {life_event("77777777-7777-4777-8777-777777777771", "0000-01-01T00:00:00Z"),
                     life_event("77777777-7777-4777-8777-777777777772", "1600-02-29T12:00:00.5+01:00"),
                     life_event("77777777-7777-4777-8777-777777777773", "9999-12-31T23:59:59.999999999Z")};
  const auto done = import(doc);
  ASSERT_TRUE(done.has_value()) << done.error().debug();
  const std::vector<std::string> stored = dump(path_).at("life_events");
  ASSERT_EQ(stored.size(), 3u);
  // .5 is stored as .500 and all nine fraction digits are kept, while a whole second gets no
  // fraction. The +01:00 offset moves 12:00 back to 11:00.
  const char* expected[] = {"created_at=0000-01-01T00:00:00+00:00|", "created_at=1600-02-29T11:00:00.500+00:00|",
                            "created_at=9999-12-31T23:59:59.999999999+00:00|"};
  for (std::size_t i = 0; i < stored.size(); ++i) {
    EXPECT_NE(stored[i].find(expected[i]), std::string::npos) << stored[i];
  }
}

TEST_F(DataServiceTest, EmptyDocumentEmptiesThePortfolioAndClearsTheBaseCurrency) {
  ASSERT_TRUE(import(portfolio()).has_value());
  const auto done = import(Document{});
  ASSERT_TRUE(done.has_value()) << done.error().debug();
  const Dump rows = dump(path_);
  for (const char* table :
       {"institutions", "asset_categories", "assets", "asset_snapshots", "snapshots", "snapshot_records", "life_events"}) {
    EXPECT_TRUE(rows.at(table).empty()) << table;
  }
  // The document has no base_currency, so the row stays but its value becomes NULL.
  EXPECT_EQ(rows.at("app_metadata"), std::vector<std::string>{"key=base_currency|value=NULL|"});
}

TEST_F(DataServiceTest, BaseCurrencyIsWrittenWhetherOrNotItsRowExisted) {
  // With the row deleted, the first import must insert it. The second finds it and must still
  // leave one row.
  run_sql(path_, "DELETE FROM app_metadata");
  Document doc;
  doc.base_currency = "EUR";
  ASSERT_TRUE(import(doc).has_value());
  EXPECT_EQ(dump(path_).at("app_metadata"), std::vector<std::string>{"key=base_currency|value=EUR|"});
  doc.base_currency = "JPY";
  ASSERT_TRUE(import(doc).has_value());
  EXPECT_EQ(dump(path_).at("app_metadata"), std::vector<std::string>{"key=base_currency|value=JPY|"});
}

TEST_F(DataServiceTest, ImportingTwiceGivesTheSamePortfolio) {
  const Document doc = portfolio();
  ASSERT_TRUE(import(doc).has_value());
  // Database-set times differ between the two imports, so they are left out. Everything else must
  // match, snapshot ids included, since the same document is reused.
  const Dump first = dump(path_, /*skip_db_times=*/true);
  ASSERT_TRUE(import(doc).has_value());
  EXPECT_EQ(dump(path_, /*skip_db_times=*/true), first);
}

TEST_F(DataServiceTest, SecondSnapshotOnTheSameDateUpdatesTheFirst) {
  Document doc = portfolio();
  // The two snapshots have different ids but the same asset and date, so the second replaces the
  // first instead of adding a row.
  doc.snapshots = {snapshot(kFund, "2024-01-01", "10", "100"), snapshot(kFund, "2024-01-01", "12", "100")};
  ASSERT_TRUE(import(doc).has_value());
  EXPECT_EQ(dump(path_).at("asset_snapshots").size(), 1u);
  EXPECT_DOUBLE_EQ(read_asset(kFund)->current_quantity, 12.0);
}

// Each faulty document first writes records that would change the portfolio,
// then fails; the database must keep the portfolio it had, row for row.
TEST_F(DataServiceTest, AFailedImportChangesNothing) {
  struct Case {
    const char* name;
    Document doc;
    std::string message;
    std::vector<std::string> causes;
  };
  // base differs from portfolio() in base currency, bank name and life event, so any write that
  // was not rolled back would show in the dump.
  auto base = [] {
    Document doc;
    doc.base_currency = "GBP";
    doc.institutions = {institution(kBank, "Other bank")};
    doc.categories = {category(kCash, kBank)};
    doc.assets = {asset(kSavings, kCash)};
    doc.life_events = {life_event("88888888-8888-4888-8888-888888888888")};
    return doc;
  };
  std::vector<Case> cases;
  {
    Document doc = base();
    doc.categories.push_back(category(kStocks, kMissing));
    cases.push_back({"category of a missing institution", doc, "Failed to create category",
                     {"FOREIGN KEY constraint failed"}});
  }
  {
    Document doc = base();
    // The first snapshot is valid. This failure comes back as the bare foreign key message with no
    // causes, unlike the category case.
    doc.snapshots = {snapshot(kSavings, "2024-01-01", "1", "1"), snapshot(kFund, "2024-01-01", "1", "1")};
    cases.push_back({"snapshot of a missing asset", doc, "FOREIGN KEY constraint failed", {}});
  }
  {
    Document doc = base();
    doc.institutions.push_back(institution(kBank, "Twin"));
    cases.push_back({"duplicate institution id", doc, "Failed to create institution",
                     {"UNIQUE constraint failed: institutions.id"}});
  }
  {
    Document doc = base();
    doc.categories.push_back(category(kCash, kBank));
    cases.push_back({"duplicate category id", doc, "Failed to create category",
                     {"UNIQUE constraint failed: asset_categories.id"}});
  }
  {
    Document doc = base();
    doc.assets.push_back(asset(kSavings, kCash));
    cases.push_back(
        {"duplicate asset id", doc, "Failed to create asset", {"UNIQUE constraint failed: assets.id"}});
  }

  // Importing the portfolio first gives every case existing rows that a failed import must leave
  // in place.
  ASSERT_TRUE(import(portfolio()).has_value());
  const Dump before = dump(path_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto done = import(c.doc);
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().message(), c.message);
    EXPECT_EQ(done.error().causes(), c.causes);
    // The full dump, times included, must match, so rows cleared before the failure must come back
    // unchanged.
    EXPECT_EQ(dump(path_), before);
  }
}

TEST_F(DataServiceTest, FailedLifeEventSaveCarriesTheDebugTextAndRollsBack) {
  ASSERT_TRUE(import(portfolio()).has_value());
  // The trigger aborts every life event insert, so importing the portfolio, which always has a
  // life event, fails.
  run_sql(path_, "CREATE TRIGGER refuse BEFORE INSERT ON life_events BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const Dump before = dump(path_);
  const auto done = import(portfolio());
  ASSERT_FALSE(done.has_value());
  // The message is the debug text of the engine error, with the trigger's extended result code,
  // rather than a wrapped message with causes.
  EXPECT_EQ(done.error().message(), core::DbError::engine(SQLITE_CONSTRAINT_TRIGGER, "refused").debug());
  EXPECT_TRUE(done.error().causes().empty());
  EXPECT_EQ(dump(path_), before);
}

TEST_F(DataServiceTest, AnAssetWhoseRecalculationFailsKeepsTheDocumentValues) {
  // A stored quantity that does not read back makes the snapshot list of
  // that one asset unreadable.
  run_sql(path_, std::string("CREATE TRIGGER spoil AFTER INSERT ON asset_snapshots WHEN NEW.asset_id = '") + kHidden +
                     "' BEGIN UPDATE asset_snapshots SET quantity = 'lots' WHERE id = NEW.id; END");
  const auto done = import(portfolio());
  ASSERT_TRUE(done.has_value()) << done.error().debug();
  const auto spoiled = read_asset(kHidden);
  ASSERT_TRUE(spoiled.has_value());
  // The document values 1, 3 and 4 stay, and no latest snapshot time is set, since that asset's
  // recalculation did not take place.
  EXPECT_EQ(spoiled->current_quantity, 1.0);
  EXPECT_EQ(spoiled->current_market_value, 3.0);
  EXPECT_EQ(spoiled->adjusted_cost_basis, 4.0);
  EXPECT_FALSE(spoiled->latest_snapshot_time.has_value());
  EXPECT_DOUBLE_EQ(read_asset(kFund)->current_quantity, 5.0);  // the others are recalculated
}

TEST_F(DataServiceTest, FileWithoutTheSchemaFailsAtTheFirstClearAndStaysEmpty) {
  const std::string bare = (dir_ / "bare.db").string();
  // No migrations were run, so the first statement against a table fails, and the message shows
  // that life_events is the first table cleared.
  const auto done = DataService(bare).import_all_data(portfolio().json());
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error().message(), "no such table: life_events");
  EXPECT_TRUE(done.error().causes().empty());
  // Opening the path creates the file, but the failed import leaves it without any table.
  ASSERT_TRUE(fs::exists(bare));
  EXPECT_TRUE(dump(bare).empty());
}

TEST_F(DataServiceTest, TextThatIsNoBackupDocumentTouchesNoFile) {
  struct Case {
    std::string text;
    std::string message;
  };
  // Each text fails while being read as a document, before any database is opened, so the path
  // never comes into being. The third text lacks only the snapshots field, which is reported at
  // its closing brace, column 94.
  const Case cases[] = {
      {"x", "expected value at line 1 column 1"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"version":"1","timestamp":"t","institutions":[],"categories":[],"assets":[],"life_events":[]})",
       "missing field `snapshots` at line 1 column 94"},
  };
  const std::string never = (dir_ / "never.db").string();
  for (const Case& c : cases) {
    const auto done = DataService(never).import_all_data(c.text);
    ASSERT_FALSE(done.has_value()) << c.text;
    EXPECT_EQ(done.error().message(), c.message) << c.text;
    EXPECT_TRUE(done.error().causes().empty());
    EXPECT_FALSE(fs::exists(never)) << c.text;
  }
}

TEST_F(DataServiceTest, ConnectKeepsThePathAndReportsAnUnopenablePath) {
  EXPECT_EQ(DataService(path_).db_path(), path_);
  EXPECT_TRUE(DataService(path_).connect().has_value());
  // The length is given explicitly so the string keeps its embedded NUL, and such a path cannot be
  // opened.
  const auto refused = DataService(std::string("bad\0name.db", 11)).connect();
  ASSERT_FALSE(refused.has_value());
  EXPECT_FALSE(refused.error().message().empty());
  const auto missing_dir = DataService((dir_ / "no" / "such" / "dir.db").string()).connect();
  ASSERT_FALSE(missing_dir.has_value());
  // SQLite's own message for a file in a missing directory is passed through.
  EXPECT_EQ(missing_dir.error().message(), "unable to open database file");
}

}  // namespace
}  // namespace mervok_lib::service::data_service
