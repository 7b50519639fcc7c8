#pragma once
// Private to domain/: reading one field of a record from JSON, one overload
// per field kind. Each read skips the blanks before its value, consumes the
// value and leaves the scanner after it; on a fault it records the fault in
// the scanner and returns false, and the field is left in an unspecified
// state (the whole read is abandoned).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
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

// Lists of records grow as elements arrive, and growing a vector of large
// records by doubling costs a copy of every element and fresh pages at each
// step. The elements of a list tend to be alike, so the first one's size in
// the text predicts how many the rest of the text can hold: that many are
// reserved at once (capped at twice the remaining text's size in memory, and
// only for lists that would grow a few times), and a reservation that proved
// far too generous is given back when the list closes. Lists of texts (tags)
// are short and grow the ordinary way.
template <class T>
void reserve_for_rest(std::vector<T>& out, std::size_t first_bytes, std::size_t remaining_bytes) {
  constexpr std::size_t kWorthIt = 64;
  const std::size_t by_text = remaining_bytes / (first_bytes == 0 ? 1 : first_bytes);
  const std::size_t by_memory = 2 * remaining_bytes / sizeof(T);
  const std::size_t estimate = 1 + (by_text < by_memory ? by_text : by_memory);
  if (estimate > kWorthIt) out.reserve(estimate);
}

template <class T>
void give_back_reservation(std::vector<T>& out) {
  if (out.capacity() > 2 * out.size() + 64) out.shrink_to_fit();
}

// A JSON array, possibly empty, each element read as T and appended to
// `out`; null is no list ("a sequence").
template <class T>
[[nodiscard]] bool read_field(Scanner& scanner, std::vector<T>& out) {
  constexpr bool kRecords = !std::is_same_v<T, std::string>;
  const int next = scanner.peek_ws();
  if (next != '[') return wrong_value(scanner, next, "a sequence");
  scanner.bump();
  const std::size_t list_start = scanner.offset();
  bool first = true;
  for (;;) {
    switch (scanner.next_element(first)) {
      case Scanner::Step::Fault:
        return false;
      case Scanner::Step::End:
        scanner.bump();
        if constexpr (kRecords) give_back_reservation(out);
        return true;
      case Scanner::Step::Item:
        if (!read_field(scanner, out.emplace_back())) return false;
        if constexpr (kRecords) {
          if (out.size() == 1) reserve_for_rest(out, scanner.offset() - list_start, scanner.remaining());
        }
        break;
    }
  }
}

}  // namespace mervok_lib::domain::reader
