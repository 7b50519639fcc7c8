#include "service/xirr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/date_time.h"

namespace mervok_lib::service::xirr {
namespace {

core::Date day(std::string_view text) { return core::Date::parse(text).value(); }

std::string describe(const std::vector<CashFlow>& flows) {
  std::string out;
  for (const CashFlow& flow : flows) out += std::to_string(flow.amount) + "@" + flow.date.to_string() + " ";
  return out;
}

const std::vector<CashFlow> kPublishedExample = {
    {-10000, day("2008-01-01")}, {2750, day("2008-03-01")}, {4250, day("2008-10-30")},
    {3250, day("2009-02-15")},   {2750, day("2009-04-01")},
};

TEST(Xirr, PublishedSpreadsheetExample) {
  const auto rate = solve(kPublishedExample);
  ASSERT_TRUE(rate.has_value());
  // The published 0.373362535 is the spreadsheet's own, coarser result; the
  // exact root (checked by an independent bisection) is 0.3733625335188...
  EXPECT_NEAR(*rate, 0.373362535, 2e-9);
  EXPECT_NEAR(*rate, 0.37336253351883136, 1e-12);
}

TEST(Xirr, FlowOrderDoesNotMatterTheEarliestDateIsTheBase) {
  std::vector<CashFlow> shuffled = kPublishedExample;
  std::reverse(shuffled.begin(), shuffled.end());
  std::swap(shuffled[1], shuffled[3]);
  const auto rate = solve(shuffled);
  ASSERT_TRUE(rate.has_value());
  EXPECT_NEAR(*rate, 0.37336253351883136, 1e-12);
}

// Roots known in closed form: 365-day years (2021-2023 has no leap day).
TEST(Xirr, KnownRoots) {
  struct Case {
    std::vector<CashFlow> flows;
    double rate;
  };
  const Case cases[] = {
      {{{-100, day("2021-01-01")}, {200, day("2022-01-01")}}, 1.0},                         // doubling in a year
      {{{-1000, day("2021-01-01")}, {800, day("2022-01-01")}}, -0.2},                       // a loss
      {{{-100, day("2021-01-01")}, {121, day("2023-01-01")}}, 0.1},                         // two years
      {{{-1000, day("2021-01-01")}, {1, day("2022-01-01")}}, -0.999},                       // near -1
      {{{-1, day("2021-01-01")}, {1000, day("2022-01-01")}}, 999.0},                        // very large
      {{{100, day("2021-01-01")}, {-110, day("2022-01-01")}}, 0.1},                         // borrowing
      {{{-100, day("2021-01-01")}, {0, day("2021-06-01")}, {110, day("2022-01-01")}}, 0.1}, // a zero flow
      {{{-100, day("2021-01-01")}, {-100, day("2022-01-01")}, {231, day("2023-01-01")}}, 0.1},
  };
  for (const Case& c : cases) {
    const auto rate = solve(c.flows);
    ASSERT_TRUE(rate.has_value()) << describe(c.flows);
    EXPECT_NEAR(*rate, c.rate, 1e-9 * std::max(1.0, std::abs(c.rate))) << describe(c.flows);
  }
}

TEST(Xirr, ShortHoldingGivesLargeAnnualisedRate) {
  // 10 % in 10 days: (1.1)^(365/10) - 1.
  const auto rate = solve({{-100, day("2021-01-01")}, {110, day("2021-01-11")}});
  ASSERT_TRUE(rate.has_value());
  EXPECT_NEAR(*rate, std::pow(1.1, 36.5) - 1.0, 1e-9 * std::pow(1.1, 36.5));
}

TEST(Xirr, NoRateIsNotANumberNotAFailure) {
  const std::vector<std::vector<CashFlow>> cases = {
      // -100 + 250x - 200x^2 < 0 for every x = 1/(1+r): no root at all.
      {{-100, day("2021-01-01")}, {250, day("2022-01-01")}, {-200, day("2023-01-01")}},
      // Everything on one day: discounting changes nothing.
      {{-100, day("2021-01-01")}, {150, day("2021-01-01")}},
  };
  for (const auto& flows : cases) {
    const auto rate = solve(flows);
    ASSERT_TRUE(rate.has_value()) << describe(flows);
    EXPECT_TRUE(std::isnan(*rate)) << describe(flows) << " gave " << *rate;
  }
}

TEST(Xirr, FailsOnlyWhereNoRateCanExist) {
  struct Case {
    std::vector<CashFlow> flows;
    std::string message;
  };
  const Case cases[] = {
      {{}, "at least two cash flows are needed, found 0"},
      {{{-100, day("2021-01-01")}}, "at least two cash flows are needed, found 1"},
      {{{-100, day("2021-01-01")}, {-5, day("2022-01-01")}},
       "cash flows need at least one positive and one negative amount"},
      {{{0, day("2021-01-01")}, {5, day("2022-01-01")}}, "cash flows need at least one positive and one negative amount"},
      {{{-100, day("2021-01-01")}, {INFINITY, day("2022-01-01")}}, "a cash flow amount is not finite"},
      {{{-100, day("2021-01-01")}, {NAN, day("2022-01-01")}}, "a cash flow amount is not finite"},
  };
  for (const Case& c : cases) {
    const auto rate = solve(c.flows);
    ASSERT_FALSE(rate.has_value()) << describe(c.flows);
    EXPECT_EQ(rate.error().message(), c.message) << describe(c.flows);
    EXPECT_EQ(rate.error().debug(), "XirrError: " + c.message);
  }
}

}  // namespace
}  // namespace mervok_lib::service::xirr
