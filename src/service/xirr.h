#pragma once
// The annualised internal rate of return of dated cash flows (XIRR).

#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "core/date_time.h"

namespace mervok_lib::service::xirr {

// One dated flow: negative is money put in, positive is money taken out.
struct CashFlow {
  double amount = 0.0;
  core::Date date;
};

// The solver cannot work on the flows at all (as opposed to finding no rate).
class XirrError {
 public:
  explicit XirrError(std::string message) : message_(std::move(message)) {}
  const std::string& message() const noexcept { return message_; }
  std::string debug() const { return "XirrError: " + message_; }

 private:
  std::string message_;
};

// The r > -1 at which sum(amount_i / (1 + r)^((date_i - d0) / 365)) == 0,
// with d0 the earliest date of the list (the flows may come in any order).
//
// Finding no such rate is not a failure: the result is then NaN. That covers
// flows without a root (+100, -50 a year later, +100 a year after that),
// roots too close to -1 to tell apart from it, and flows that all fall on
// one day. When several rates fit, the one that Newton's method reaches from
// 10 % is given, else the one nearest to 0 on a log(1 + r) scale.
//
// Fails only when no rate can exist by construction: fewer than two flows,
// no amount above 0 or none below 0 (0 counts as neither), or an amount that
// is not finite.
[[nodiscard]] std::expected<double, XirrError> solve(const std::vector<CashFlow>& flows);

}  // namespace mervok_lib::service::xirr
