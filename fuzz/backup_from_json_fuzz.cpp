// Whole backup documents through the typed reader. It must never throw, a
// fault must name a place inside the text, and what it reads must survive
// being written out again the way the import stores it.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = pacelot_fuzz::as_text(data, size);
  try {
    const auto read = domain::backup::BackupData::from_json(text);
    if (!read) {
      pacelot_fuzz::check_json_error(read.error(), text);
      return 0;
    }
    check_read(*read);
    // A document the typed reader takes is JSON, so the generic reader takes
    // it too, short of what only building a value refuses inside a skipped
    // member.
    const auto value = json::parse_value(text);
    check(value.has_value() || only_the_builder_refuses(value.error().message()), "a read document is valid JSON",
          value ? std::string() : value.error().display());
  } catch (const std::exception& e) {
    pacelot_fuzz::fail("from_json threw", e.what());
  } catch (...) {
    pacelot_fuzz::fail("from_json threw", "a non-standard exception");
  }
  return 0;
}
