// The five enumerations: one table of names per enumeration, read both from
// stored text and from JSON, so that an unknown text is a fault the caller
// sees rather than a silent first level.

#include "domain/asset.h"

#include <array>
#include <span>
#include <string>
#include <utility>

#include "domain/field_reader.h"

namespace mervok_lib::domain::asset {
namespace {

// One accepted text and the level number it stands for; several texts may share one number, as the
// liquidity aliases do.
struct LevelName {
  std::string_view text;
  std::uint8_t level;
};

// Pairs a table with its hand-written list of accepted texts, so a new text must go into both or
// the unknown-variant message will not name it.
struct LevelNames {
  std::span<const LevelName> names;
  // The unknown-variant message's list of every accepted text.
  std::string_view expected;
};

// Each level number must equal the underlying value of the matching enumerator in asset.h, since
// the readers turn it into the enumeration with a plain cast: "archived" gives 1,
// AssetStatus::Archived.
constexpr LevelName kStatusNames[] = {{"active", 0}, {"archived", 1}, {"hidden", 2}};
constexpr LevelName kNatureNames[] = {{"asset", 0}, {"liability", 1}};
// "fluid" and "low" are read but never written: older rows and documents use them.
constexpr LevelName kLiquidityNames[] = {{"fluid", 0},  {"very_high", 0}, {"high", 1},
                                         {"medium", 2}, {"fixed", 3},     {"low", 3}};
// Each table is searched on its own, so "low" is level 0 here but level 3 (Fixed) in the liquidity
// table.
constexpr LevelName kRiskNames[] = {{"low", 0}, {"medium", 1}, {"high", 2}};
constexpr LevelName kInstitutionTypeNames[] = {{"bank", 0},           {"securities", 1},
                                               {"payment_platform", 2}, {"crypto_exchange", 3},
                                               {"wallet", 4},          {"other", 5}};

constexpr LevelNames kStatus{kStatusNames, "one of `active`, `archived`, `hidden`"};
constexpr LevelNames kNature{kNatureNames, "`asset` or `liability`"};
constexpr LevelNames kLiquidity{kLiquidityNames, "one of `fluid`, `very_high`, `high`, `medium`, `fixed`, `low`"};
constexpr LevelNames kRisk{kRiskNames, "one of `low`, `medium`, `high`"};
constexpr LevelNames kInstitutionType{kInstitutionTypeNames,
                                      "one of `bank`, `securities`, `payment_platform`, `crypto_exchange`, "
                                      "`wallet`, `other`"};

// Linear search in table order, where the first match wins; an empty or unknown text matches
// nothing and gives nullopt.
std::optional<std::uint8_t> find_level(const LevelNames& table, std::string_view text) noexcept {
  for (const LevelName& name : table.names) {
    if (name.text == text) return name.level;
  }
  return std::nullopt;
}

// Example: "fluid" in the liquidity table finds level 0 and casts to AssetLiquidity::VeryHigh.
template <class Level>
std::optional<Level> level_from_str(const LevelNames& table, std::string_view text) noexcept {
  const auto level = find_level(table, text);
  if (!level) return std::nullopt;
  return static_cast<Level>(*level);
}

// The level's name as a JSON string whose opening quote was consumed.
bool read_level_name(json::Scanner& scanner, const LevelNames& table, std::uint8_t& out) {
  std::string_view text;
  if (!scanner.read_string(text)) return false;
  const auto level = find_level(table, text);
  if (!level) {
    // The text is copied into the message because it is only a view into the scanner; "cash" as a
    // status gives "unknown variant `cash`, expected one of `active`, `archived`, `hidden`".
    return scanner.fail("unknown variant `" + std::string(text) + "`, expected " + std::string(table.expected));
  }
  out = *level;
  return true;
}

// Either "name" or {"name": null}.
bool read_level(json::Scanner& scanner, const LevelNames& table, std::uint8_t& out) {
  // The first non-blank character chooses the form: a quote for the plain name, an opening brace
  // for the one-member object such as {"hidden": null}, and anything else is a fault.
  int next = scanner.peek_ws();
  if (next == '"') {
    scanner.bump();
    return read_level_name(scanner, table, out);
  }
  if (next != '{') {
    // A number, an array or any other value reports "expected value"; running out of text reports
    // the EOF message instead.
    return scanner.fail_peek(next == json::Scanner::kEof ? "EOF while parsing a value" : "expected value");
  }
  scanner.bump();
  next = scanner.peek_ws();
  if (next == '"') {
    scanner.bump();
    if (!read_level_name(scanner, table, out)) return false;
  } else if (!reader::wrong_value(scanner, next, "variant identifier")) {
    return false;
  }
  if (!scanner.object_colon()) return false;
  next = scanner.peek_ws();
  // The member's value must be the literal null: the 'n' is consumed here and parse_ident checks
  // the remaining three letters.
  if (next == 'n') {
    scanner.bump();
    if (!scanner.parse_ident("ull")) return false;
  } else if (!reader::wrong_value(scanner, next, "unit")) {
    return false;
  }
  // What follows the null is judged without being consumed.
  next = scanner.peek_ws();
  // Only one member is allowed: {"active": null, "hidden": null} stops at the comma with "expected
  // value".
  if (next == '}') {
    scanner.bump();
    return true;
  }
  return scanner.fail(next == json::Scanner::kEof ? "EOF while parsing an object" : "expected value");
}

template <class Level>
bool read_level_into(json::Scanner& scanner, const LevelNames& table, Level& out) {
  // Copied to out only after a successful read, so a fault leaves out untouched.
  std::uint8_t level = 0;
  if (!read_level(scanner, table, level)) return false;
  out = static_cast<Level>(level);
  return true;
}

}  // namespace

template <>
std::optional<AssetStatus> from_str<AssetStatus>(std::string_view text) noexcept {
  return level_from_str<AssetStatus>(kStatus, text);
}
template <>
std::optional<AssetNature> from_str<AssetNature>(std::string_view text) noexcept {
  return level_from_str<AssetNature>(kNature, text);
}
template <>
std::optional<AssetLiquidity> from_str<AssetLiquidity>(std::string_view text) noexcept {
  return level_from_str<AssetLiquidity>(kLiquidity, text);
}
template <>
std::optional<AssetRisk> from_str<AssetRisk>(std::string_view text) noexcept {
  return level_from_str<AssetRisk>(kRisk, text);
}
template <>
std::optional<InstitutionType> from_str<InstitutionType>(std::string_view text) noexcept {
  return level_from_str<InstitutionType>(kInstitutionType, text);
}

// The switch names every enumerator; the trailing return runs only for a byte outside them, for
// example a status cast from 7, and falls back to level 0's text.
std::string_view to_str(AssetStatus level) noexcept {
  switch (level) {
    case AssetStatus::Active:
      return "active";
    case AssetStatus::Archived:
      return "archived";
    case AssetStatus::Hidden:
      return "hidden";
  }
  return "active";
}

std::string_view to_str(AssetNature level) noexcept {
  switch (level) {
    case AssetNature::Asset:
      return "asset";
    case AssetNature::Liability:
      return "liability";
  }
  return "asset";
}

// Only the four canonical texts are written, so a value read as "fluid" or "low" comes back out as
// "very_high" or "fixed".
std::string_view to_str(AssetLiquidity level) noexcept {
  switch (level) {
    case AssetLiquidity::VeryHigh:
      return "very_high";
    case AssetLiquidity::High:
      return "high";
    case AssetLiquidity::Medium:
      return "medium";
    case AssetLiquidity::Fixed:
      return "fixed";
  }
  return "very_high";
}

std::string_view to_str(AssetRisk level) noexcept {
  switch (level) {
    case AssetRisk::Low:
      return "low";
    case AssetRisk::Medium:
      return "medium";
    case AssetRisk::High:
      return "high";
  }
  return "low";
}

std::string_view to_str(InstitutionType level) noexcept {
  switch (level) {
    case InstitutionType::Bank:
      return "bank";
    case InstitutionType::Securities:
      return "securities";
    case InstitutionType::PaymentPlatform:
      return "payment_platform";
    case InstitutionType::CryptoExchange:
      return "crypto_exchange";
    case InstitutionType::Wallet:
      return "wallet";
    case InstitutionType::Other:
      return "other";
  }
  // Unlike the other four, an out-of-range institution type falls back to "other", level 5, rather
  // than to level 0.
  return "other";
}

}  // namespace mervok_lib::domain::asset

namespace mervok_lib::domain::reader {

// These reader overloads are defined in this file so they can reach its file-local tables and
// read_level_into.
bool read_field(Scanner& scanner, asset::AssetStatus& out) { return asset::read_level_into(scanner, asset::kStatus, out); }
bool read_field(Scanner& scanner, asset::AssetNature& out) { return asset::read_level_into(scanner, asset::kNature, out); }
bool read_field(Scanner& scanner, asset::AssetLiquidity& out) {
  return asset::read_level_into(scanner, asset::kLiquidity, out);
}
bool read_field(Scanner& scanner, asset::AssetRisk& out) { return asset::read_level_into(scanner, asset::kRisk, out); }
bool read_field(Scanner& scanner, asset::InstitutionType& out) {
  return asset::read_level_into(scanner, asset::kInstitutionType, out);
}

}  // namespace mervok_lib::domain::reader
