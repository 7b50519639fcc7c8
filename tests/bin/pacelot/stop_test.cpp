/*
 * Tests the helpers pacelot uses to report a failure and end the process. Covered are UTF-8
 * checking, quoting bytes for debug output, describing file-system errors, and the stop functions,
 * which print a place, a message and a hint and then exit with code 101. Each death test runs its
 * stop call in a child process and matches that child's stderr against a pattern, so the parent
 * test continues after the exit.
 */
#include "bin/pacelot/stop.h"

#include <gtest/gtest.h>

#include <expected>
#include <string>
#include <system_error>

#include "bin/pacelot/files.h"
#include "bin/pacelot/text.h"
#include "core/error.h"

namespace pacelot {
namespace {

// Valid cases cover each encoded length and the highest code point. Invalid ones cover a stray
// byte, an overlong form, a surrogate, a value too high, a lone continuation byte and a truncated
// sequence.
TEST(Utf8, ValidAndInvalidSequences) {
  struct Case {
    std::string_view bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain ascii, longer than one word", true},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", true},  // 2-, 3- and 4-byte forms
      {"\xf4\x8f\xbf\xbf", true},                      // U+10FFFF
      {"\xff", false},
      {"\xc0\xaf", false},          // overlong
      {"\xed\xa0\x80", false},      // surrogate
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"abcdefgh\xe2\x82", false},  // cut short after a skipped word
      {"\x80", false},
  };
  // On failure the input is printed through debug_quote, so a wrong verdict shows its bytes
  // escaped rather than raw.
  for (const Case& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << debug_quote(c.bytes);
}

TEST(DebugQuote, EscapesQuotesControlsAndStrayBytes) {
  // Quotes and backslashes get a backslash, and newline and tab get their short escapes. Other
  // control bytes get a braced hex escape, and a byte outside valid UTF-8 gets a \x escape. Valid
  // multi-byte text such as the é passes through unchanged.
  EXPECT_EQ(debug_quote("a\"b\\c"), R"("a\"b\\c")");
  EXPECT_EQ(debug_quote("line\nnext\t\x01"), R"("line\nnext\t\u{01}")");
  EXPECT_EQ(debug_quote("caf\xc3\xa9 \xff"), "\"caf\xc3\xa9 \\xff\"");
}

TEST(FsErrorText, NamesMessageCodeKindAndPath) {
  const std::error_code missing(ENOENT, std::system_category());
  // The text joins four parts: the system message, the raw number in "os error 2", a kind word in
  // the same parentheses, and the quoted path after "at".
  EXPECT_EQ(fs_error_text(missing, "data/x"), R"(No such file or directory (os error 2, not found) at "data/x")");
  // error_kind gives the same kind of word for a generic errc code as for a system errno code.
  EXPECT_EQ(error_kind(std::make_error_code(std::errc::illegal_byte_sequence)), "invalid data");
  EXPECT_EQ(error_kind(std::error_code(EACCES, std::system_category())), "permission denied");
}

using StopDeathTest = ::testing::Test;

// The first pattern pins the whole output: the caller's file and line, the message, and a hint
// naming gdb. The later patterns match only the message line.
TEST_F(StopDeathTest, ReportsPlaceMessageAndHintThenExits101) {
  EXPECT_EXIT(stop("create db dir: it failed"), ::testing::ExitedWithCode(101),
              "^pacelot stopped at .*stop_test\\.cpp:[0-9]+\ncreate db dir: it failed\nhint: .*gdb.*\n$");
  // stop_step joins the step name and the detail with ": ", while stop_unexpected puts a fixed
  // sentence before the detail.
  EXPECT_EXIT(stop_step("write results", "boom"), ::testing::ExitedWithCode(101), "\nwrite results: boom\n");
  EXPECT_EXIT(stop_unexpected("detail"), ::testing::ExitedWithCode(101),
              "\nexpected the step to succeed, but it failed: detail\n");
}

// expect_ok returns the value, or nothing for a void expected. On an error it stops with the
// error's debug text: a std::string shows quoted, and a ChainedError shows as its message.
TEST_F(StopDeathTest, ExpectOkPassesValuesAndStopsWithTheErrorsDebugText) {
  EXPECT_EQ(expect_ok(std::expected<int, std::string>(7)), 7);
  expect_ok(std::expected<void, mervok_lib::core::DbError>());
  EXPECT_EXIT((void)expect_ok(std::expected<int, std::string>(std::unexpect, "no such table: assets")),
              ::testing::ExitedWithCode(101), "but it failed: \"no such table: assets\"\n");
  EXPECT_EXIT(expect_ok(std::expected<void, mervok_lib::core::ChainedError>(
                  std::unexpect, mervok_lib::core::ChainedError("Failed to create asset"))),
              ::testing::ExitedWithCode(101), "but it failed: Failed to create asset");
}

}  // namespace
}  // namespace pacelot
