#include "core/date_time.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace mervok_lib::core {

namespace {

using namespace std::chrono;

constexpr const char* kInvalid = "input contains invalid characters";
constexpr const char* kPremature = "premature end of input";
constexpr const char* kTrailing = "trailing input";
constexpr const char* kOutOfRange = "input is out of range";

// The instants a four-digit year can write.
constexpr sys_seconds kFirstSecond = sys_days(year(0) / January / 1);
constexpr sys_seconds kLastSecond = sys_days(year(9999) / December / 31) + days(1) - seconds(1);

// Reads fixed fields front to back. Every read reports the first fault it
// meets: the end of the text, or a character that does not belong there.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  // Between `min` and `max` decimal digits; stops early at a non-digit once
  // `min` are read.
  const char* digits(std::size_t min, std::size_t max, int& value) {
    value = 0;
    for (std::size_t count = 0; count < max; ++count) {
      if (at_ == text_.size()) return count < min ? kPremature : nullptr;
      const char c = text_[at_];
      if (c < '0' || c > '9') return count < min ? kInvalid : nullptr;
      value = value * 10 + (c - '0');
      ++at_;
    }
    return nullptr;
  }

  const char* literal(char expected) {
    if (at_ == text_.size()) return kPremature;
    if (text_[at_] != expected) return kInvalid;
    ++at_;
    return nullptr;
  }

  // The next character, or '\0' at the end (never a character we accept).
  char peek() const noexcept { return at_ < text_.size() ? text_[at_] : '\0'; }
  bool at_end() const noexcept { return at_ == text_.size(); }
  void skip() noexcept { ++at_; }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// Either the date or the reason it is not one.
const char* scan_date(Scanner& in, std::size_t min_digits, int& y, int& m, int& d) {
  if (const char* fault = in.digits(4, 4, y)) return fault;
  if (const char* fault = in.literal('-')) return fault;
  if (const char* fault = in.digits(min_digits, 2, m)) return fault;
  if (const char* fault = in.literal('-')) return fault;
  return in.digits(min_digits, 2, d);
}

char* put2(char* out, unsigned value) noexcept {
  out[0] = static_cast<char>('0' + value / 10);
  out[1] = static_cast<char>('0' + value % 10);
  return out + 2;
}

void append_ymd(std::string& out, const year_month_day& ymd) {
  int y = static_cast<int>(ymd.year());
  char buffer[16];
  char* p = buffer;
  if (y < 0) {
    *p++ = '-';
    y = -y;
  }
  // Years are four digits wide; a wider one (never read, only reachable by
  // arithmetic) keeps all its digits.
  char digits[8];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + y % 10);
    y /= 10;
  } while (y > 0);
  for (int pad = count; pad < 4; ++pad) *p++ = '0';
  while (count > 0) *p++ = digits[--count];
  *p++ = '-';
  p = put2(p, static_cast<unsigned>(ymd.month()));
  *p++ = '-';
  p = put2(p, static_cast<unsigned>(ymd.day()));
  out.append(buffer, p);
}

}  // namespace

std::expected<Date, std::string> Date::parse(std::string_view text) {
  Scanner in(text);
  int y = 0;
  int m = 0;
  int d = 0;
  if (const char* fault = scan_date(in, 1, y, m, d)) return std::unexpected(std::string(fault));
  if (!in.at_end()) return std::unexpected(std::string(kTrailing));
  const year_month_day ymd{year(y), month(static_cast<unsigned>(m)), day(static_cast<unsigned>(d))};
  if (!ymd.ok()) return std::unexpected(std::string(kOutOfRange));
  return Date(ymd);
}

Date Date::today_local() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return Date(year_month_day{year(local.tm_year + 1900), month(static_cast<unsigned>(local.tm_mon + 1)),
                             day(static_cast<unsigned>(local.tm_mday))});
}

std::string Date::to_string() const {
  std::string out;
  append_to(out);
  return out;
}

void Date::append_to(std::string& out) const { append_ymd(out, ymd_); }

Date Date::plus_days(std::int64_t n) const noexcept {
  return Date(year_month_day(days() + std::chrono::days(n)));
}

Date Date::monday_on_or_before() const noexcept {
  // c_encoding: Sunday is 0, so Monday is 0 days back after the shift.
  const unsigned since_monday = (weekday().c_encoding() + 6) % 7;
  return plus_days(-static_cast<std::int64_t>(since_monday));
}

std::expected<UtcDateTime, std::string> UtcDateTime::parse(std::string_view text) {
  Scanner in(text);
  int y = 0;
  int mo = 0;
  int d = 0;
  int h = 0;
  int mi = 0;
  int s = 0;
  auto fail = [](const char* reason) { return std::unexpected(std::string(reason)); };

  if (const char* fault = scan_date(in, 2, y, mo, d)) return fail(fault);
  if (in.peek() == 't') {
    in.skip();
  } else if (const char* fault = in.literal('T')) {
    return fail(fault);
  }
  if (const char* fault = in.digits(2, 2, h)) return fail(fault);
  if (const char* fault = in.literal(':')) return fail(fault);
  if (const char* fault = in.digits(2, 2, mi)) return fail(fault);
  if (const char* fault = in.literal(':')) return fail(fault);
  if (const char* fault = in.digits(2, 2, s)) return fail(fault);

  std::uint32_t nanos = 0;
  if (in.peek() == '.') {
    in.skip();
    int digit = 0;
    if (const char* fault = in.digits(1, 1, digit)) return fail(fault);
    std::uint32_t scale = 100'000'000;
    nanos = static_cast<std::uint32_t>(digit) * scale;
    // Digits past the ninth are below a nanosecond and dropped.
    while (in.peek() >= '0' && in.peek() <= '9') {
      scale /= 10;
      nanos += static_cast<std::uint32_t>(in.peek() - '0') * scale;
      in.skip();
    }
  }

  int offset_minutes = 0;
  const char zone = in.peek();
  if (zone == 'Z' || zone == 'z') {
    in.skip();
  } else if (zone == '+' || zone == '-') {
    in.skip();
    int oh = 0;
    int om = 0;
    if (const char* fault = in.digits(2, 2, oh)) return fail(fault);
    if (const char* fault = in.literal(':')) return fail(fault);
    if (const char* fault = in.digits(2, 2, om)) return fail(fault);
    if (oh > 23 || om > 59) return fail(kOutOfRange);
    offset_minutes = (zone == '-' ? -1 : 1) * (oh * 60 + om);
  } else {
    return fail(in.at_end() ? kPremature : kInvalid);
  }
  if (!in.at_end()) return fail(kTrailing);

  const year_month_day ymd{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
  // A leap second (:60) is refused: the instant type has none to hold it.
  if (!ymd.ok() || h > 23 || mi > 59 || s > 59) return fail(kOutOfRange);

  // The offset can carry an instant out of the years the text form has
  // digits for; such an instant could not be written back.
  const sys_seconds utc_second = sys_days(ymd) + hours(h) + minutes(mi) + seconds(s) - minutes(offset_minutes);
  if (utc_second < kFirstSecond || utc_second > kLastSecond) return fail(kOutOfRange);
  return UtcDateTime(utc_second, nanos);
}

UtcDateTime UtcDateTime::now() {
  const auto at = system_clock::now();
  const sys_seconds whole = floor<seconds>(at);
  return UtcDateTime(whole, static_cast<std::uint32_t>(duration_cast<nanoseconds>(at - whole).count()));
}

std::string UtcDateTime::to_string() const {
  const sys_days day_start = floor<days>(second_);
  const auto total_seconds = (second_ - day_start).count();
  std::uint32_t fraction = nanosecond_;

  std::string out;
  out.reserve(35);
  append_ymd(out, year_month_day(day_start));
  char buffer[32];
  char* p = buffer;
  *p++ = 'T';
  p = put2(p, static_cast<unsigned>(total_seconds / 3600));
  *p++ = ':';
  p = put2(p, static_cast<unsigned>(total_seconds / 60 % 60));
  *p++ = ':';
  p = put2(p, static_cast<unsigned>(total_seconds % 60));
  if (fraction != 0) {
    int width = 9;
    if (fraction % 1'000'000 == 0) {
      width = 3;
      fraction /= 1'000'000;
    } else if (fraction % 1'000 == 0) {
      width = 6;
      fraction /= 1'000;
    }
    *p++ = '.';
    for (int i = width - 1; i >= 0; --i) {
      p[i] = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    p += width;
  }
  for (char c : std::string_view("+00:00")) *p++ = c;
  out.append(buffer, p);
  return out;
}

}  // namespace mervok_lib::core
