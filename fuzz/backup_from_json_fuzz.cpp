// Whole backup documents through the typed reader. It must never throw, a
// fault must name a place inside the text, and what it reads must survive
// being written out again the way the import stores it.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "domain/backup.h"
#include "fuzz_check.h"
#include "json/reader.h"

namespace {

using namespace mervok_lib;
using pacelot_fuzz::check;

void check_decimal(const core::Decimal& value) {
  const std::string text = value.to_string();
  check(core::Decimal::parse_plain(text) == value, "a read decimal's text reads back equal", text);
}

void check_read(const domain::backup::BackupData& data) {
  for (const auto& asset : data.assets) {
    for (const double value : {asset.current_quantity, asset.current_unit_price, asset.current_market_value,
                               asset.adjusted_cost_basis, asset.realized_pnl, asset.cumulative_invested}) {
      check(std::isfinite(value), "asset numbers are finite", asset.name);
    }
    check(domain::asset::from_str<domain::asset::AssetLiquidity>(domain::asset::to_str(asset.liquidity)) ==
              asset.liquidity,
          "an enumeration's text reads back", domain::asset::to_str(asset.liquidity));
  }
  for (const auto& snapshot : data.snapshots) {
    check_decimal(snapshot.quantity);
    check_decimal(snapshot.unit_price);
    check_decimal(snapshot.amount);
    check_decimal(snapshot.exchange_rate);
    const std::string date = snapshot.snapshot_date.to_string();
    check(core::Date::parse(date) == snapshot.snapshot_date, "a snapshot date's text reads back", date);
  }
  for (const auto& event : data.life_events) {
    for (const core::UtcDateTime& at : {event.created_at, event.updated_at}) {
      const std::string text = at.to_string();
      check(core::UtcDateTime::parse(text) == at, "a stored instant's text reads back equal", text);
    }
  }
}

// Skipping a member checks syntax only: it has no depth limit, converts no
// number, and pairs no surrogate escape (any four hex digits are JSON).
bool only_the_builder_refuses(std::string_view message) {
  return message == "recursion limit exceeded" || message == "number out of range" ||
         message == "lone leading surrogate in hex escape" || message == "unexpected end of hex escape";
}

// The faults of JSON syntax, as opposed to a document's content. Left out:
// "trailing characters", which is also how a positional record refuses a
// surplus element, and "expected value", which is also how an enumeration
// refuses most wrong shapes; both may stand in valid JSON.
bool is_syntax_fault(std::string_view message) {
  for (std::string_view fault :
       {"EOF while parsing a value", "EOF while parsing a list", "EOF while parsing an object",
        "EOF while parsing a string", "expected `:`", "expected `,` or `]`", "expected `,` or `}`", "expected ident",
        "key must be a string", "trailing comma", "invalid number", "number out of range", "invalid escape",
        "control character (\\u0000-\\u001F) found while parsing a string", "lone leading surrogate in hex escape",
        "unexpected end of hex escape", "invalid unicode code point"}) {
    if (message == fault) return true;
  }
  return false;
}

// Where two readers of one text stopped, in reading order.
std::pair<std::size_t, std::size_t> place_of(const core::JsonError& error) { return {error.line(), error.column()}; }

// One fault in one place. The wording may differ where the typed reader
// keeps its own: at the end of the text (which "EOF while parsing ..." it
// is, and "invalid number" for a number cut off there while skipping), for
// a comma before a closing brace while skipping ("key must be a string"
// where a built value has a trailing comma), and where a key should stand
// in an enumeration's object form, which reads whatever stands there as a
// value in order to describe it.
bool same_syntax_fault(const core::JsonError& typed, const core::JsonError& generic) {
  if (place_of(typed) != place_of(generic)) return false;
  const std::string& own = typed.message();
  const std::string& built = generic.message();
  const bool built_at_end = built.starts_with("EOF while parsing");
  return own == built || (built_at_end && (own.starts_with("EOF while parsing") || own == "invalid number")) ||
         (own == "key must be a string" && built == "trailing comma") || built == "key must be a string";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = pacelot_fuzz::as_text(data, size);
  try {
    const auto read = domain::backup::BackupData::from_json(text);
    const auto value = json::parse_value(text);
    if (!read) {
      pacelot_fuzz::check_json_error(read.error(), text);
      // Everything before a syntax fault was read without fault, so the
      // generic reader fails too: in the same place with the same fault, or
      // earlier (at something only it refuses, or where an enumeration's
      // object form reads on to describe a member name that is no string).
      if (is_syntax_fault(read.error().message())) {
        check(!value.has_value(), "a syntax fault is one for the generic reader too", read.error().display());
        check(place_of(value.error()) < place_of(read.error()) || same_syntax_fault(read.error(), value.error()) ||
                  only_the_builder_refuses(value.error().message()),
              "both readers place a syntax fault alike", read.error().display() + " vs " + value.error().display());
      }
      return 0;
    }
    check_read(*read);
    // A document the typed reader takes is JSON, so the generic reader takes
    // it too, short of what only building a value refuses inside a skipped
    // member.
    check(value.has_value() || only_the_builder_refuses(value.error().message()), "a read document is valid JSON",
          value ? std::string() : value.error().display());
  } catch (const std::exception& e) {
    pacelot_fuzz::fail("from_json threw", e.what());
  } catch (...) {
    pacelot_fuzz::fail("from_json threw", "a non-standard exception");
  }
  return 0;
}
