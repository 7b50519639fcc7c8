#include "service/xirr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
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
      // 282 - 646x + 332x^2 with x = (1 + r)^(-1/365): the root in range is
      // x = (646 - sqrt(42820)) / 664, r = x^-365 - 1, far beyond 1e21.
      {{{282, day("2025-12-30")}, {-646, day("2025-12-31")}, {332, day("2026-01-01")}}, 3.6855578948926246e+65},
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
      // Every rate fits flows that cancel on their one day; none is given.
      {{-100, day("2021-01-01")}, {100, day("2021-01-01")}},
      // The first or the last day's flows cancel: what is left is one
      // positive flow, whose value only tends to zero at the far ends.
      {{-100, day("2021-01-01")}, {100, day("2021-01-01")}, {50, day("2023-01-01")}},
      {{50, day("2021-01-01")}, {-100, day("2023-01-01")}, {100, day("2023-01-01")}},
  };
  for (const auto& flows : cases) {
    const auto rate = solve(flows);
    ASSERT_TRUE(rate.has_value()) << describe(flows);
    EXPECT_TRUE(std::isnan(*rate)) << describe(flows) << " gave " << *rate;
  }
}

// The value at s = log(1 + r) in long double, scaled by the largest term so
// that neither end of the range overflows; only its sign is used.
int sign_at(const std::vector<CashFlow>& flows, long double s) {
  const auto first = std::min_element(flows.begin(), flows.end(), [](const CashFlow& a, const CashFlow& b) {
                       return a.date < b.date;
                     })->date.days();
  std::vector<std::pair<long double, long double>> terms;  // log magnitude, amount
  long double top = -INFINITY;
  for (const CashFlow& flow : flows) {
    if (flow.amount == 0.0) continue;
    const long double years = static_cast<long double>((flow.date.days() - first).count()) / 365.0L;
    const long double log_size = std::log(std::abs(static_cast<long double>(flow.amount))) - s * years;
    terms.emplace_back(log_size, flow.amount);
    top = std::max(top, log_size);
  }
  long double value = 0.0L;
  for (const auto& [log_size, amount] : terms) value += std::copysign(std::exp(log_size - top), amount);
  return (value > 0.0L) - (value < 0.0L);
}

// Whenever the value has opposite signs just above r = -1 and at the
// largest rate a double holds, a rate is found, and the value changes sign
// across it.
TEST(Xirr, ARootIsFoundWheneverTheValueChangesSignAcrossTheRange) {
  std::mt19937_64 random(20261212);
  std::uniform_int_distribution<int> count(2, 6);
  std::uniform_int_distribution<int> short_span(0, 10);
  std::uniform_int_distribution<int> long_span(0, 3650);
  std::uniform_real_distribution<double> amount(-1000.0, 1000.0);
  const core::Date start = day("2020-01-01");
  int bracketed = 0;
  for (int set = 0; set < 20'000; ++set) {
    std::vector<CashFlow> flows;
    const bool short_holding = set % 2 == 0;
    for (int i = count(random); i > 0; --i) {
      const int offset = short_holding ? short_span(random) : long_span(random);
      flows.push_back({std::round(amount(random) * 100.0) / 100.0, start.plus_days(offset)});
    }
    if (sign_at(flows, -35.0L) * sign_at(flows, 709.78L) >= 0) continue;
    const auto rate = solve(flows);
    if (!rate) continue;  // one-signed or on a single day: not a sign change after all
    ++bracketed;
    ASSERT_TRUE(std::isfinite(*rate)) << describe(flows) << " gave " << *rate;
    // Near r = -1 the rate itself is coarse: neighbouring doubles of r lie
    // far apart in log(1 + r).
    const long double s = std::log1p(static_cast<long double>(*rate));
    const long double coarseness = 4.0L * std::numeric_limits<double>::epsilon() / (1.0L + *rate);
    const long double step = 1e-7L * std::max(1.0L, std::abs(s)) + coarseness;
    EXPECT_LE(sign_at(flows, s - step) * sign_at(flows, s + step), 0) << describe(flows) << " gave " << *rate;
  }
  EXPECT_GT(bracketed, 1000);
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
