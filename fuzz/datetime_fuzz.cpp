// UtcDateTime::parse. A parsed instant writes RFC 3339 text in UTC that reads
// back to the same instant (the import stores that text); a refused text gets
// one of the four reasons.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/date_time.h"
#include "fuzz_check.h"

namespace {

using mervok_lib::core::UtcDateTime;
using pacelot_fuzz::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = pacelot_fuzz::as_text(data, size);
  const auto at = UtcDateTime::parse(text);
  if (!at) {
    check(pacelot_fuzz::is_calendar_reason(at.error()), "a refusal gives one of the reasons", at.error());
    return 0;
  }
  const std::string written = at->to_string();
  check(written.ends_with("+00:00"), "written in UTC", written);
  const auto again = UtcDateTime::parse(written);
  check(again.has_value(), "the text reads back", written + ": " + (again ? std::string() : again.error()));
  check(*again == *at, "the text reads back equal", std::string(text) + " -> " + written);
  return 0;
}
