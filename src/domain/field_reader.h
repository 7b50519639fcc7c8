#pragma once
// Private to domain/: reading one field of a record from JSON, one overload
// per field kind. Each read skips the blanks before its value, consumes the
// value and leaves the scanner after it; on a fault it records the fault in
// the scanner and returns false, and the field is left in an unspecified
// state (the whole read is abandoned).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date_time.h"
#include "core/decimal.h"
#include "core/uuid.h"
#include "domain/asset.h"
#include "domain/life_event.h"
#include "domain/snapshot.h"
#include "json/scanner.h"

namespace mervok_lib::domain::reader {

using json::Scanner;

// A string holding a UUID in any accepted form; "a formatted UUID string".
[[nodiscard]] bool read_field(Scanner& scanner, core::Uuid& out);
// Any string; "a string".
[[nodiscard]] bool read_field(Scanner& scanner, std::string& out);
// A string, or null for none.
[[nodiscard]] bool read_field(Scanner& scanner, std::optional<std::string>& out);
// A whole number from -2147483648 to 2147483647; "i32".
[[nodiscard]] bool read_field(Scanner& scanner, std::int32_t& out);
// Any number, to the nearest double; "f64".
[[nodiscard]] bool read_field(Scanner& scanner, double& out);
// Any number, or null for none.
[[nodiscard]] bool read_field(Scanner& scanner, std::optional<double>& out);
// true or false; "a boolean".
[[nodiscard]] bool read_field(Scanner& scanner, bool& out);
// A string holding "%Y-%m-%d"; a faulty text fails with the parser's reason.
[[nodiscard]] bool read_field(Scanner& scanner, core::Date& out);
// A string holding an RFC 3339 date-time with an offset, kept in UTC.
[[nodiscard]] bool read_field(Scanner& scanner, core::UtcDateTime& out);
// A string (plain, else scientific notation) or a number: whole numbers that
// fit 64 bits exactly, others through their shortest plain text.
[[nodiscard]] bool read_field(Scanner& scanner, core::Decimal& out);

// Enumerations (asset.cpp): a string naming a level, or an object whose one
// member is named after the level and holds null.
[[nodiscard]] bool read_field(Scanner& scanner, asset::AssetStatus& out);
[[nodiscard]] bool read_field(Scanner& scanner, asset::AssetNature& out);
[[nodiscard]] bool read_field(Scanner& scanner, asset::AssetLiquidity& out);
[[nodiscard]] bool read_field(Scanner& scanner, asset::AssetRisk& out);
[[nodiscard]] bool read_field(Scanner& scanner, asset::InstitutionType& out);

// Records (object or positional form), each beside its record.
[[nodiscard]] bool read_field(Scanner& scanner, asset::Institution& out);
[[nodiscard]] bool read_field(Scanner& scanner, asset::AssetCategory& out);
[[nodiscard]] bool read_field(Scanner& scanner, asset::Asset& out);
[[nodiscard]] bool read_field(Scanner& scanner, snapshot::AssetSnapshot& out);
[[nodiscard]] bool read_field(Scanner& scanner, life_event::LifeEvent& out);

// "EOF while parsing a value" at the end of the text, else the wrong-type
// fault for `expected`. Always returns false.
bool wrong_value(Scanner& scanner, int next, std::string_view expected);

// A JSON array, possibly empty, each element read as T and appended to
// `out`, which grows as elements arrive; null is no list ("a sequence").
template <class T>
[[nodiscard]] bool read_field(Scanner& scanner, std::vector<T>& out) {
  const int next = scanner.peek_ws();
  if (next != '[') return wrong_value(scanner, next, "a sequence");
  scanner.bump();
  bool first = true;
  for (;;) {
    switch (scanner.next_element(first)) {
      case Scanner::Step::Fault:
        return false;
      case Scanner::Step::End:
        scanner.bump();
        return true;
      case Scanner::Step::Item:
        if (!read_field(scanner, out.emplace_back())) return false;
        break;
    }
  }
}

}  // namespace mervok_lib::domain::reader
