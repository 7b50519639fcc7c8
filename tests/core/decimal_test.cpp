/*
 * Tests Decimal, a signed value built from a coefficient up to 2^96 − 1 and a scale of at most 28
 * places, going by what the cases accept and refuse. The cases cover reading plain and scientific
 * text with the scale kept as read, equality that includes the scale, exact values from integers,
 * the shortest text of a double, conversion to double, and appending text. Two loops step a
 * xorshift generator to compare many generated texts against other readings of the same value.
 */
#include "core/decimal.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace mervok_lib::core {
namespace {

// 2^96 - 1, the largest coefficient.
constexpr const char* kMaxCoefficient = "79228162514264337593543950335";

// "1.50e1" keeps the digits 150 at scale 2 − 1 = 1, so it writes as 15.0. "-2.5e+3" would have
// scale −2 and becomes 2500 at scale 0. Beyond 28 places only zeros are dropped: "0e-50" gives 28
// zeros, and "100e-30" becomes 1 at scale 28. Negative zero writes without its sign but keeps its
// scale.
TEST(DecimalTest, ParseKeepsTheDigitsAndScaleAsRead) {
  struct Case {
    std::string in;
    std::string written;
    unsigned scale;
  };
  const std::vector<Case> cases = {
      {"1.50", "1.50", 2},
      {"0", "0", 0},
      {"0.00", "0.00", 2},
      {"-0.5", "-0.5", 1},
      {"+7", "7", 0},
      {"007.10", "7.10", 2},
      {"1_000", "1000", 0},
      {"1_000.000_1", "1000.0001", 4},
      {"1.", "1", 0},
      {".5", "0.5", 1},
      {"-.5", "-0.5", 1},
      {"-0", "0", 0},
      {"-0.00", "0.00", 2},
      {"1e2", "100", 0},
      {"1.5E-3", "0.0015", 4},
      {"1.50e1", "15.0", 1},
      {"-2.5e+3", "-2500", 0},
      {"1E0", "1", 0},
      {"0e-50", "0.0000000000000000000000000000", 28},
      {"0.00001e-23", "0.0000000000000000000000000001", 28},
      {"100e-30", "0.0000000000000000000000000001", 28},
      {"0.0000000000000000000000000001", "0.0000000000000000000000000001", 28},
      {"1.0000000000000000000000000000000", "1.0000000000000000000000000000", 28},
      {kMaxCoefficient, kMaxCoefficient, 0},
      {"7.9228162514264337593543950335", "7.9228162514264337593543950335", 28},
      {"-79228162514264337593543950335", "-79228162514264337593543950335", 0},
  };
  for (const Case& c : cases) {
    const std::optional<Decimal> value = Decimal::parse(c.in);
    ASSERT_TRUE(value.has_value()) << c.in;
    EXPECT_EQ(value->to_string(), c.written) << c.in;
    EXPECT_EQ(value->scale(), c.scale) << c.in;
  }
}

// These texts are refused: empty or sign-only text, doubled points, an underscore before any digit
// or in the exponent, spaces, commas, an exponent with no digits or with a fraction, nan and inf.
// Values that cannot be held are refused too: a non-zero digit past 28 places, a coefficient of
// 2^96 or more such as 1e29, and an exponent too large to read.
TEST(DecimalTest, ParseRefusesWhatIsNoDecimalOrDoesNotFit) {
  const std::vector<std::string> refused = {
      "",
      "abc",
      "1.2.3",
      "_1",
      "-_1",
      "+",
      "-",
      ".",
      "1a",
      " 1",
      "1 ",
      "1,5",
      "e2",
      "1e",
      "1e+",
      "1e2.5",
      "1e_2",
      "nan",
      "inf",
      "0.00000000000000000000000000001",   // 29 places
      "79228162514264337593543950336",     // 2^96
      "1000000000000000000000000000000",   // 10^30
      "1e29",
      "1e-29",
      "1e999999999999999999999",
  };
  for (const std::string& text : refused) {
    EXPECT_EQ(Decimal::parse(text), std::nullopt) << text;
  }
}

// parse_plain refuses an exponent and parse_scientific requires one, while parse accepts both
// forms.
TEST(DecimalTest, PlainAndScientificFormsAreSeparate) {
  EXPECT_EQ(Decimal::parse_plain("1e2"), std::nullopt);
  EXPECT_EQ(Decimal::parse_scientific("100"), std::nullopt);
  EXPECT_EQ(Decimal::parse_scientific("1e2"), Decimal::parse_plain("100"));
}

// 15e-1 is 15 at scale 1, the same as 1.5. 1.50 has scale 2 and differs. Negative zero equals the
// default Decimal.
TEST(DecimalTest, EqualityIncludesTheScale) {
  EXPECT_EQ(Decimal::parse("1.5"), Decimal::parse("15e-1"));
  EXPECT_NE(Decimal::parse("1.5"), Decimal::parse("1.50"));
  EXPECT_EQ(Decimal::parse("-0"), Decimal());
}

// Both the signed and unsigned 64-bit ranges are exact, including the most negative int64, whose
// magnitude does not fit an int64.
TEST(DecimalTest, IntegersAreExactAtScaleZero) {
  EXPECT_EQ(Decimal::from_i64(-5).to_string(), "-5");
  EXPECT_EQ(Decimal::from_i64(0).to_string(), "0");
  EXPECT_EQ(Decimal::from_i64(std::numeric_limits<std::int64_t>::min()).to_string(), "-9223372036854775808");
  EXPECT_EQ(Decimal::from_i64(std::numeric_limits<std::int64_t>::max()).to_string(), "9223372036854775807");
  EXPECT_EQ(Decimal::from_u64(std::numeric_limits<std::uint64_t>::max()).to_string(), "18446744073709551615");
  EXPECT_EQ(Decimal::from_u64(100).scale(), 0u);
}

// The shortest decimal that reads back as the double is taken, so 0.1 gives "0.1", not its binary
// expansion. 1e-29 is refused because it needs 29 places, and 1e30 because its coefficient passes
// 2^96. NaN and infinity are refused too.
TEST(DecimalTest, FromF64TakesTheShortestText) {
  struct Case {
    double in;
    std::optional<std::string> written;
  };
  const std::vector<Case> cases = {
      {0.1, "0.1"},
      {1.5, "1.5"},
      {100.0, "100"},
      {1e2, "100"},
      {1e-7, "0.0000001"},
      {-2.25, "-2.25"},
      {-0.0, "0"},
      {1e-28, "0.0000000000000000000000000001"},
      {1e-29, std::nullopt},
      {1e28, "10000000000000000000000000000"},
      {1e30, std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<Decimal> value = Decimal::from_f64(c.in);
    ASSERT_EQ(value.has_value(), c.written.has_value()) << c.in;
    if (value) {
      EXPECT_EQ(value->to_string(), *c.written) << c.in;
    }
  }
}

// The largest coefficient converts to the same double as the literal with its digits.
TEST(DecimalTest, ToF64GoesThroughTheText) {
  struct Case {
    std::string in;
    double want;
  };
  const std::vector<Case> cases = {
      {"0.1", 0.1},     {"1.50", 1.5},    {"-0.5", -0.5},
      {"0", 0.0},       {"1e2", 100.0},   {"0.0000000000000000000000000001", 1e-28},
      {kMaxCoefficient, 79228162514264337593543950335.0},
  };
  for (const Case& c : cases) EXPECT_EQ(Decimal::parse(c.in)->to_f64(), c.want) << c.in;
}

// Texts of up to 18 digits take a 64-bit short cut, longer ones or those
// with "_" the full reader: values on either side of that line, and of 2^64,
// read back digit for digit.
TEST(DecimalTest, ParseIsExactAcrossTheWordBoundaries) {
  const std::vector<std::string> texts = {
      "999999999999999999",     "1000000000000000000",      "1000000000000000001",
      "9999999999999999999",    "10000000000000000000",     "18446744073709551615",
      "18446744073709551616",   "-18446744073709551617",    "123456789012345678901234567",
      "0.999999999999999999",   "1.000000000000000000",     "184467440737.09551616",
      "-0.00000000000000001",   "-0.000000000000000001",    "1_2.3_4",
      "0.0000000001000000000000000001", "00000000000000000000000000000000001.5",
  };
  for (const std::string& text : texts) {
    const std::optional<Decimal> value = Decimal::parse(text);
    ASSERT_TRUE(value.has_value()) << text;
    const std::optional<Decimal> again = Decimal::parse(value->to_string());
    EXPECT_EQ(again, value) << text;
  }
  // Beyond the round trip, these pin exact texts: 2^64 itself, leading zeros dropped down to
  // "1.5", a 28-place value that keeps scale 28, 17- and 18-place negatives, and a 19-digit value
  // with a fraction.
  EXPECT_EQ(Decimal::parse("18446744073709551616")->to_string(), "18446744073709551616");
  EXPECT_EQ(Decimal::parse("00000000000000000000000000000000001.5")->to_string(), "1.5");
  EXPECT_EQ(Decimal::parse("0.0000000001000000000000000001")->scale(), 28u);
  EXPECT_EQ(Decimal::parse("-0.00000000000000001")->to_string(), "-0.00000000000000001");
  EXPECT_EQ(Decimal::parse("-0.000000000000000001")->scale(), 18u);
  EXPECT_EQ(Decimal::parse("999999999999999999.5")->to_string(), "999999999999999999.5");
  EXPECT_EQ(Decimal::parse("1_2.3_4")->to_string(), "12.34");

  // An "_" after the first digit changes no value but sends the text to the
  // full reader: both readings must agree for every length, point and sign.
  std::uint64_t state = 0x2545F4914F6CDD1DULL;
  // Each round takes a xorshift step and keeps 1 to 20 of the state's digits. It inserts a point
  // at one of text.size() + 1 positions, leaving none in one case of text.size() + 2. In one case
  // of three it also adds a sign.
  for (int i = 0; i < 20000; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::string text = std::to_string(state);
    text.resize(1 + state % 20);
    const std::size_t point = (state >> 8) % (text.size() + 2);
    if (point <= text.size()) text.insert(point, ".");
    if ((state >> 16) % 3 == 0) text.insert(0, (state >> 20) % 2 == 0 ? "-" : "+");
    std::string marked = text;
    // The text always keeps at least one digit, so find_first_of never returns npos here, and the
    // "_" always follows a digit.
    marked.insert(marked.find_first_of("0123456789") + 1, "_");
    ASSERT_EQ(Decimal::parse(text), Decimal::parse(marked)) << text;
  }
}

// The exact division used for small coefficients and scales must give the
// same double as reading the text; the rest goes through the text itself.
TEST(DecimalTest, ToF64MatchesReadingTheText) {
  // The reference double comes from reading to_string's text with from_chars, which rounds to the
  // nearest double. to_f64 must match it exactly.
  const auto through_text = [](const Decimal& value) {
    const std::string text = value.to_string();
    double parsed = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), parsed);
    return parsed;
  };
  // 0.3, 2.675, 1.005 and 2^53 + 1 have no exact double, so these cases test that rounding
  // matches.
  std::vector<std::string> texts = {
      "0.1",     "1.50",   "123456789.123456789", "-0.1", "-1.50", "0",  "0.000", "-0.00",
      "1e-22",   "1e-23",  "0.3",                 "2.675", "1.005", "9007199254740993",  // 2^53 + 1
      "9007199254740992",  "-9007199254740992.5", "0.0000000000000000000000000001",
      "79228162514264337593543950335", "7.9228162514264337593543950335", "4503599627370497.5",
  };
  // 2^53 - 1, the largest coefficient of the division, at every scale it
  // takes and one past it.
  for (unsigned scale = 0; scale <= 23; ++scale) {
    // For each scale, 9007199254740991 is left-padded with zeros until it has more digits than the
    // scale, and the point goes scale digits from the right. For example, scale 17 gives
    // 0.09007199254740991.
    std::string digits = "9007199254740991";
    while (digits.size() <= scale) digits.insert(0, "0");
    std::string text = digits.substr(0, digits.size() - scale);
    if (scale > 0) text += "." + digits.substr(digits.size() - scale);
    texts.push_back(text);
    texts.push_back("-" + text);
  }
  for (const std::string& text : texts) {
    const std::optional<Decimal> value = Decimal::parse(text);
    ASSERT_TRUE(value.has_value()) << text;
    EXPECT_EQ(value->to_f64(), through_text(*value)) << text;
  }

  // Spread over the whole range of the division: coefficients of every
  // length below 2^53, every scale to 22, both signs.
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  for (int i = 0; i < 20000; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // bits runs from 1 to 53, so the masked coefficient stays below 2^53. scale runs from 0 to 22,
    // and the lowest bit picks the sign.
    const unsigned bits = 1 + static_cast<unsigned>(state % 53);
    const std::uint64_t coefficient = (state >> 11) & ((std::uint64_t{1} << bits) - 1);
    const unsigned scale = static_cast<unsigned>((state >> 3) % 23);
    std::string text = std::to_string(coefficient);
    while (text.size() <= scale) text.insert(0, "0");
    // For example, coefficient 5 at scale 3 is padded to "0005" and becomes "0.005".
    if (scale > 0) text.insert(text.size() - scale, ".");
    if (state & 1) text.insert(0, "-");
    const std::optional<Decimal> value = Decimal::parse(text);
    ASSERT_TRUE(value.has_value()) << text;
    ASSERT_EQ(value->to_f64(), through_text(*value)) << text;
  }
}

// append_to adds the same text to_string gives, trailing zeros included, after whatever out
// already holds.
TEST(DecimalTest, AppendToExtendsText) {
  std::string out = "x=";
  Decimal::parse("12.340")->append_to(out);
  EXPECT_EQ(out, "x=12.340");
}

}  // namespace
}  // namespace mervok_lib::core
