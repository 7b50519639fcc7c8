// The three decimal reads. Whatever is read prints as plain text that reads
// back to the very same decimal (digits and scale), stays inside the type's
// bounds, and the combined read is the plain read, else the scientific one.

#include <cmath>
#include <cstddef>
#include <cstdint>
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
  return 0;
}
