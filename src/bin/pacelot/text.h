#pragma once
// Byte-level text checks for what the runner takes from outside: arguments,
// file names and dataset files arrive as raw bytes.

#include <string>
#include <string_view>

namespace pacelot {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF,
// no sequence cut short. The empty text is valid.
[[nodiscard]] bool is_valid_utf8(std::string_view bytes) noexcept;

// The text in double quotes for messages: quotation mark and backslash get a
// backslash, line feed, tab and carriage return their short escapes, other
// control characters \u{XX}; bytes that are not part of valid UTF-8 are
// shown as \xXX so that a faulty argument or path stays visible.
[[nodiscard]] std::string debug_quote(std::string_view bytes);

}  // namespace pacelot
