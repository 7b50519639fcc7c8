// Uuid::parse. A parsed id writes as 36 lower-case characters that read back
// to the same id; a refused text gets one of the four reasons.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/uuid.h"
#include "fuzz_check.h"

namespace {

using mervok_lib::core::Uuid;
using pacelot_fuzz::check;

// True only for exactly kTextLength characters, with '-' at places 8, 13, 18 and 23 and 0-9 or a-f
// everywhere else. Upper-case hex therefore fails.
bool is_lower_hyphenated(std::string_view text) {
  if (text.size() != Uuid::kTextLength) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen_place ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Compares prefixes only, since each message goes on to the character, length, count or group it
// found.
bool starts_with_a_reason(std::string_view reason) {
  for (std::string_view prefix :
       {"invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], found `",
        "invalid length: expected length 32 for simple format, found ", "invalid group count: expected 5, found ",
        "invalid group length in group "}) {
    if (reason.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = pacelot_fuzz::as_text(data, size);
  const auto id = Uuid::parse(text);
  if (!id) {
    check(starts_with_a_reason(id.error()), "a refusal gives one of the reasons", id.error());
    return 0;
  }
  const std::string written = id->to_string();
  check(is_lower_hyphenated(written), "written as lower-case hyphenated text", written);
  // The buffer starts zeroed, so any place write_to leaves unwritten stays NUL and fails the
  // comparison with to_string.
  std::array<char, Uuid::kTextLength> buffer{};
  id->write_to(buffer.data());
  check(std::string_view(buffer.data(), buffer.size()) == written, "write_to writes to_string", written);
  const auto again = Uuid::parse(written);
  check(again.has_value() && *again == *id, "the text reads back equal", written);
  // The nil id is the one equal to a default-constructed Uuid.
  check(id->is_nil() == (*id == Uuid()), "nil is all zero", written);
  return 0;
}
