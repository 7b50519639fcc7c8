// The three decimal reads. Whatever is read prints as plain text that reads
// back to the very same decimal (digits and scale), stays inside the type's
// bounds, and the combined read is the plain read, else the scientific one.
// The first eight bytes, taken as a double, go through from_f64, which must
// give back that double when it gives a decimal at all.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "core/decimal.h"
#include "fuzz_check.h"

namespace {

using mervok_lib::core::Decimal;
using pacelot_fuzz::check;

void check_value(const Decimal& value, std::string_view text) {
  const std::string written = value.to_string();
  const std::string context = std::string(text) + " -> " + written;
  check(value.scale() <= Decimal::kMaxScale, "scale within bounds", context);
  check((value.coefficient() >> 96) == 0, "coefficient within 96 bits", context);
  check(!(value.is_negative() && value.coefficient() == 0), "zero has no sign", context);
  check(Decimal::parse_plain(written) == value, "the text reads back equal", context);
  std::string appended = "x";
  value.append_to(appended);
  check(appended == "x" + written, "append_to writes to_string", context);
  check(std::isfinite(value.to_f64()), "a decimal converts to a finite double", context);
}

void check_from_f64(double value) {
  const std::optional<Decimal> decimal = Decimal::from_f64(value);
  if (!std::isfinite(value)) {
    check(!decimal.has_value(), "a value that is not finite has no decimal");
    return;
  }
  if (!decimal) return;  // too many digits for the type
  // == takes -0.0 and 0.0 alike: a decimal zero has no sign.
  check(decimal->to_f64() == value, "from_f64 gives back the double", decimal->to_string());
  check(Decimal::parse_plain(decimal->to_string()) == decimal, "from_f64's text reads back",
        decimal->to_string());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = pacelot_fuzz::as_text(data, size);
  const std::optional<Decimal> plain = Decimal::parse_plain(text);
  const std::optional<Decimal> scientific = Decimal::parse_scientific(text);
  const std::optional<Decimal> either = Decimal::parse(text);

  check(either == (plain ? plain : scientific), "parse is plain, else scientific", text);
  check(!(plain && scientific), "no text is both plain and scientific", text);
  if (plain) check_value(*plain, text);
  if (scientific) check_value(*scientific, text);
  if (either) check_from_f64(either->to_f64());

  if (size >= sizeof(double)) {
    double raw = 0;
    std::memcpy(&raw, data, sizeof raw);
    check_from_f64(raw);
  }
  return 0;
}
