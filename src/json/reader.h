#pragma once
// Generic reads over the typed reader's scanner, for stored JSON texts (an
// asset's tags and attributes). The typed record reading lives beside the
// records in domain/.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "json/value.h"

namespace mervok_lib::json {

// The whole text as one JSON value (blanks around it allowed). Whole numbers
// that fit become int64 (above INT64_MAX: uint64), every other number a
// double (-0 included); a repeated object key keeps its last value. Nesting
// is limited to 127 levels ("recursion limit exceeded"), since the value is
// built and destroyed recursively. Faults carry the messages and places of
// the typed reader.
[[nodiscard]] std::expected<Value, core::JsonError> parse_value(std::string_view text);

// The whole text as a JSON array of strings (escapes decoded); nullopt for
// any other text, a malformed one included.
[[nodiscard]] std::optional<std::vector<std::string>> parse_string_array(std::string_view text);

}  // namespace mervok_lib::json
