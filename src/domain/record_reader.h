#pragma once
// Private to domain/: the common record rules, written once and driven by
// one table of fields per record (name, reader, what happens when absent).
//
// Object form: members in any order; an unknown name's value is skipped; a
// repeated field fails at once with "duplicate field `x`"; at the closing
// brace the absent fields are settled in declaration order ("missing field
// `x`" for the first one that must be present). Positional form: elements in
// declaration order; an array that ends early fails with "invalid length N,
// expected <positional>" at the first field that needs its element; surplus
// elements are "trailing characters". Anything else: "invalid type".

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "domain/field_reader.h"

namespace mervok_lib::domain::reader {

enum class Absent : std::uint8_t {
  Fails,             // must be present, in both forms
  Defaults,          // may be left out of both forms: keeps the record's default
  DefaultsInObject,  // may be left out of an object; the positional form needs its element (null for none)
};

template <class Record>
struct Field {
  std::string_view name;
  bool (*read)(Scanner&, Record&);
  Absent absent;
};

template <class Record>
struct RecordShape {
  std::string_view expected;    // "struct Institution"
  std::string_view positional;  // "struct Institution with 6 elements"
  std::span<const Field<Record>> fields;
};

template <class Record, class T>
Record record_of(T Record::*);
template <auto Member>
using RecordOf = decltype(record_of(Member));

template <auto Member>
bool read_member(Scanner& scanner, RecordOf<Member>& record) {
  return read_field(scanner, record.*Member);
}

// One row of a record's table: `field<&Institution::icon>("icon", Absent::Defaults)`.
template <auto Member>
constexpr Field<RecordOf<Member>> field(std::string_view name, Absent absent = Absent::Fails) {
  return {name, &read_member<Member>, absent};
}

template <class Record>
[[nodiscard]] bool read_object(Scanner& scanner, Record& record, const RecordShape<Record>& shape) {
  const auto fields = shape.fields;
  std::uint32_t seen = 0;  // one bit per field: a record has at most 32
  std::size_t hint = 0;  // documents usually list the fields in declaration order
  bool first = true;
  scanner.bump();
  for (;;) {
    std::string_view key;
    const auto step = scanner.next_key(first, key);
    if (step == Scanner::Step::Fault) return false;
    if (step == Scanner::Step::End) break;

    std::size_t index = fields.size();
    for (std::size_t k = 0; k < fields.size(); ++k) {
      const std::size_t candidate = hint + k < fields.size() ? hint + k : hint + k - fields.size();
      if (fields[candidate].name == key) {
        index = candidate;
        break;
      }
    }
    if (index == fields.size()) {
      if (!scanner.object_colon() || !scanner.skip_value()) return false;
      continue;
    }
    const std::uint32_t bit = std::uint32_t{1} << index;
    if ((seen & bit) != 0) {
      return scanner.fail_in_object("duplicate field `" + std::string(fields[index].name) + "`");
    }
    seen |= bit;
    hint = index + 1 < fields.size() ? index + 1 : 0;
    if (!scanner.object_colon() || !fields[index].read(scanner, record)) return false;
  }
  scanner.bump();  // the closing brace
  for (std::size_t index = 0; index < fields.size(); ++index) {
    if ((seen & (std::uint32_t{1} << index)) == 0 && fields[index].absent == Absent::Fails) {
      return scanner.fail("missing field `" + std::string(fields[index].name) + "`");
    }
  }
  return true;
}

template <class Record>
[[nodiscard]] bool read_positional(Scanner& scanner, Record& record, const RecordShape<Record>& shape) {
  const auto fields = shape.fields;
  bool first = true;
  scanner.bump();
  for (std::size_t index = 0; index < fields.size(); ++index) {
    const auto step = scanner.next_element(first);
    if (step == Scanner::Step::Fault) return false;
    if (step == Scanner::Step::End) {
      // Fields with a default may fall off the end; the first one that may
      // not names the length.
      for (; index < fields.size(); ++index) {
        if (fields[index].absent != Absent::Defaults) {
          return scanner.fail_in_array("invalid length " + std::to_string(index) + ", expected " +
                                       std::string(shape.positional));
        }
      }
      break;
    }
    if (!fields[index].read(scanner, record)) return false;
  }
  return scanner.end_fixed_array();
}

// Reads one record into `record`, which must hold the record's defaults.
template <class Record>
[[nodiscard]] bool read_record(Scanner& scanner, Record& record, const RecordShape<Record>& shape) {
  const int next = scanner.peek_ws();
  if (next == '{') return read_object(scanner, record, shape);
  if (next == '[') return read_positional(scanner, record, shape);
  return wrong_value(scanner, next, shape.expected);
}

}  // namespace mervok_lib::domain::reader
