#pragma once
// Byte-level text checks for what the runner takes from outside: arguments,
// file names and dataset files arrive as raw bytes.

#include <string>
#include <string_view>

#include "core/utf8.h"

namespace pacelot {

using mervok_lib::core::is_valid_utf8;

// The text in double quotes for messages: quotation mark and backslash get a
// backslash, line feed, tab and carriage return their short escapes, other
// control characters \u{XX}; bytes that are not part of valid UTF-8 are
// shown as \xXX so that a faulty argument or path stays visible.
[[nodiscard]] std::string debug_quote(std::string_view bytes);

}  // namespace pacelot
