/*
 * Tests the JSON reader through parse_value and parse_string_array, checking the values it builds
 * and, for failures, the exact message with its line and column. A column counts the characters
 * already read on the current line. So an end of input just after a line feed reports column 0,
 * and a fault is reported at the character that exposed it. The helper where joins an error's
 * message, line and column into one string, so a single comparison checks all three.
 */
#include "json/reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace mervok_lib::json {
namespace {

std::string where(const core::JsonError& error) {
  return error.message() + " at line " + std::to_string(error.line()) + " column " + std::to_string(error.column());
}

TEST(ParseValue, BuildsEveryKindOfValue) {
  const auto value = parse_value(R"( {"b": [true, false, null], "a": "x\u00e9\n", "n": -5, "u": 18446744073709551615,
    "i": 7, "f": 1.5e2, "z": -0, "o": {}} )");
  ASSERT_TRUE(value.has_value()) << where(value.error());
  Object expected;
  expected["a"] = Value("x\xc3\xa9\n");
  expected["b"] = Value(Array{Value(true), Value(false), Value(nullptr)});
  expected["n"] = Value(std::int64_t{-5});
  expected["u"] = Value(std::uint64_t{18446744073709551615ULL});
  expected["i"] = Value(std::int64_t{7});
  expected["f"] = Value(150.0);
  expected["z"] = Value(-0.0);
  expected["o"] = Value(Object{});
  EXPECT_EQ(*value, Value(expected));
}

TEST(ParseValue, RepeatedKeyKeepsTheLastValue) {
  const auto value = parse_value(R"({"k": 1, "k": 2})");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->as_object().at("k"), Value(2));
}

TEST(ParseValue, NestingStopsAtTheDepthLimit) {
  // 127 nested arrays are the deepest the reader accepts. One more fails at the 128th `[`, column
  // 128, before any `]` is read.
  const std::string deepest_read = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(parse_value(deepest_read).has_value());

  const std::string too_deep = std::string(128, '[') + std::string(128, ']');
  const auto value = parse_value(too_deep);
  ASSERT_FALSE(value.has_value());
  EXPECT_EQ(where(value.error()), "recursion limit exceeded at line 1 column 128");
}

// Every syntax fault with its place, in a text spread over lines so that the
// column restarts after each line feed.
TEST(ParseValue, SyntaxFaultsAndTheirPlaces) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // Worked place: in "[1,\n 2 3]" the second line reads space, 2, space, 3, so the unexpected 3 is
  // column 4. An end of input inside a number, as in "[\n -", is an unfinished value, while a bad
  // character after the same prefix is an invalid number. Out-of-range numbers are reported at
  // their last digit. Raw bytes that are not valid UTF-8 are reported at the byte where the
  // sequence fails, which is not always its first.
  const std::vector<Case> cases = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n ", "EOF while parsing a value at line 2 column 1"},
      {"{\n \"a\": [1,\n 2", "EOF while parsing a list at line 3 column 2"},
      {"{\n \"a\": 1", "EOF while parsing an object at line 2 column 7"},
      {"{\n \"a\": \"xy", "EOF while parsing a string at line 2 column 9"},
      {"{\n \"a\" 1}", "expected `:` at line 2 column 6"},
      {"[1,\n 2 3]", "expected `,` or `]` at line 2 column 4"},
      {"{\"a\": 1\n \"b\": 2}", "expected `,` or `}` at line 2 column 2"},
      {"[\n  nul]", "expected ident at line 2 column 6"},
      {"[\n  tru", "EOF while parsing a value at line 2 column 5"},
      {"[1,\n x]", "expected value at line 2 column 2"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{\n 1: 2}", "key must be a string at line 2 column 2"},
      {"[1,\n 2,\n]", "trailing comma at line 3 column 1"},
      {"{\"a\": 1,\n }", "trailing comma at line 2 column 2"},
      {"{\"a\": 1,\n", "EOF while parsing a value at line 2 column 0"},
      {"[1]\n x", "trailing characters at line 2 column 2"},
      {"[\n 01]", "invalid number at line 2 column 3"},
      {"[\n -]", "invalid number at line 2 column 3"},
      {"[\n 1.]", "invalid number at line 2 column 4"},
      {"[\n 1e+]", "invalid number at line 2 column 5"},
      {"[\n -", "EOF while parsing a value at line 2 column 2"},
      {"[\n 1.", "EOF while parsing a value at line 2 column 3"},
      {"[\n 1e", "EOF while parsing a value at line 2 column 3"},
      {"[\n 1e309]", "number out of range at line 2 column 6"},
      {"[\n -2e400]", "number out of range at line 2 column 7"},
      {"[\n \"a\\x\"]", "invalid escape at line 2 column 5"},
      {"[\n \"a\\u12g4\"]", "invalid escape at line 2 column 8"},
      {"[\n \"a\\u12", "EOF while parsing a string at line 2 column 7"},
      {"[\n \"a\tb\"]", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 4"},
      {"[\n \"\\uDC00\"]", "lone leading surrogate in hex escape at line 2 column 8"},
      {"[\n \"\\uD800\\u0041\"]", "lone leading surrogate in hex escape at line 2 column 14"},
      {"[\n \"\\uD800x\"]", "unexpected end of hex escape at line 2 column 9"},
      {"[\n \"\\uD800\\n\"]", "unexpected end of hex escape at line 2 column 10"},
      {"[\n \"a\xC3\"]", "invalid unicode code point at line 2 column 5"},
      {"[\n \"\xED\xA0\x80\"]", "invalid unicode code point at line 2 column 4"},
      {"[\n \"\xC0\xAF\"]", "invalid unicode code point at line 2 column 3"},
      {"[\n \"\xF4\x90\x80\x80\"]", "invalid unicode code point at line 2 column 4"},
  };
  for (const auto& c : cases) {
    const auto value = parse_value(c.text);
    // ASSERT_FALSE ends the test before error() is read from a result that holds a value.
    // Streaming the text names the failing case.
    ASSERT_FALSE(value.has_value()) << c.text;
    EXPECT_EQ(where(value.error()), c.expected) << c.text;
  }
}

TEST(ParseValue, TinyNumbersBecomeZeroAndEscapesDecode) {
  // Covers a surrogate pair, the other short escapes and the edges of double. 1e-400 underflows to
  // zero with its sign rather than failing, and the largest finite double reads back exactly.
  const auto value = parse_value(R"(["\ud83d\ude00\/\b\f\r\t\"\\", 1e-400, -1e-400, 1.7976931348623157e308])");
  ASSERT_TRUE(value.has_value()) << where(value.error());
  const Array& items = value->as_array();
  EXPECT_EQ(items[0], Value("\xF0\x9F\x98\x80/\b\f\r\t\"\\"));
  EXPECT_EQ(items[1], Value(0.0));
  EXPECT_EQ(items[2], Value(-0.0));
  EXPECT_EQ(items[3], Value(1.7976931348623157e308));
}

TEST(ParseStringArray, ReadsOnlyAnArrayOfStrings) {
  EXPECT_EQ(parse_string_array(R"( ["a", "b\"c", ""] )"), (std::vector<std::string>{"a", "b\"c", ""}));
  EXPECT_EQ(parse_string_array("[]"), std::vector<std::string>{});
  // Anything but an array whose items are all strings yields nullopt rather than a partial list,
  // including empty, malformed or trailing text.
  for (const char* text : {"", "not json", "{}", "[1]", "[\"a\",]", "[\"a\"] x", "[\"a\"", "null", "[null]"}) {
    EXPECT_EQ(parse_string_array(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace mervok_lib::json
