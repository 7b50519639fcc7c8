#include "service/xirr.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace mervok_lib::service::xirr {

namespace {

// One flow as the solver sees it: years after the earliest flow, and amount.
struct Term {
  double years;
  double amount;
};

constexpr double kDaysPerYear = 365.0;
constexpr double kNewtonGuess = 0.1;
constexpr int kNewtonSteps = 100;
constexpr double kNewtonTolerance = 1e-12;
// A converged Newton step must also leave a value this small against the
// size of the discounted flows; near r = -1 the slope can be huge enough to
// make the step tiny far away from any root.
constexpr double kResidualTolerance = 1e-8;

// The fallback searches s = log(1 + r), which maps r in (-1, inf) onto the
// whole line. Below -35, expm1 rounds to -1 and the rate would no longer be
// a rate. The top is just below log of the largest double (709.7827...),
// where 1 + r stops being a number at all.
constexpr double kMinLogRate = -35.0;
constexpr double kMaxLogRate = 709.78;
// Steps start small and grow; they stay finer where real returns lie
// (|s| <= 5 is r from -99.3 % to +14700 %), since two roots closer together
// than one step go unseen. Past kFarLogRate (r above 5e21) the steps grow
// without a cap, so that reaching the top costs a few dozen evaluations.
constexpr double kFirstScanStep = 0.01;
constexpr double kScanGrowth = 1.1;
constexpr double kNearLogRate = 5.0;
constexpr double kNearScanStep = 0.1;
constexpr double kFarLogRate = 50.0;
constexpr double kFarScanStep = 0.5;
constexpr int kBisectionSteps = 200;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Newton's method on the rate itself, from 10 %. Fast for ordinary flows;
// gives up with NaN when it leaves the domain, stalls or lands off a root.
double newton(const std::vector<Term>& terms) {
  double rate = kNewtonGuess;
  for (int i = 0; i < kNewtonSteps; ++i) {
    const double log_base = std::log1p(rate);
    double value = 0.0;
    double slope = 0.0;
    double scale = 0.0;
    for (const Term& term : terms) {
      const double discounted = term.amount * std::exp(-term.years * log_base);
      value += discounted;
      slope -= term.years * discounted;
      scale += std::abs(discounted);
    }
    slope /= 1.0 + rate;
    if (!std::isfinite(value) || !std::isfinite(slope)) return kNaN;
    if (value == 0.0) return rate;
    if (slope == 0.0) return kNaN;
    const double next = rate - value / slope;
    if (!std::isfinite(next) || next <= -1.0) return kNaN;
    if (std::abs(next - rate) <= kNewtonTolerance * std::max(1.0, std::abs(rate))) {
      return std::abs(value) <= kResidualTolerance * scale ? next : kNaN;
    }
    rate = next;
  }
  return kNaN;
}

// The flows of each day added up, in date order, leaving out days whose
// flows cancel: the scan below discounts relative to the first and the last
// of these, which must not be zero for the sign to mean anything.
std::vector<Term> net_by_day(std::vector<Term> terms) {
  std::stable_sort(terms.begin(), terms.end(), [](const Term& a, const Term& b) { return a.years < b.years; });
  std::vector<Term> days;
  for (const Term& term : terms) {
    if (!days.empty() && days.back().years == term.years) {
      days.back().amount += term.amount;
    } else {
      days.push_back(term);
    }
  }
  std::erase_if(days, [](const Term& day) { return day.amount == 0.0; });
  return days;
}

// The net present value at s = log(1 + r) of net_by_day's terms, multiplied
// by a positive factor that makes the first day's (s >= 0) or the last day's
// (s < 0) discount 1 and every other one at most 1: exp overflows for no s,
// and a value that underflows towards the far end still keeps that day's
// amount, so its sign, which is all the bracketing needs, is that of the
// true value.
double scaled_value(const std::vector<Term>& days, double log_rate) {
  if (days.empty()) return 0.0;
  const double shift = log_rate < 0.0 ? days.back().years : days.front().years;
  double value = 0.0;
  for (const Term& day : days) value += day.amount * std::exp(-log_rate * (day.years - shift));
  return value;
}

// Bisection between two log rates whose values have opposite signs.
double bisect(const std::vector<Term>& days, double low, double low_value, double high) {
  for (int i = 0; i < kBisectionSteps; ++i) {
    const double mid = low + (high - low) / 2.0;
    if (mid == low || mid == high) break;
    const double value = scaled_value(days, mid);
    if (value == 0.0) return mid;
    if ((value < 0.0) == (low_value < 0.0)) {
      low = mid;
      low_value = value;
    } else {
      high = mid;
    }
  }
  return low + (high - low) / 2.0;
}

// Walks outwards from r = 0 in both directions with growing steps until the
// value changes sign, then bisects: it cannot diverge, and it finds the root
// nearest to 0 unless two roots fall between neighbouring grid points.
double bracket_and_bisect(const std::vector<Term>& days) {
  const double at_zero = scaled_value(days, 0.0);
  if (at_zero == 0.0) return 0.0;

  double up = 0.0, up_value = at_zero;
  double down = 0.0, down_value = at_zero;
  double step = kFirstScanStep;
  while (up < kMaxLogRate || down > kMinLogRate) {
    if (up < kMaxLogRate) {
      const double next = std::min(up + step, kMaxLogRate);
      const double value = scaled_value(days, next);
      if (value == 0.0) return std::expm1(next);
      if ((value < 0.0) != (up_value < 0.0)) return std::expm1(bisect(days, up, up_value, next));
      up = next;
      up_value = value;
    }
    if (down > kMinLogRate) {
      const double next = std::max(down - step, kMinLogRate);
      const double value = scaled_value(days, next);
      if (value == 0.0) return std::expm1(next);
      if ((value < 0.0) != (down_value < 0.0)) return std::expm1(bisect(days, down, down_value, next));
      down = next;
      down_value = value;
    }
    const bool near = up < kNearLogRate || down > -kNearLogRate;
    step *= kScanGrowth;
    if (up < kFarLogRate) step = std::min(step, near ? kNearScanStep : kFarScanStep);
  }
  return kNaN;
}

}  // namespace

std::expected<double, XirrError> solve(const std::vector<CashFlow>& flows) {
  if (flows.size() < 2) {
    return std::unexpected(XirrError("at least two cash flows are needed, found " + std::to_string(flows.size())));
  }
  bool has_inflow = false;
  bool has_outflow = false;
  auto earliest = flows.front().date.days();
  auto latest = earliest;
  for (const CashFlow& flow : flows) {
    if (!std::isfinite(flow.amount)) return std::unexpected(XirrError("a cash flow amount is not finite"));
    has_inflow = has_inflow || flow.amount > 0.0;
    has_outflow = has_outflow || flow.amount < 0.0;
    earliest = std::min(earliest, flow.date.days());
    latest = std::max(latest, flow.date.days());
  }
  if (!has_inflow || !has_outflow) {
    return std::unexpected(XirrError("cash flows need at least one positive and one negative amount"));
  }
  // On a single day discounting changes nothing: either every rate fits or
  // none does, and neither is a rate to report.
  if (earliest == latest) return kNaN;

  std::vector<Term> terms;
  terms.reserve(flows.size());
  for (const CashFlow& flow : flows) {
    const auto days = (flow.date.days() - earliest).count();
    terms.push_back(Term{static_cast<double>(days) / kDaysPerYear, flow.amount});
  }
  const double rate = newton(terms);
  if (!std::isnan(rate)) return rate;
  return bracket_and_bisect(net_by_day(std::move(terms)));
}

}  // namespace mervok_lib::service::xirr
