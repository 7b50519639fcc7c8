#pragma once
// Helpers for tests that need a real database file and want to look at it
// without going through the code under test.

#include <sqlite3.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mervok_test {

// A database path in the temporary directory, unique per test and process,
// removed (with its journal) before and after use.
class TempDbFile {
 public:
  TempDbFile() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "pacelot_";
    if (info != nullptr) name += std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    name += "_" + std::to_string(::getpid()) + ".db";
    path_ = std::filesystem::temp_directory_path() / name;
    remove();
  }
  ~TempDbFile() { remove(); }
  TempDbFile(const TempDbFile&) = delete;
  TempDbFile& operator=(const TempDbFile&) = delete;

  std::string path() const { return path_.string(); }

 private:
  void remove() const {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
    std::filesystem::remove(path_.string() + "-journal", ignored);
  }
  std::filesystem::path path_;
};

// Runs a script of several statements straight through SQLite (fixtures for
// older schemas); fails the test on error.
inline void exec_script(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  const std::string text = message != nullptr ? message : "";
  sqlite3_free(message);
  ASSERT_EQ(rc, SQLITE_OK) << text << "\nin: " << sql;
}

// Every row of `sql`, each rendered as its values joined by '|', NULL as
// "NULL" (texts are shown bare, so 'NULL' the text would look the same).
inline std::vector<std::string> rows(sqlite3* db, const std::string& sql) {
  std::vector<std::string> out;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sqlite3_errmsg(db) << "\nin: " << sql;
    return out;
  }
  int rc = SQLITE_OK;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      if (i > 0) row += '|';
      if (sqlite3_column_type(stmt, i) == SQLITE_NULL) {
        row += "NULL";
      } else {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        row.append(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
      }
    }
    out.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) ADD_FAILURE() << sqlite3_errmsg(db) << "\nin: " << sql;
  sqlite3_finalize(stmt);
  return out;
}

}  // namespace mervok_test
