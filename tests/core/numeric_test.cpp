/*
 * Tests round2, format_f64, append_f64 and append_plain_f64 against exact expected texts and
 * values. format_f64 must give text that from_chars reads back to the same double, and null for
 * infinities and NaN. append_plain_f64 never uses an exponent.
 */
#include "core/numeric.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace mervok_lib::core {
namespace {

TEST(Round2Test, HalfAwayFromZeroOnTheFloatItself) {
  struct Case {
    double in;
    double want;
  };
  const std::vector<Case> cases = {
      {1.005, 1.0},    // the double is just below 1.005, and so is its product
      {2.675, 2.68},   // also just below, but the product rounds up to 267.5
      {0.125, 0.13},   {-0.125, -0.13}, {1234.5678, 1234.57},
      {-0.004, -0.0},  {0.0, 0.0},      {1e300, 1e300},
  };
  // EXPECT_EQ compares doubles exactly and -0.0 equals 0.0, so the sign of a zero result is not
  // checked here.
  for (const Case& c : cases) EXPECT_EQ(round2(c.in), c.want) << c.in;
}

TEST(FormatF64Test, ResultsDocumentNumberForm) {
  struct Case {
    double in;
    const char* want;
  };
  // Plain notation holds from 1e-5 up to just below 1e16, and whole values keep a .0 there;
  // outside that range the exponent form is used, with + only before a positive exponent.
  const std::vector<Case> cases = {
      {12.5, "12.5"},
      {3.0, "3.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {40.25, "40.25"},
      {-7.5, "-7.5"},
      {0.1, "0.1"},
      {0.00123, "0.00123"},
      {0.000025, "0.000025"},
      {1e-5, "0.00001"},
      {9.999999999999999e-6, "9.999999999999999e-6"},
      {1e-6, "1e-6"},
      {2.5e-7, "2.5e-7"},
      {1000000000000000.0, "1000000000000000.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1e+16"},
      {1.2345e20, "1.2345e+20"},
      {1e300, "1e+300"},
      {-1e300, "-1e+300"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {123456.789, "123456.789"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_f64(c.in), c.want) << c.want;
    // Only finite inputs are read back, since null is not a number from_chars can read.
    if (std::isfinite(c.in)) {
      double back = 0;
      const std::string text = format_f64(c.in);
      std::from_chars(text.data(), text.data() + text.size(), back);
      EXPECT_EQ(back, c.in) << c.want;
    }
  }
}

TEST(FormatF64Test, AppendsToExistingText) {
  std::string out = "ms=";
  append_f64(out, 41.5);
  EXPECT_EQ(out, "ms=41.5");
}

TEST(AppendPlainF64Test, NoExponentAndNoFractionWhenWhole) {
  struct Case {
    double in;
    const char* want;
  };
  // Whole values drop the fraction, so 100.0 gives 100, and tiny or huge values are spelled out:
  // 1.5e-10 has nine zeros after the point before 15, and 1e20 has twenty zeros after the 1.
  const std::vector<Case> cases = {
      {1.5, "1.5"},     {100.0, "100"},  {1e-7, "0.0000001"}, {1e20, "100000000000000000000"},
      {0.1, "0.1"},     {-2.25, "-2.25"}, {0.0, "0"},          {-0.0, "-0"},
      {123.456, "123.456"}, {1.5e-10, "0.00000000015"},
  };
  for (const Case& c : cases) {
    std::string out;
    append_plain_f64(out, c.in);
    EXPECT_EQ(out, c.want) << c.want;
  }
}

}  // namespace
}  // namespace mervok_lib::core
