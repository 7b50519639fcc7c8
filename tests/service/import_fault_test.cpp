// An import either replaces the whole portfolio or leaves the file exactly as
// it was: killed half way, out of file space, locked out by another
// connection, refused at COMMIT by a reader, stopped by a constraint late
// in a large document, or by an engine error during the recalculation that
// ends the transaction itself.
//
// The file-space and kill cases run the import in a forked child, so that the
// resource limit and the kill touch nothing of the test process itself.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "infra/db/connection.h"
#include "infra/db/schema.h"
#include "service/data_service.h"

namespace mervok_lib::service::data_service {
namespace {

namespace fs = std::filesystem;
using infra::db::Connection;

// --- documents --------------------------------------------------------------

// `number` in decimal, zero-padded on the left to `width` digits.
std::string padded(std::size_t number, std::size_t width) {
  std::string digits = std::to_string(number);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

// A UUID whose first two digits name the record kind and the document
// generation, so rows of two documents never share an id by accident.
std::string record_id(char kind, char generation, std::size_t serial) {
  return std::string{kind, generation} + "000000-0000-4000-8000-" + padded(serial, 12);
}

constexpr char kInstitution = '1';
constexpr char kCategory = '2';
constexpr char kAsset = '3';
constexpr char kSnapshot = '4';
constexpr char kLifeEvent = '5';
constexpr char kNobody = 'f';  // a generation no document uses

std::string day_text(std::size_t day) {
  using namespace std::chrono;
  const year_month_day date{sys_days{2020y / January / 1} + days{static_cast<int>(day)}};
  return padded(static_cast<std::size_t>(static_cast<int>(date.year())), 4) + "-" +
         padded(static_cast<unsigned>(date.month()), 2) + "-" + padded(static_cast<unsigned>(date.day()), 2);
}

struct Shape {
  std::size_t institutions = 3;
  std::size_t categories = 6;
  std::size_t assets = 12;
  std::size_t snapshots = 120;  // dealt round the assets, one new day per round
  std::size_t life_events = 2;
};

// One invalid record appended after every valid record of its list.
enum class Fault { None, DuplicateInstitution, OrphanCategory, DuplicateAsset, DuplicateSnapshotId, OrphanSnapshot };

void append_institution(std::string& out, const std::string& id, char generation, std::size_t n) {
  out += R"({"id":")" + id + R"(","name":"Institution )" + generation + std::to_string(n) +
         R"(","institution_type":"bank","sort_order":)" + std::to_string(n) + R"(,"is_visible":true},)";
}

void append_category(std::string& out, const std::string& id, const std::string& institution_id, std::size_t n) {
  out += R"({"id":")" + id + R"(","institution_id":")" + institution_id + R"(","name":"Category","sort_order":)" +
         std::to_string(n) + "},";
}

void append_asset(std::string& out, const std::string& id, const std::string& category_id, char generation,
                  std::size_t n) {
  out += R"({"id":")" + id + R"(","category_id":")" + category_id + R"(","name":"Asset )" + generation +
         std::to_string(n) +
         R"(","currency":"USD","current_quantity":1,"current_unit_price":2,"current_market_value":2,)"
         R"("status":"active","nature":"asset","liquidity":"high","risk":"medium","tags":["t"]},)";
}

void append_snapshot(std::string& out, const std::string& id, const std::string& asset_id, std::size_t day,
                     std::size_t n) {
  out += R"({"id":")" + id + R"(","asset_id":")" + asset_id + R"(","snapshot_date":")" + day_text(day) +
         R"(","quantity":")" + std::to_string(1 + n % 17) + R"(","unit_price":")" + std::to_string(10 + n % 5) +
         R"(.25","amount":"1","currency":"USD","exchange_rate":"1","note":"note )" + std::to_string(n) +
         R"(","created_at":"x","updated_at":"y"},)";
}

void close_list(std::string& out, const char* next) {
  if (out.back() == ',') out.pop_back();
  out += next;
}

std::string document(char generation, const Shape& shape, Fault fault = Fault::None) {
  std::string out = R"({"version":"1","timestamp":"t","base_currency":"USD)";
  out += generation;
  out += R"(","institutions":[)";
  for (std::size_t i = 0; i < shape.institutions; ++i) {
    append_institution(out, record_id(kInstitution, generation, i), generation, i);
  }
  if (fault == Fault::DuplicateInstitution) {
    append_institution(out, record_id(kInstitution, generation, 0), generation, 0);
  }
  close_list(out, R"(],"categories":[)");
  for (std::size_t i = 0; i < shape.categories; ++i) {
    append_category(out, record_id(kCategory, generation, i),
                    record_id(kInstitution, generation, i % shape.institutions), i);
  }
  if (fault == Fault::OrphanCategory) {
    append_category(out, record_id(kCategory, generation, shape.categories), record_id(kInstitution, kNobody, 0), 0);
  }
  close_list(out, R"(],"assets":[)");
  for (std::size_t i = 0; i < shape.assets; ++i) {
    append_asset(out, record_id(kAsset, generation, i), record_id(kCategory, generation, i % shape.categories),
                 generation, i);
  }
  if (fault == Fault::DuplicateAsset) {
    append_asset(out, record_id(kAsset, generation, 0), record_id(kCategory, generation, 0), generation, 0);
  }
  close_list(out, R"(],"snapshots":[)");
  for (std::size_t i = 0; i < shape.snapshots; ++i) {
    append_snapshot(out, record_id(kSnapshot, generation, i), record_id(kAsset, generation, i % shape.assets),
                    i / shape.assets, i);
  }
  const std::size_t past_last_day = shape.snapshots / shape.assets + 1;
  if (fault == Fault::DuplicateSnapshotId) {  // a new asset and day, an old id
    append_snapshot(out, record_id(kSnapshot, generation, 0), record_id(kAsset, generation, 0), past_last_day, 0);
  }
  if (fault == Fault::OrphanSnapshot) {
    append_snapshot(out, record_id(kSnapshot, generation, shape.snapshots), record_id(kAsset, kNobody, 0),
                    past_last_day, 0);
  }
  close_list(out, R"(],"life_events":[)");
  for (std::size_t i = 0; i < shape.life_events; ++i) {
    out += R"({"id":")" + record_id(kLifeEvent, generation, i) +
           R"(","event_date":"2024-05-01","title":"Event","created_at":"2024-05-01T08:30:00Z",)"
           R"("updated_at":"2024-05-01T08:30:00Z"},)";
  }
  close_list(out, "]}");
  return out;
}

// Large enough that the writes outgrow SQLite's default page cache (about
// 2 MB), so pages reach the database file long before COMMIT.
constexpr Shape kLarge{.institutions = 200, .categories = 800, .assets = 800, .snapshots = 8000, .life_events = 50};

// --- inspecting the file ------------------------------------------------------

using Dump = std::map<std::string, std::vector<std::string>>;

// Every row of every table, and the schema itself, as text; rows sorted.
Dump dump(const std::string& path) {
  auto connection = Connection::open(path);
  EXPECT_TRUE(connection.has_value());
  if (!connection) return {};
  std::vector<std::string> tables;
  sqlite3_exec(
      connection->handle(), "SELECT name FROM sqlite_master WHERE type = 'table'",
      [](void* out, int, char** values, char**) {
        static_cast<std::vector<std::string>*>(out)->emplace_back(values[0]);
        return 0;
      },
      &tables, nullptr);
  Dump out;
  for (const std::string& table : tables) {
    auto& rows = out[table];
    const std::string sql = "SELECT * FROM \"" + table + "\"";
    char* message = nullptr;
    const int rc = sqlite3_exec(
        connection->handle(), sql.c_str(),
        [](void* raw, int count, char** values, char** names) {
          std::string row;
          for (int i = 0; i < count; ++i) row += std::string(names[i]) + "=" + (values[i] ? values[i] : "NULL") + "|";
          static_cast<std::vector<std::string>*>(raw)->push_back(std::move(row));
          return 0;
        },
        &rows, &message);
    EXPECT_EQ(rc, SQLITE_OK) << table << ": " << (message ? message : "");
    sqlite3_free(message);
    std::sort(rows.begin(), rows.end());
  }
  return out;
}

// "ok" for a sound file, else the first problems found; foreign-key
// violations are listed too, since the engine would not catch them later.
std::string integrity(const std::string& path) {
  auto connection = Connection::open(path);
  if (!connection) return "cannot open: " + connection.error().display();
  std::string report;
  const auto collect = [](void* out, int, char** values, char**) {
    *static_cast<std::string*>(out) += values[0] ? values[0] : "NULL";
    return 0;
  };
  sqlite3_exec(connection->handle(), "PRAGMA integrity_check", collect, &report, nullptr);
  std::string orphans;
  sqlite3_exec(connection->handle(), "PRAGMA foreign_key_check", collect, &orphans, nullptr);
  return orphans.empty() ? report : report + "; foreign keys: " + orphans;
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool has_hot_journal(const std::string& path) {
  std::error_code ignored;
  return fs::file_size(path + "-journal", ignored) > 0 && !ignored;
}

// --- watching the import's own connection ---------------------------------------

// The default file system while it lives, with one change: once armed, the
// next write to a main database file fails with SQLITE_IOERR_WRITE, as a
// broken disk would. Only main database files are wrapped; journals and
// every other entry point are the real file system's own.
class FailingWrites {
 public:
  FailingWrites() : real_(sqlite3_vfs_find(nullptr)) {
    vfs_ = *real_;
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
    vfs_.zName = "failing_writes";
    vfs_.pAppData = this;
    vfs_.xOpen = &FailingWrites::open;
    vfs_.pNext = nullptr;
    sqlite3_vfs_register(&vfs_, 1);
  }
  FailingWrites(const FailingWrites&) = delete;
  FailingWrites& operator=(const FailingWrites&) = delete;
  ~FailingWrites() {
    sqlite3_vfs_unregister(&vfs_);
    armed_ = false;
  }

  static void arm() { armed_ = true; }

 private:
  // The real file follows this header in the memory the engine hands out.
  struct File {
    sqlite3_file base;
    sqlite3_file* real;
  };

  static sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

  static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* out_flags) {
    sqlite3_vfs* real_vfs = static_cast<FailingWrites*>(vfs->pAppData)->real_;
    if ((flags & SQLITE_OPEN_MAIN_DB) == 0) return real_vfs->xOpen(real_vfs, name, file, flags, out_flags);
    auto* shim = reinterpret_cast<File*>(file);
    shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
    const int rc = real_vfs->xOpen(real_vfs, name, shim->real, flags, out_flags);
    shim->base.pMethods = shim->real->pMethods != nullptr ? &kMethods : nullptr;
    return rc;
  }

  static int write(sqlite3_file* file, const void* data, int size, sqlite3_int64 offset) {
    if (armed_) {
      armed_ = false;
      return SQLITE_IOERR_WRITE;
    }
    return real(file)->pMethods->xWrite(real(file), data, size, offset);
  }

  // Version 1: no shared memory and no memory mapping to pass on.
  static constexpr sqlite3_io_methods kMethods = {
      1,
      [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); },
      [](sqlite3_file* f, void* out, int size, sqlite3_int64 offset) {
        return real(f)->pMethods->xRead(real(f), out, size, offset);
      },
      &FailingWrites::write,
      [](sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); },
      [](sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); },
      [](sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); },
      [](sqlite3_file* f, int lock) { return real(f)->pMethods->xLock(real(f), lock); },
      [](sqlite3_file* f, int lock) { return real(f)->pMethods->xUnlock(real(f), lock); },
      [](sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); },
      [](sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); },
      [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); },
      [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
  };

  static inline bool armed_ = false;
  sqlite3_vfs* real_;
  sqlite3_vfs vfs_{};
};

// Reaches into every connection opened while it is installed (the import's
// among them), through SQLite's auto-extension hook: it can shrink the page
// cache so that a transaction spills pages into the file early, log the
// transaction statements with the connection's state around each, stop
// the process at a chosen moment for the parent to kill, and interrupt or
// fail a write during the recalculation.
//
// Install it after opening the test's own connections: only connections
// opened later are watched. One spy at a time.
class ConnectionSpy {
 public:
  struct Options {
    int cache_pages = 0;             // 0 keeps SQLite's default cache
    std::size_t hold_at_insert = 0;  // 1-based snapshot insert to hold at; 0 for none
    bool hold_at_commit = false;
    int notify_fd = -1;  // a byte is written here when holding
    int hold_fd = -1;    // holding reads this until end of file
    std::size_t interrupt_at_update = 0;       // 1-based recalculation UPDATE to interrupt; 0 for none
    bool fail_write_in_recalculation = false;  // arms FailingWrites as the first one starts
  };

  explicit ConnectionSpy(Options options) : options_(options) {
    active_ = this;
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&ConnectionSpy::attach));
  }
  ConnectionSpy(const ConnectionSpy&) = delete;
  ConnectionSpy& operator=(const ConnectionSpy&) = delete;
  ~ConnectionSpy() {
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&ConnectionSpy::attach));
    active_ = nullptr;
  }

  // Each transaction statement the watched connections ran, failed ones
  // included, with the connection's state before and after it:
  // "COMMIT: open -> autocommit" is a COMMIT that ended the transaction,
  // by committing or because the engine had already rolled it back.
  const std::vector<std::string>& transaction_log() const { return log_; }
  // The most page-cache spills (pages written into the file before COMMIT)
  // one watched connection had made by the end of any of its statements.
  int spills() const { return spills_; }
  // The spills made by the time the first recalculation UPDATE started.
  int spills_at_first_update() const { return spills_at_first_update_; }

 private:
  static int attach(sqlite3* db, const char**, const sqlite3_api_routines*) {
    ConnectionSpy* spy = active_;
    if (spy == nullptr) return SQLITE_OK;
    if (spy->options_.cache_pages > 0) {
      const std::string pragma = "PRAGMA cache_size = " + std::to_string(spy->options_.cache_pages);
      sqlite3_exec(db, pragma.c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE, &ConnectionSpy::traced, spy);
    if (spy->options_.hold_at_insert > 0) sqlite3_update_hook(db, &ConnectionSpy::changed, spy);
    if (spy->options_.hold_at_commit) sqlite3_commit_hook(db, &ConnectionSpy::committing, spy);
    return SQLITE_OK;
  }

  // Runs as each statement starts and as it ends (failed ones included).
  static int traced(unsigned event, void* context, void* statement, void*) {
    auto* spy = static_cast<ConnectionSpy*>(context);
    auto* stmt = static_cast<sqlite3_stmt*>(statement);
    sqlite3* db = sqlite3_db_handle(stmt);
    const char* state = sqlite3_get_autocommit(db) ? "autocommit" : "open";
    int spilled = 0;
    int highest = 0;
    sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_SPILL, &spilled, &highest, 0);
    if (event == SQLITE_TRACE_STMT) {
      spy->state_before_ = state;
      // Only the recalculation updates the assets table.
      if (std::string_view(sqlite3_sql(stmt)).starts_with("UPDATE assets ")) {
        if (++spy->updates_ == 1) {
          spy->spills_at_first_update_ = spilled;
          if (spy->options_.fail_write_in_recalculation) FailingWrites::arm();
        }
        if (spy->updates_ == spy->options_.interrupt_at_update) sqlite3_interrupt(db);
      }
      return 0;
    }
    spy->spills_ = std::max(spy->spills_, spilled);
    const std::string_view sql = sqlite3_sql(stmt);
    if (sql.starts_with("BEGIN") || sql.starts_with("COMMIT") || sql.starts_with("ROLLBACK")) {
      spy->log_.push_back(std::string(sql) + ": " + spy->state_before_ + " -> " + state);
    }
    return 0;
  }

  static void changed(void* context, int operation, const char*, const char* table, sqlite3_int64) {
    auto* spy = static_cast<ConnectionSpy*>(context);
    if (operation == SQLITE_INSERT && std::string_view(table) == "asset_snapshots" &&
        ++spy->inserts_ == spy->options_.hold_at_insert) {
      spy->hold();
    }
  }

  static int committing(void* context) {
    static_cast<ConnectionSpy*>(context)->hold();
    return 0;
  }

  // Tells the parent where the import stands and waits to be killed; the
  // parent going away ends the wait.
  void hold() {
    const char byte = 'h';
    if (::write(options_.notify_fd, &byte, 1) != 1) ::_exit(90);
    char ignored;
    while (::read(options_.hold_fd, &ignored, 1) > 0) {
    }
    ::_exit(91);
  }

  static inline ConnectionSpy* active_ = nullptr;
  Options options_;
  std::vector<std::string> log_;
  const char* state_before_ = "";
  int spills_ = 0;
  int spills_at_first_update_ = 0;
  std::size_t inserts_ = 0;
  std::size_t updates_ = 0;
};

// --- child processes ------------------------------------------------------------

struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int ends[2];
    if (::pipe(ends) == 0) {
      read = ends[0];
      write = ends[1];
    }
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe() {
    close_read();
    close_write();
  }
  void close_read() {
    if (read >= 0) ::close(read);
    read = -1;
  }
  void close_write() {
    if (write >= 0) ::close(write);
    write = -1;
  }
};

// What the child sends until it closes its end or `enough` bytes came, or
// what arrived before `timeout` ran out.
std::string read_from(int fd, std::chrono::milliseconds timeout, std::size_t enough = SIZE_MAX) {
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (out.size() < enough) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return out;
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return out;
    char buffer[4096];
    const ssize_t got = ::read(fd, buffer, std::min(sizeof buffer, enough - out.size()));
    if (got <= 0) return out;
    out.append(buffer, static_cast<std::size_t>(got));
  }
  return out;
}

// Waits for the child; the raw wait status.
int reap(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// --- fixture --------------------------------------------------------------------

class ImportFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / ("pacelot_import_fault_" + std::to_string(::getpid()) + "_" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "portfolio.db").string();
    {
      auto connection = Connection::open(path_);
      ASSERT_TRUE(connection.has_value());
      ASSERT_TRUE(infra::db::run_migrations(*connection).has_value());
    }
    // The portfolio every failed import must leave in place.
    const auto seeded = import(document('a', Shape{}));
    ASSERT_TRUE(seeded.has_value()) << seeded.error().debug();
    before_ = dump(path_);
    ASSERT_EQ(before_.at("asset_snapshots").size(), Shape{}.snapshots);
  }
  void TearDown() override { fs::remove_all(dir_); }

  core::Result<void> import(std::string text) const { return DataService(path_).import_all_data(std::move(text)); }

  // The file holds the portfolio it had before the failed import, row for
  // row, and is sound.
  void expect_previous_portfolio() const {
    EXPECT_EQ(dump(path_), before_);
    EXPECT_EQ(integrity(path_), "ok");
  }

  // After a failure the file still takes a whole import.
  void expect_next_import_succeeds() const {
    const auto done = import(document('b', Shape{}));
    ASSERT_TRUE(done.has_value()) << done.error().debug();
    const Dump after = dump(path_);
    EXPECT_EQ(after.at("app_metadata"), std::vector<std::string>{"key=base_currency|value=USDb|"});
    EXPECT_EQ(after.at("asset_snapshots").size(), Shape{}.snapshots);
  }

  fs::path dir_;
  std::string path_;
  Dump before_;
};

// --- killed half way --------------------------------------------------------------

TEST_F(ImportFaultTest, AnImportKilledInItsTransactionLeavesThePreviousPortfolio) {
  struct Case {
    const char* name;
    ConnectionSpy::Options hold;
  };
  const Case cases[] = {
      {"killed among the snapshot writes", {.cache_pages = 16, .hold_at_insert = kLarge.snapshots / 2}},
      {"killed as COMMIT begins", {.cache_pages = 16, .hold_at_commit = true}},
  };
  const std::string large = document('b', kLarge);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string untouched = file_bytes(path_);
    Pipe notify;
    Pipe hold;
    ASSERT_GE(notify.read, 0);
    ASSERT_GE(hold.read, 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      notify.close_read();
      hold.close_write();
      ConnectionSpy::Options options = c.hold;
      options.notify_fd = notify.write;
      options.hold_fd = hold.read;
      ConnectionSpy spy(options);
      (void)DataService(path_).import_all_data(large);
      ::_exit(92);  // the import ran past the point where it should have been held
    }
    notify.close_write();
    hold.close_read();
    const std::string held = read_from(notify.read, std::chrono::seconds(60), 1);
    ASSERT_EQ(held, "h") << "the child never reached the point to kill it at";

    // The kill must hit a file the transaction has already overwritten, with
    // the journal that undoes it beside it.
    EXPECT_NE(file_bytes(path_), untouched);
    EXPECT_TRUE(has_hot_journal(path_));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    const int status = reap(child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    expect_previous_portfolio();  // the next reader rolls the journal back
    EXPECT_FALSE(has_hot_journal(path_));
  }
  expect_next_import_succeeds();
}

// --- out of file space ---------------------------------------------------------------

// Runs the import in a child whose files may not grow past `limit` bytes,
// with SIGXFSZ ignored so that the write fails instead of the process
// dying. The child reports the import's error (or "ok") and the spy's
// transaction log.
struct LimitedImport {
  std::string error;
  std::vector<std::string> transaction_log;
  int spills = 0;
  std::string engine_errors;  // the engine's own log of its write failures
};

// In the child only: SQLite takes a log callback only while shut down, and
// shutting down drops every auto-extension, so this comes before the spy.
std::string engine_errors;
void capture_engine_errors() {
  sqlite3_shutdown();
  sqlite3_config(
      SQLITE_CONFIG_LOG,
      +[](void*, int code, const char* message) {
        if ((code & 0xff) == SQLITE_IOERR || (code & 0xff) == SQLITE_FULL) {
          std::string line = std::to_string(code) + ": " + message + "; ";
          std::replace(line.begin(), line.end(), '\n', ' ');
          engine_errors += line;
        }
      },
      nullptr);
  sqlite3_initialize();
}

LimitedImport import_under_file_size_limit(const std::string& path, const std::string& text, rlim_t limit,
                                           int cache_pages) {
  Pipe report;
  if (report.read < 0) return {"no pipe", {}, 0, {}};
  const pid_t child = ::fork();
  if (child < 0) return {"no fork", {}, 0, {}};
  if (child == 0) {
    report.close_read();
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit bound{limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &bound) != 0) ::_exit(93);
    capture_engine_errors();
    std::string out;
    {
      ConnectionSpy spy({.cache_pages = cache_pages});
      const auto done = DataService(path).import_all_data(text);
      // The error's debug text may span lines: it goes last.
      out = engine_errors + '\n' + std::to_string(spy.spills()) + '\n' + std::to_string(spy.transaction_log().size()) +
            '\n';
      for (const std::string& step : spy.transaction_log()) out += step + '\n';
      out += done ? "ok" : done.error().debug();
    }
    std::string_view left = out;
    while (!left.empty()) {
      const ssize_t wrote = ::write(report.write, left.data(), left.size());
      if (wrote <= 0) ::_exit(94);
      left.remove_prefix(static_cast<std::size_t>(wrote));
    }
    ::_exit(0);
  }
  report.close_write();
  const std::string sent = read_from(report.read, std::chrono::seconds(120));
  const int status = reap(child);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return {"child ended with status " + std::to_string(status), {}, 0, {}};
  LimitedImport result;
  std::size_t start = 0;
  const auto next_line = [&] {
    const std::size_t end = std::min(sent.find('\n', start), sent.size());
    std::string line = sent.substr(start, end - start);
    start = std::min(end + 1, sent.size());
    return line;
  };
  result.engine_errors = next_line();
  result.spills = std::atoi(next_line().c_str());
  for (int steps = std::atoi(next_line().c_str()); steps > 0; --steps) result.transaction_log.push_back(next_line());
  result.error = sent.substr(start);
  return result;
}

// The child's files may grow 64 KiB past the database's size: room for the
// journal of every page the file holds, not for the new document. Past the
// limit write() fails with EFBIG, which the engine reports as
// SQLITE_IOERR_WRITE ("disk I/O error"), not SQLITE_FULL (ENOSPC only), and
// after which it has already rolled the transaction back itself: the import
// must then not roll back again.
TEST_F(ImportFaultTest, AnImportThatRunsOutOfFileSpaceLeavesThePreviousPortfolio) {
  struct Case {
    const char* name;
    Shape shape;
    int cache_pages;
    std::string error;
    std::vector<std::string> transaction_log;
  };
  const Shape fits_cache{.institutions = 20, .categories = 40, .assets = 100, .snapshots = 2000};
  const Case cases[] = {
      // Every change fits the page cache: the first write to the file is
      // COMMIT's.
      {"full at COMMIT",
       fits_cache,
       0,
       "disk I/O error",
       {"BEGIN DEFERRED: autocommit -> open", "COMMIT: open -> autocommit"}},
      // The default cache spills among the snapshots, a tiny one already
      // among the categories.
      {"full while writing snapshots", kLarge, 0, "disk I/O error", {"BEGIN DEFERRED: autocommit -> open"}},
      {"full while writing categories",
       kLarge,
       16,
       "Failed to create category\n\nCaused by:\n    disk I/O error",
       {"BEGIN DEFERRED: autocommit -> open"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto limit = static_cast<rlim_t>(fs::file_size(path_) + 64 * 1024);
    const LimitedImport run = import_under_file_size_limit(path_, document('b', c.shape), limit, c.cache_pages);
    EXPECT_EQ(run.error, c.error);
    EXPECT_EQ(run.transaction_log, c.transaction_log);
    if (c.error != run.error) ADD_FAILURE() << "engine log: " << run.engine_errors;
    expect_previous_portfolio();
  }
  expect_next_import_succeeds();
}

// --- locked out ----------------------------------------------------------------------

// Time the import took, and its result.
struct TimedImport {
  core::Result<void> result;
  std::chrono::milliseconds took;
};

TimedImport timed_import(const std::string& path, std::string text) {
  const auto start = std::chrono::steady_clock::now();
  auto result = DataService(path).import_all_data(std::move(text));
  return {std::move(result),
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)};
}

// Both waits are the connection's 5000 ms busy timeout.
constexpr std::chrono::milliseconds kBusyWait{4900};

TEST_F(ImportFaultTest, AWriteLockHeldElsewhereStopsTheImportAtItsFirstWrite) {
  auto holder = Connection::open(path_);
  ASSERT_TRUE(holder.has_value());
  ASSERT_TRUE(holder->execute("BEGIN IMMEDIATE").has_value());

  ConnectionSpy spy({});
  const TimedImport run = timed_import(path_, document('b', Shape{}));
  ASSERT_FALSE(run.result.has_value());
  EXPECT_EQ(run.result.error().debug(), "database is locked");
  EXPECT_GE(run.took, kBusyWait);
  EXPECT_EQ(spy.transaction_log(),
            (std::vector<std::string>{"BEGIN DEFERRED: autocommit -> open", "ROLLBACK: open -> autocommit"}));

  ASSERT_TRUE(holder->execute("ROLLBACK").has_value());
  expect_previous_portfolio();
}

// A reader that has read a row keeps its shared lock until its transaction
// ends; in rollback-journal mode COMMIT needs the file to itself, waits out
// the busy timeout and fails, leaving the transaction open for the import to
// roll back. The reader and the import share this thread: the import's wait
// is the only thing that happens while the reader holds.
TEST_F(ImportFaultTest, AReaderHoldingTheFileAcrossCommitMakesTheImportRollBack) {
  auto reader = Connection::open(path_);
  ASSERT_TRUE(reader.has_value());
  {
    auto mode = reader->prepare("PRAGMA journal_mode");
    ASSERT_TRUE(mode.has_value());
    ASSERT_EQ(mode->step(), true);
    EXPECT_EQ(mode->text(0).value(), "delete");
  }
  ASSERT_TRUE(reader->execute("BEGIN").has_value());
  auto rows = reader->prepare("SELECT name FROM institutions ORDER BY sort_order");
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->step(), true);
  EXPECT_EQ(rows->text(0).value(), "Institution a0");

  const TimedImport run = [&] {
    ConnectionSpy spy({});
    TimedImport timed = timed_import(path_, document('b', Shape{}));
    EXPECT_EQ(spy.transaction_log(),
              (std::vector<std::string>{"BEGIN DEFERRED: autocommit -> open", "COMMIT: open -> open",
                                        "ROLLBACK: open -> autocommit"}));
    return timed;
  }();
  ASSERT_FALSE(run.result.has_value());
  EXPECT_EQ(run.result.error().debug(), "database is locked");
  EXPECT_GE(run.took, kBusyWait);

  // The import let go of the file: the reader goes on, and a new reader
  // (the dump) gets in while the first still holds.
  ASSERT_EQ(rows->step(), true);
  EXPECT_EQ(rows->text(0).value(), "Institution a1");
  expect_previous_portfolio();
  rows = reader->prepare("SELECT 1");  // finalises the open read
  ASSERT_TRUE(rows.has_value());
  ASSERT_TRUE(reader->execute("COMMIT").has_value());

  expect_next_import_succeeds();
}

// --- refused by a constraint late in a large document ------------------------------

TEST_F(ImportFaultTest, AConstraintFailureAfterManyRecordsLeavesThePreviousPortfolio) {
  struct Case {
    Fault fault;
    std::string error;
  };
  const Case cases[] = {
      {Fault::DuplicateInstitution,
       "Failed to create institution\n\nCaused by:\n    UNIQUE constraint failed: institutions.id"},
      {Fault::OrphanCategory, "Failed to create category\n\nCaused by:\n    FOREIGN KEY constraint failed"},
      {Fault::DuplicateAsset, "Failed to create asset\n\nCaused by:\n    UNIQUE constraint failed: assets.id"},
      {Fault::DuplicateSnapshotId, "UNIQUE constraint failed: asset_snapshots.id"},
      {Fault::OrphanSnapshot, "FOREIGN KEY constraint failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    // A small cache puts the pages written so far into the file, so the
    // rollback has to restore it from the journal, not just drop the cache.
    ConnectionSpy spy({.cache_pages = 16});
    const auto done = import(document('b', kLarge, c.fault));
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().debug(), c.error);
    EXPECT_GT(spy.spills(), 0);
    EXPECT_EQ(spy.transaction_log(),
              (std::vector<std::string>{"BEGIN DEFERRED: autocommit -> open", "ROLLBACK: open -> autocommit"}));
    expect_previous_portfolio();
  }
  // The same document without its fault goes in whole.
  const auto done = import(document('b', kLarge));
  ASSERT_TRUE(done.has_value()) << done.error().debug();
  EXPECT_EQ(dump(path_).at("asset_snapshots").size(), kLarge.snapshots);
  EXPECT_EQ(integrity(path_), "ok");
}

// --- ended by the engine during the recalculation ------------------------------------

// An I/O error or an interrupt makes the engine roll the whole transaction
// back and leave the connection in autocommit. Met while recalculating, it
// must stop the import with that error: every later read and write would run
// against the previous portfolio and commit on its own.
TEST_F(ImportFaultTest, AnErrorThatEndsTheTransactionDuringRecalculationLeavesThePreviousPortfolio) {
  // Stored rows whose derived values their snapshots do not give, so that a
  // recalculation committed on its own shows in them.
  {
    auto connection = Connection::open(path_);
    ASSERT_TRUE(connection.has_value());
    ASSERT_TRUE(connection->execute("UPDATE assets SET current_quantity = 99, realized_pnl = 7.5").has_value());
  }
  before_ = dump(path_);

  struct Case {
    const char* name;
    ConnectionSpy::Options options;
    std::string error;
  };
  const Case cases[] = {
      {"interrupted at the second asset",
       {.interrupt_at_update = 2},
       "Failed to update asset\n\nCaused by:\n    interrupted"},
      {"interrupted at the last asset",
       {.interrupt_at_update = Shape{}.assets},
       "Failed to update asset\n\nCaused by:\n    interrupted"},
      // A three-page cache spills pages into the file while recalculating;
      // the write that fails comes while an asset's snapshots are read, and
      // reads give the bare engine error.
      {"a page write fails", {.cache_pages = 3, .fail_write_in_recalculation = true}, "disk I/O error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      const FailingWrites failing;
      ConnectionSpy spy(c.options);
      // The same ids as the stored portfolio.
      const auto done = import(document('a', Shape{}));
      ASSERT_FALSE(done.has_value());
      EXPECT_EQ(done.error().debug(), c.error);
      // The engine ended the transaction; the import neither commits nor
      // rolls back after it.
      EXPECT_EQ(spy.transaction_log(), std::vector<std::string>{"BEGIN DEFERRED: autocommit -> open"});
      if (c.options.fail_write_in_recalculation) {
        EXPECT_GT(spy.spills(), spy.spills_at_first_update());
      }
    }
    expect_previous_portfolio();
  }
  expect_next_import_succeeds();
}

}  // namespace
}  // namespace mervok_lib::service::data_service
