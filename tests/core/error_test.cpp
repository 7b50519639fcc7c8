/*
 * Tests the core error types. DbError carries a kind, codes and a message. JsonError carries a
 * message and a line and column. ChainedError is a message with a list of causes taken from the
 * errors it wraps. display() gives the plain text, while debug() gives a prefixed or multi-line
 * form.
 */
#include "core/error.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace mervok_lib::core {
namespace {

// Each condition error has code 0, and its debug text puts "database error: " before its display
// text.
TEST(DbErrorTest, ConditionTextsAndKinds) {
  struct Case {
    DbError error;
    DbError::Kind kind;
    std::string text;
  };
  const std::vector<Case> cases = {
      {DbError::query_returned_no_rows(), DbError::Kind::QueryReturnedNoRows, "Query returned no rows"},
      {DbError::invalid_column_name("nme"), DbError::Kind::InvalidColumnName, "Invalid column name: nme"},
      {DbError::invalid_column_type("Null", 3, "amount"), DbError::Kind::InvalidColumnType,
       "Invalid column type Null at index: 3, name: amount"},
      {DbError::integral_value_out_of_range(4, 4294967296LL), DbError::Kind::IntegralValueOutOfRange,
       "Integer 4294967296 out of range at index 4"},
      {DbError::conversion_failure("Text", 0, "invalid digit"), DbError::Kind::FromSqlConversionFailure,
       "Conversion error from type Text at index: 0, invalid digit"},
      {DbError::invalid_parameter_count(2, 3), DbError::Kind::InvalidParameterCount,
       "Wrong number of parameters passed to query. Got 2, needed 3"},
      {DbError::execute_returned_results(), DbError::Kind::ExecuteReturnedResults,
       "Execute returned results - did you mean to call query?"},
      {DbError::invalid_query(), DbError::Kind::InvalidQuery, "Query is not read-only"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.display(), c.text);
    EXPECT_EQ(c.error.kind(), c.kind) << c.text;
    EXPECT_EQ(c.error.code(), 0) << c.text;
    EXPECT_EQ(c.error.debug(), "database error: " + c.text);
  }
}

TEST(DbErrorTest, EngineFailureKeepsCodesAndMessage) {
  // The expected code 19 is the low byte of 787, which is 3 × 256 + 19. Debug shows both codes,
  // while display shows only the message.
  const DbError error = DbError::engine(787, "FOREIGN KEY constraint failed");
  EXPECT_EQ(error.kind(), DbError::Kind::Engine);
  EXPECT_EQ(error.code(), 19);
  EXPECT_EQ(error.extended_code(), 787);
  EXPECT_EQ(error.display(), "FOREIGN KEY constraint failed");
  EXPECT_EQ(error.debug(), "database error (code 19, extended 787): FOREIGN KEY constraint failed");
}

// display appends "at line L column C" to the message, and ChainedError::from takes that display
// text as its message.
TEST(JsonErrorTest, DisplayEndsWithPosition) {
  const JsonError error("missing field `id`", 3, 17);
  EXPECT_EQ(error.message(), "missing field `id`");
  EXPECT_EQ(error.display(), "missing field `id` at line 3 column 17");
  EXPECT_EQ(ChainedError::from(error).message(), "missing field `id` at line 3 column 17");
}

// With no causes, debug is just the message, with no "Caused by" section.
TEST(ChainedErrorTest, DebugWithoutCauseIsTheMessage) {
  EXPECT_EQ(ChainedError::from(DbError::engine(1, "no such table: assets")).debug(), "no such table: assets");
}

// with_context makes the given text the message and the wrapped error's display text the only
// cause. A single cause is indented four spaces without a number.
TEST(ChainedErrorTest, ContextMakesTheWrappedErrorTheCause) {
  const ChainedError error =
      ChainedError::with_context("Failed to create asset", DbError::engine(787, "FOREIGN KEY constraint failed"));
  EXPECT_EQ(error.message(), "Failed to create asset");
  EXPECT_EQ(error.causes(), std::vector<std::string>{"FOREIGN KEY constraint failed"});
  EXPECT_EQ(error.debug(), "Failed to create asset\n\nCaused by:\n    FOREIGN KEY constraint failed");
}

// Wrapping a ChainedError puts its message and then its causes into the outer list, outermost
// first. With two or more causes, each line gets an index counted from 0.
TEST(ChainedErrorTest, NestedContextsNumberTheCausesOutermostFirst) {
  ChainedError inner = ChainedError::with_context("Failed to create asset", DbError::engine(19, "constraint"));
  const ChainedError error = ChainedError::with_context("import failed", std::move(inner));
  EXPECT_EQ(error.causes(), (std::vector<std::string>{"Failed to create asset", "constraint"}));
  EXPECT_EQ(error.debug(), "import failed\n\nCaused by:\n    0: Failed to create asset\n    1: constraint");
}

}  // namespace
}  // namespace mervok_lib::core
