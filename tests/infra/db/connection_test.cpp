/*
 * Checks the SQLite Connection and Statement wrapper against an in-memory database, plus a
 * temporary file for locking. The helpers open a connection, prepare and step to a first row, or
 * bind one parameter and read it back through SELECT ?1. The tests pin the error text of each
 * column-read mismatch and of UTF-8 checking at every byte position. They also cover typed
 * binding, the one-statement rule of execute, and the settings a connection has on open: foreign
 * keys, transaction state, refused paths and the busy timeout.
 */
#include "infra/db/connection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "infra/db/db_test_util.h"

namespace mervok_lib::infra::db {
namespace {

using mervok_test::TempDbFile;

Connection open_memory() {
  // Each ":memory:" open gets its own empty database, so the tests share no tables.
  auto connection = Connection::open(":memory:");
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
  EXPECT_TRUE(connection.has_value()) << connection.error().debug();
  return std::move(*connection);
}

// Prepares `sql` and steps to its first row.
Statement first_row(const Connection& connection, std::string_view sql) {
  // The returned statement stays positioned on its first row, so the caller reads columns
  // directly.
  auto statement = connection.prepare(sql);
  EXPECT_TRUE(statement.has_value()) << statement.error().debug();
  auto row = statement->step();
  EXPECT_TRUE(row.has_value() && *row) << sql;
  return std::move(*statement);
}

// Reads one parameter back through "SELECT ?1" after `bind` set it.
template <class Bind>
Statement select_bound(const Connection& connection, Bind bind) {
  // The bind step is passed in as a callable, so any bind_ method, whatever its argument, can be
  // tried with the same prepare, check and step.
  auto statement = connection.prepare("SELECT ?1 AS v");
  EXPECT_TRUE(statement.has_value());
  auto bound = bind(*statement);
  EXPECT_TRUE(bound.has_value()) << bound.error().debug();
  auto row = statement->step();
  EXPECT_TRUE(row.has_value() && *row);
  return std::move(*statement);
}

// The value of a read that must succeed.
template <class T>
T ok(const DbResult<T>& result) {
  // Reports the failure but still returns a default T, so the test goes on and later checks show
  // their own differences.
  EXPECT_TRUE(result.has_value()) << result.error().debug();
  return result.has_value() ? *result : T{};
}

template <class T>
std::string error_text(const DbResult<T>& result) {
  // A fixed placeholder on success makes an expected error show up as a mismatch instead of an
  // empty text.
  return result.has_value() ? std::string("<no error>") : result.error().display();
}

TEST(ConnectionColumnReads, EachMismatchGivesItsErrorText) {
  const Connection connection = open_memory();
  // One column per mismatch: NULL, a REAL, integers just above and just below the 32-bit range, a
  // text cast from bytes that are not UTF-8, a BLOB and a plain text.
  Statement row = first_row(connection,
                            "SELECT NULL AS n, 2.5 AS r, 3000000000 AS big, -2147483649 AS small, "
                            "CAST(x'61ff' AS TEXT) AS bad, x'00' AS b, 'x' AS t");
  struct Case {
    const char* what;
    // The read is wrapped in a callable so every case uses the same stepped row when the loop runs
    // it.
    std::function<std::string()> read;
    std::string expected;
  };
  // Type faults name both the index and the column; range faults for i32 give the value and index;
  // UTF-8 faults give the byte offset inside the text. Name lookup is exact: a different case or a
  // prefix is not found. Index 7 is one past the seven columns and gets SQLite's own range
  // message.
  const Case cases[] = {
      {"NULL as text", [&] { return error_text(row.text(0)); }, "Invalid column type Null at index: 0, name: n"},
      {"NULL as float", [&] { return error_text(row.f64(0)); }, "Invalid column type Null at index: 0, name: n"},
      {"REAL as integer", [&] { return error_text(row.i64(1)); }, "Invalid column type Real at index: 1, name: r"},
      {"REAL as i32", [&] { return error_text(row.i32(1)); }, "Invalid column type Real at index: 1, name: r"},
      {"REAL as text", [&] { return error_text(row.optional_text(1)); },
       "Invalid column type Real at index: 1, name: r"},
      {"above i32", [&] { return error_text(row.i32(2)); }, "Integer 3000000000 out of range at index 2"},
      {"below i32", [&] { return error_text(row.i32(3)); }, "Integer -2147483649 out of range at index 3"},
      {"invalid UTF-8", [&] { return error_text(row.text(4)); },
       "Conversion error from type Text at index: 4, invalid utf-8 sequence of 1 bytes from index 1"},
      {"BLOB as float", [&] { return error_text(row.optional_f64(5)); },
       "Invalid column type Blob at index: 5, name: b"},
      {"TEXT as float", [&] { return error_text(row.f64(6)); }, "Invalid column type Text at index: 6, name: t"},
      {"unknown name", [&] { return error_text(row.column_index("missing")); }, "Invalid column name: missing"},
      {"name differs in case", [&] { return error_text(row.column_index("T")); }, "Invalid column name: T"},
      {"name is a prefix", [&] { return error_text(row.column_index("bi")); }, "Invalid column name: bi"},
      {"index past the end", [&] { return error_text(row.text(7)); }, "column index out of range"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.read(), c.expected) << c.what;
}

TEST(ConnectionColumnReads, AcceptedValues) {
  const Connection connection = open_memory();
  Statement row = first_row(connection,
                            "SELECT 7 AS i, 2147483647 AS top, -2147483648 AS bottom, 1.25 AS r, NULL AS n, "
                            "'caf\xc3\xa9' AS t, '' AS empty");
  EXPECT_EQ(row.column_count(), 7);
  // The conversion runs only one way: REAL read as an integer fails in the mismatch test.
  EXPECT_EQ(ok(row.f64(0)), 7.0);  // an INTEGER reads as a float
  EXPECT_EQ(ok(row.i64(0)), 7);
  // Both 32-bit limits themselves are accepted; one past either limit is refused above.
  EXPECT_EQ(ok(row.i32(1)), 2147483647);
  EXPECT_EQ(ok(row.i32(2)), -2147483648);
  EXPECT_EQ(ok(row.f64(3)), 1.25);
  // Only NULL gives an empty optional; a REAL read through optional_text is still a type fault.
  EXPECT_EQ(ok(row.optional_f64(4)), std::optional<double>());
  EXPECT_EQ(ok(row.optional_text(4)), std::optional<std::string_view>());
  EXPECT_EQ(ok(row.optional_f64(3)), std::optional<double>(1.25));
  EXPECT_EQ(ok(row.text(5)), "caf\xc3\xa9");
  // An empty text is a present value, distinct from NULL.
  EXPECT_EQ(ok(row.optional_text(6)), std::optional<std::string_view>(""));
  EXPECT_EQ(ok(row.column_index("t")), 5);
  EXPECT_EQ(ok(row.column_index("empty")), 6);
  EXPECT_EQ(row.column_name(3), "r");
  EXPECT_EQ(row.column_type(3), ValueType::Real);
  EXPECT_EQ(type_name(row.column_type(4)), "Null");
}

// The names are remembered per run: a statement re-prepared after a schema
// change must find the columns where they now stand.
TEST(ConnectionColumnReads, NameLookupFollowsARepreparedStatement) {
  const Connection connection = open_memory();
  // The first table has columns a, b; the second reorders them to b, c, a.
  ASSERT_TRUE(connection.execute("CREATE TABLE t (a INTEGER, b INTEGER)").has_value());
  ASSERT_TRUE(connection.execute("INSERT INTO t VALUES (1, 2)").has_value());
  auto statement = connection.prepare("SELECT * FROM t");
  ASSERT_TRUE(statement.has_value());
  ASSERT_TRUE(ok(statement->step()));
  EXPECT_EQ(ok(statement->column_index("b")), 1);
  EXPECT_EQ(ok(statement->column_index("a")), 0);
  // Stepping past the last row gives false, which leaves the statement at its end before the
  // schema changes.
  ASSERT_FALSE(ok(statement->step()));

  ASSERT_TRUE(connection.execute("DROP TABLE t").has_value());
  ASSERT_TRUE(connection.execute("CREATE TABLE t (b INTEGER, c INTEGER, a INTEGER)").has_value());
  ASSERT_TRUE(connection.execute("INSERT INTO t VALUES (20, 30, 10)").has_value());

  // The same statement is stepped again after the table is dropped and recreated, so column_index
  // must give the new positions, not the cached ones.
  ASSERT_TRUE(ok(statement->step()));
  EXPECT_EQ(ok(statement->column_index("b")), 0);
  EXPECT_EQ(ok(statement->column_index("a")), 2);
  // c is now the middle column, holding 30 from the new row.
  EXPECT_EQ(ok(statement->i64(ok(statement->column_index("c")))), 30);
}

TEST(ConnectionColumnReads, Utf8Validation) {
  const Connection connection = open_memory();
  struct Case {
    std::string bytes;
    std::string fault;  // empty: valid
  };
  // The valid case mixes two-, three- and four-byte sequences. For a broken sequence in the middle
  // of a text, the count is how many bytes were taken before it broke: two in the x...y case,
  // three in the four-byte lead case. A text that ends inside a sequence gets the separate
  // incomplete message, with no count.
  const Case cases[] = {
      {"plain ascii longer than one word", ""},
      {"\xe2\x82\xac and \xf0\x9f\x98\x80 and \xf4\x8f\xbf\xbf and \xed\x9f\xbf", ""},
      {"\xff", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"abcdefgh\x80", "invalid utf-8 sequence of 1 bytes from index 8"},  // after a whole ASCII word
      {"\xc0\xaf", "invalid utf-8 sequence of 1 bytes from index 0"},      // overlong
      {"\xe0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // overlong
      {"\xed\xa0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // surrogate
      {"\xf4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // above U+10FFFF
      {"x\xe2\x82y", "invalid utf-8 sequence of 2 bytes from index 1"},
      {"\xf0\x9f\x98y", "invalid utf-8 sequence of 3 bytes from index 0"},
      {"ab\xe2\x82", "incomplete utf-8 byte sequence from index 2"},
  };
  for (const Case& c : cases) {
    // The bytes are bound as a copy, so each case reads back exactly what it bound.
    Statement row = select_bound(connection, [&](Statement& s) { return s.bind_text_copy(1, c.bytes); });
    const auto text = row.text(0);
    if (c.fault.empty()) {
      EXPECT_EQ(ok(text), c.bytes);
    } else {
      EXPECT_EQ(error_text(text), "Conversion error from type Text at index: 0, " + c.fault) << c.bytes;
    }
  }
}

// ASCII texts are settled a word at a time: a stray byte must be found
// wherever it stands, in a short text, a whole word or the overlapping tail.
TEST(ConnectionColumnReads, Utf8FaultFoundAtEveryPosition) {
  const Connection connection = open_memory();
  // The abcdefgh case takes a word as eight bytes. Lengths 1 to 20 then cover texts shorter than a
  // word, exactly one or two words, and two words with a four-byte tail.
  for (std::size_t length = 1; length <= 20; ++length) {
    const std::string ascii(length, 'a');
    Statement clean = select_bound(connection, [&](Statement& s) { return s.bind_text_copy(1, ascii); });
    EXPECT_EQ(ok(clean.text(0)), ascii) << length;
    for (std::size_t at = 0; at < length; ++at) {
      std::string bytes = ascii;
      // 0x80 is a continuation byte with no lead, so it is a one-byte fault at exactly index at.
      bytes[at] = '\x80';
      Statement row = select_bound(connection, [&](Statement& s) { return s.bind_text_copy(1, bytes); });
      const std::string expected =
          "Conversion error from type Text at index: 0, invalid utf-8 sequence of 1 bytes from index " +
          std::to_string(at);
      EXPECT_EQ(error_text(row.text(0)), expected) << length << " " << at;
      // optional_text must run the same check as text and report the same offset.
      EXPECT_EQ(error_text(row.optional_text(0)), expected) << length << " " << at;
    }
  }
}

TEST(ConnectionBinding, ValuesArriveWithTheirTypes) {
  const Connection connection = open_memory();
  // Each typed bind must come back through SELECT ?1 as the same type and value.
  EXPECT_EQ(ok(select_bound(connection, [](Statement& s) { return s.bind_i64(1, -5); }).i64(0)), -5);
  EXPECT_EQ(ok(select_bound(connection, [](Statement& s) { return s.bind_f64(1, 0.5); }).f64(0)), 0.5);
  // bind_null and an empty optional, for both float and text, must all store SQL NULL.
  EXPECT_EQ(select_bound(connection, [](Statement& s) { return s.bind_null(1); }).column_type(0), ValueType::Null);
  EXPECT_EQ(select_bound(connection, [](Statement& s) { return s.bind_optional_f64(1, std::nullopt); }).column_type(0),
            ValueType::Null);
  EXPECT_EQ(select_bound(connection, [](Statement& s) { return s.bind_optional_text(1, std::nullopt); }).column_type(0),
            ValueType::Null);
  // A default view has no data pointer; it must still bind the empty text,
  // not NULL.
  EXPECT_EQ(ok(select_bound(connection, [](Statement& s) { return s.bind_text(1, std::string_view()); }).text(0)), "");
  // The optional is a temporary gone before the step: the text was copied.
  EXPECT_EQ(ok(select_bound(connection,
                            [](Statement& s) {
                              // The optional string is destroyed when the callable returns, before
                              // step runs, so reading 64 'q' bytes back shows the bind kept its
                              // own copy.
                              return s.bind_optional_text(1, std::optional<std::string>(std::string(64, 'q')));
                            })
                   .text(0)),
            std::string(64, 'q'));
}

TEST(ConnectionBinding, Errors) {
  const Connection connection = open_memory();
  // ?1 and ?2 give two parameters, so asking for one parameter is refused with both counts in the
  // message.
  auto statement = connection.prepare("SELECT ?1, ?2");
  ASSERT_TRUE(statement.has_value());
  EXPECT_EQ(statement->parameter_count(), 2);
  EXPECT_TRUE(statement->check_parameter_count(2).has_value());
  EXPECT_EQ(error_text(statement->check_parameter_count(1)),
            "Wrong number of parameters passed to query. Got 1, needed 2");
  // Parameter 3 is past the two parameters; the code and text are SQLite's range error.
  const auto out_of_range = statement->bind_i64(3, 1);
  ASSERT_FALSE(out_of_range.has_value());
  EXPECT_EQ(out_of_range.error().code(), SQLITE_RANGE);
  EXPECT_EQ(out_of_range.error().display(), "column index out of range");
}

TEST(ConnectionExecute, RunsOneStatementAndCountsChanges) {
  const Connection connection = open_memory();
  ASSERT_TRUE(connection.execute("CREATE TABLE t (x INTEGER)").has_value());
  ASSERT_TRUE(connection.execute("INSERT INTO t VALUES (1), (2), (3)").has_value());
  // After the insert, x > 1 matches the rows 2 and 3, so execute returns 2 changed rows and the
  // table holds 1, 3, 4.
  EXPECT_EQ(ok(connection.execute("UPDATE t SET x = x + 1 WHERE x > 1")), 2);
  // Comments and blanks prepare to no statement: nothing runs, nothing changes.
  EXPECT_EQ(ok(connection.execute("  -- nothing here\n")), 0);
  // A default string_view is empty; it prepares to no statement and counts 0 changes, like the
  // comment-only text.
  EXPECT_EQ(ok(connection.execute(std::string_view())), 0);
  auto empty = connection.prepare("/* only a comment */");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->column_count(), 0);
  EXPECT_EQ(empty->parameter_count(), 0);
  EXPECT_EQ(ok(empty->step()), false);
  // A comment after the semicolon is not a second statement; the delete finds x = 4 (the old 3)
  // and removes one row.
  EXPECT_EQ(ok(connection.execute("DELETE FROM t WHERE x = 4; -- trailing comment\n")), 1);
}

TEST(ConnectionExecute, Errors) {
  const Connection connection = open_memory();
  ASSERT_TRUE(connection.execute("CREATE TABLE t (x INTEGER)").has_value());
  // execute refuses a statement that returns rows.
  EXPECT_EQ(error_text(connection.execute("SELECT 1")), "Execute returned results - did you mean to call query?");
  // execute binds no parameters, so a statement with ?1 is refused with the count message.
  EXPECT_EQ(error_text(connection.execute("INSERT INTO t VALUES (?1)")),
            "Wrong number of parameters passed to query. Got 0, needed 1");
  EXPECT_EQ(error_text(connection.execute("SELECT * FROM missing")), "no such table: missing");
  EXPECT_EQ(error_text(connection.execute("SELEC 1")), "near \"SELEC\": syntax error");
  // Running only the first of two statements would drop the second silently.
  EXPECT_EQ(error_text(connection.execute("INSERT INTO t VALUES (1); INSERT INTO t VALUES (2)")),
            "Multiple statements provided");
  // The table is still empty, so the refused two-statement text did not run its first insert
  // either.
  EXPECT_EQ(mervok_test::rows(connection.handle(), "SELECT count(*) FROM t"), std::vector<std::string>{"0"});
}

TEST(ConnectionOpen, ForeignKeysAreOnWithoutAnyPragma) {
  const Connection connection = open_memory();
  ASSERT_TRUE(connection.execute("CREATE TABLE parent (id TEXT PRIMARY KEY)").has_value());
  ASSERT_TRUE(connection.execute("CREATE TABLE child (parent_id TEXT REFERENCES parent(id))").has_value());
  const auto inserted = connection.execute("INSERT INTO child VALUES ('nobody')");
  ASSERT_FALSE(inserted.has_value());
  EXPECT_EQ(inserted.error().display(), "FOREIGN KEY constraint failed");
  // The extended code names the foreign-key fault, while code() gives the primary constraint code.
  EXPECT_EQ(inserted.error().extended_code(), SQLITE_CONSTRAINT_FOREIGNKEY);
  EXPECT_EQ(inserted.error().code(), SQLITE_CONSTRAINT);
}

// in_transaction turns true after BEGIN, though no row has been touched, and false again after
// COMMIT.
TEST(ConnectionOpen, InTransactionFollowsBeginAndCommit) {
  const Connection connection = open_memory();
  EXPECT_FALSE(connection.in_transaction());
  ASSERT_TRUE(connection.execute("BEGIN DEFERRED").has_value());
  EXPECT_TRUE(connection.in_transaction());
  ASSERT_TRUE(connection.execute("COMMIT").has_value());
  EXPECT_FALSE(connection.in_transaction());
}

TEST(ConnectionOpen, RefusedPaths) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  // The path holds a NUL byte. A C-string API would see only the part before it, so the open must
  // refuse the whole text instead of opening that prefix.
  const std::string with_nul = (dir / "pacelot_nul").string() + std::string(1, '\0') + "tail.db";
  const auto nul = Connection::open(with_nul);
  ASSERT_FALSE(nul.has_value());
  EXPECT_EQ(nul.error().code(), SQLITE_CANTOPEN);
  EXPECT_THAT(nul.error().display(), ::testing::HasSubstr("NUL byte"));
  EXPECT_FALSE(std::filesystem::exists(dir / "pacelot_nul"));  // the prefix was not opened either

  // SQLite does not create missing directories, so the open fails with its own cannot-open text.
  const auto missing_dir = Connection::open((dir / "pacelot_no_such_dir" / "x.db").string());
  ASSERT_FALSE(missing_dir.has_value());
  EXPECT_EQ(missing_dir.error().code(), SQLITE_CANTOPEN);
  EXPECT_EQ(missing_dir.error().display(), "unable to open database file");
}

// The one slow test: the busy timeout makes a blocked writer wait about five
// seconds before it gives up.
TEST(ConnectionOpen, BlockedWriterWaitsForTheBusyTimeout) {
  const TempDbFile file;
  // Two connections to one file share its locks, which an in-memory database could not do.
  auto holder = Connection::open(file.path());
  auto writer = Connection::open(file.path());
  ASSERT_TRUE(holder.has_value() && writer.has_value());
  ASSERT_TRUE(holder->execute("CREATE TABLE t (x INTEGER)").has_value());
  // IMMEDIATE takes the write lock at once, so the writer's insert is blocked until the timeout
  // runs out.
  ASSERT_TRUE(holder->execute("BEGIN IMMEDIATE").has_value());

  const auto start = std::chrono::steady_clock::now();
  const auto blocked = writer->execute("INSERT INTO t VALUES (1)");
  const auto waited = std::chrono::steady_clock::now() - start;

  ASSERT_FALSE(blocked.has_value());
  EXPECT_EQ(blocked.error().code(), SQLITE_BUSY);
  EXPECT_EQ(blocked.error().display(), "database is locked");
  // A window of 4.5 to 8 seconds around the five-second timeout allows for scheduling delays
  // without letting a near-zero wait pass.
  EXPECT_GE(waited, std::chrono::milliseconds(4500));
  EXPECT_LT(waited, std::chrono::milliseconds(8000));
  // Ends the holder's transaction so the write lock is released.
  ASSERT_TRUE(holder->execute("COMMIT").has_value());
}

}  // namespace
}  // namespace mervok_lib::infra::db
