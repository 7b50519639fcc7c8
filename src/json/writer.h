#pragma once
// JSON text output: compact and pretty (two-space indent), numbers in the
// shortest round-trip form of core::append_f64, non-finite numbers as null.

#include <string>
#include <string_view>

#include "json/value.h"

namespace mervok_lib::json {

// Appends `text` in double quotes with JSON escapes: \" \\ \n \t \r \b \f,
// other control characters as \u00XX (lower-case hex); everything else,
// non-ASCII included, unchanged.
void append_quoted(std::string& out, std::string_view text);

// No whitespace outside strings.
std::string to_compact(const Value& value);

// Each member or element on its own line indented two spaces per level,
// "key": value, "," at line ends, "[]" and "{}" for empty containers, no
// line end after the last bracket.
std::string to_pretty(const Value& value);

}  // namespace mervok_lib::json
