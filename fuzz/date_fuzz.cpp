// Date::parse. A parsed date writes zero-padded text that reads back equal;
// a refused text gets one of the four reasons.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/date_time.h"
#include "fuzz_check.h"

namespace {

using mervok_lib::core::Date;
using pacelot_fuzz::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = pacelot_fuzz::as_text(data, size);
  const auto date = Date::parse(text);
  if (!date) {
    check(pacelot_fuzz::is_calendar_reason(date.error()), "a refusal gives one of the reasons", date.error());
    return 0;
  }
  check(date->ymd().ok(), "a parsed date is a real day", text);
  const std::string written = date->to_string();
  check(written.size() == 10, "written as %Y-%m-%d", written);
  const auto again = Date::parse(written);
  check(again.has_value() && *again == *date, "the text reads back equal", written);
  check(date->plus_days(0) == *date, "day arithmetic keeps the day", written);
  return 0;
}
