/*
 * Tests from_str and to_str for the asset enumerations, and their reading from JSON. Names must
 * match exactly, case and spelling included, and liquidity also accepts fluid and low. JSON
 * accepts a plain string or a one-member object whose value is null. Each fault has a fixed
 * message with line and column.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "domain/asset.h"
#include "read_helpers.h"

namespace mervok_lib::domain::asset {
namespace {

using testing::message_of;
using testing::read_as;

// Each enumeration has its own aliases: low means Fixed for liquidity but Low for risk, and fluid
// is a liquidity name only.
TEST(EnumerationFromStr, ExactNamesAndLiquidityAliases) {
  EXPECT_EQ(from_str<AssetLiquidity>("fluid"), AssetLiquidity::VeryHigh);
  EXPECT_EQ(from_str<AssetLiquidity>("very_high"), AssetLiquidity::VeryHigh);
  EXPECT_EQ(from_str<AssetLiquidity>("fixed"), AssetLiquidity::Fixed);
  EXPECT_EQ(from_str<AssetLiquidity>("low"), AssetLiquidity::Fixed);
  EXPECT_EQ(from_str<AssetRisk>("low"), AssetRisk::Low);
  EXPECT_EQ(from_str<AssetStatus>("hidden"), AssetStatus::Hidden);
  EXPECT_EQ(from_str<AssetNature>("liability"), AssetNature::Liability);
  EXPECT_EQ(from_str<InstitutionType>("payment_platform"), InstitutionType::PaymentPlatform);

  // Matching is exact, so a different case, a space for an underscore, a hyphen, a leading blank
  // or an empty string finds nothing.
  EXPECT_EQ(from_str<AssetLiquidity>("Fixed"), std::nullopt);
  EXPECT_EQ(from_str<AssetLiquidity>("very high"), std::nullopt);
  EXPECT_EQ(from_str<AssetRisk>("fluid"), std::nullopt);
  EXPECT_EQ(from_str<AssetNature>("Asset"), std::nullopt);
  EXPECT_EQ(from_str<AssetStatus>(" active"), std::nullopt);
  EXPECT_EQ(from_str<AssetStatus>(""), std::nullopt);
  EXPECT_EQ(from_str<InstitutionType>("crypto-exchange"), std::nullopt);
}

TEST(EnumerationToStr, EveryLevelReadsBack) {
  // Casting 0 to 5 covers the six institution types named in the fault message below; the later
  // loops cover 3, 2, 4 and 3 values.
  for (int n = 0; n <= 5; ++n) {
    const auto level = static_cast<InstitutionType>(n);
    EXPECT_EQ(from_str<InstitutionType>(to_str(level)), level) << n;
  }
  for (int n = 0; n <= 2; ++n) EXPECT_EQ(from_str<AssetStatus>(to_str(static_cast<AssetStatus>(n))), static_cast<AssetStatus>(n));
  for (int n = 0; n <= 1; ++n) EXPECT_EQ(from_str<AssetNature>(to_str(static_cast<AssetNature>(n))), static_cast<AssetNature>(n));
  for (int n = 0; n <= 3; ++n) {
    EXPECT_EQ(from_str<AssetLiquidity>(to_str(static_cast<AssetLiquidity>(n))), static_cast<AssetLiquidity>(n));
  }
  for (int n = 0; n <= 2; ++n) EXPECT_EQ(from_str<AssetRisk>(to_str(static_cast<AssetRisk>(n))), static_cast<AssetRisk>(n));
  // Fixed prints as fixed, not as its alias low, and names keep their underscores.
  EXPECT_EQ(to_str(AssetLiquidity::Fixed), "fixed");
  EXPECT_EQ(to_str(InstitutionType::CryptoExchange), "crypto_exchange");
}

TEST(EnumerationJson, BothFormsRead) {
  EXPECT_EQ(read_as<AssetLiquidity>(R"("fluid")"), AssetLiquidity::VeryHigh);
  EXPECT_EQ(read_as<AssetLiquidity>(R"("low")"), AssetLiquidity::Fixed);
  EXPECT_EQ(read_as<AssetRisk>(R"("low")"), AssetRisk::Low);
  EXPECT_EQ(read_as<AssetStatus>(R"( { "hidden" : null } )"), AssetStatus::Hidden);
  EXPECT_EQ(read_as<AssetStatus>(R"("\u0061rchived")"), AssetStatus::Archived);
  EXPECT_EQ(read_as<InstitutionType>(R"({"wallet":null})"), InstitutionType::Wallet);
}

TEST(EnumerationJson, Faults) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // Only a string or an object can start an enumeration, so a number, null or array fails at
  // column 1. An object must hold exactly one member whose value is null: a second member fails
  // right after the first null, at column 15, and an empty object fails at column 2. A null key
  // fails at column 5 and an array key at column 1.
  const std::vector<Case> status_cases = {
      {R"("Active")", "unknown variant `Active`, expected one of `active`, `archived`, `hidden` at line 1 column 8"},
      {"0", "expected value at line 1 column 1"},
      {"null", "expected value at line 1 column 1"},
      {"[\"active\"]", "expected value at line 1 column 1"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"hidden": 1})", "invalid type: integer `1`, expected unit at line 1 column 12"},
      {R"({"hidden": "x"})", "invalid type: string \"x\", expected unit at line 1 column 14"},
      {R"({"hidden": nul1})", "expected ident at line 1 column 15"},
      {R"({"hidden": null, "active": null})", "expected value at line 1 column 15"},
      {R"({"hidden": null)", "EOF while parsing an object at line 1 column 15"},
      {R"({"hidden" null})", "expected `:` at line 1 column 11"},
      {R"({"hidden")", "EOF while parsing an object at line 1 column 9"},
      {R"({})", "expected value at line 1 column 2"},
      {R"({null: null})", "invalid type: null, expected variant identifier at line 1 column 5"},
      {R"({[1]: null})", "invalid type: sequence, expected variant identifier at line 1 column 1"},
      {R"({"bogus": null})", "unknown variant `bogus`, expected one of `active`, `archived`, `hidden` at line 1 column 8"},
  };
  for (const auto& c : status_cases) {
    const auto read = read_as<AssetStatus>(c.text);
    ASSERT_FALSE(read.has_value()) << c.text;
    EXPECT_EQ(read.error().display(), c.expected) << c.text;
  }

  EXPECT_EQ(message_of<AssetRisk>(R"("fluid")"), "unknown variant `fluid`, expected one of `low`, `medium`, `high`");
  EXPECT_EQ(message_of<AssetNature>(R"("assets")"), "unknown variant `assets`, expected `asset` or `liability`");
  // The liquidity message lists four names plus the aliases fluid and low, six in all, while the
  // two-name nature message joins them with or.
  EXPECT_EQ(message_of<AssetLiquidity>(R"("Low")"),
            "unknown variant `Low`, expected one of `fluid`, `very_high`, `high`, `medium`, `fixed`, `low`");
  EXPECT_EQ(message_of<InstitutionType>(R"("")"),
            "unknown variant ``, expected one of `bank`, `securities`, `payment_platform`, `crypto_exchange`, "
            "`wallet`, `other`");
}

}  // namespace
}  // namespace mervok_lib::domain::asset
