#pragma once
// Strict UTF-8 checks shared by the access layer (column texts) and the
// runner (arguments, file names, dataset texts): no overlong forms, no
// encoded surrogates, nothing above U+10FFFF.

#include <cstddef>
#include <optional>
#include <string_view>

namespace mervok_lib::core {

// Where the first malformed sequence starts and how many of its bytes are
// known bad; 0 when the text simply ends inside the sequence.
struct Utf8Fault {
  std::size_t index;
  std::size_t length;
};

// Length (1 to 4) of the well-formed sequence starting at byte `i` of
// `text`, or 0 when the bytes there form none. Requires i < text.size().
[[nodiscard]] std::size_t utf8_sequence_length(std::string_view text, std::size_t i) noexcept;

[[nodiscard]] std::optional<Utf8Fault> find_utf8_fault(std::string_view text) noexcept;

[[nodiscard]] inline bool is_valid_utf8(std::string_view text) noexcept { return !find_utf8_fault(text); }

}  // namespace mervok_lib::core
