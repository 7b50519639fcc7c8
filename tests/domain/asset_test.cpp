/*
 * Tests reading Asset through the read_as and message_of helpers, both from a JSON object keyed by
 * member name and from a positional array. Object texts are built from the required members,
 * dropping some by index and appending extras, so each case changes one thing. Positional texts
 * take a prefix of a 27-element list. The cases check the defaults for members left out, the
 * liquidity alias, the exact fault messages, and which array lengths the positional form accepts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "domain/asset.h"
#include "read_helpers.h"

namespace mervok_lib::domain::asset {
namespace {

using testing::message_of;
using testing::read_as;

// The 12 members that must be present, in declaration order.
const std::vector<std::string> kRequired = {
    R"("id":"11111111-2222-4333-8444-555555555555")",
    R"("category_id":"66666666-7777-4888-9999-aaaaaaaaaaaa")",
    R"("name":"Fund")",
    R"("currency":"USD")",
    R"("current_quantity":5)",
    R"("current_unit_price":1.5)",
    R"("current_market_value":7.5)",
    R"("status":"active")",
    R"("nature":"liability")",
    R"("liquidity":{"fluid":null})",
    R"("risk":"high")",
    R"("tags":["a","b"])",
};

// The required members, less those at `skip`, plus `extra`.
std::string asset_object(const std::string& extra = "", std::vector<std::size_t> skip = {}) {
  std::string text = "{";
  for (std::size_t k = 0; k < kRequired.size(); ++k) {
    if (std::find(skip.begin(), skip.end(), k) != skip.end()) continue;
    // A comma goes before every member but the first; a size above 1 means something already
    // follows the opening brace.
    if (text.size() > 1) text += ',';
    text += kRequired[k];
  }
  // Extra members come after the required ones, so a name repeated here is seen second and is the
  // one reported as the duplicate.
  if (!extra.empty()) text += (text.size() > 1 ? "," : "") + extra;
  return text + "}";
}

// The first `count` elements of a full positional asset.
std::string asset_array(std::size_t count, const std::string& replace_at = "", std::size_t at = 99) {
  // Index 7 is current_base_market_value, 8 to 11 are the status, nature, liquidity and risk
  // names, 12 is tags and 13 is attributes as a JSON string. Index 21 carries
  // cumulative_withdrawn_base, 22 last_snapshot_value and 25 created_at. Index 26 is surplus and
  // only serves the too-long case. The default at of 99 lies past every index, so nothing is
  // replaced.
  const std::vector<std::string> elements = {
      R"("11111111-2222-4333-8444-555555555555")", R"("66666666-7777-4888-9999-aaaaaaaaaaaa")",
      R"("Fund")", R"("USD")", "5", "1.5", "7.5", "2", R"("hidden")", R"("asset")", R"("high")", R"("low")",
      R"([])", R"("{\"k\":1}")", "1", "2", "3", "4", "5", "6", "7", "8", "9", R"("2024-01-01")",
      R"("2024-02-01")", R"("2024-03-01 10:00:00")", R"("surplus")"};
  std::string text = "[";
  for (std::size_t k = 0; k < count; ++k) {
    if (k > 0) text += ", ";
    text += k == at ? replace_at : elements[k];
  }
  return text + "]";
}

// The alias fluid reads as VeryHigh; members left out take 0.0 for numbers and nullopt for
// optional members.
TEST(AssetRead, RequiredMembersOnlyGiveTheDefaults) {
  const auto read = read_as<Asset>(asset_object());
  ASSERT_TRUE(read.has_value()) << read.error().display();
  EXPECT_EQ(read->name, "Fund");
  EXPECT_EQ(read->current_quantity, 5.0);
  EXPECT_EQ(read->current_unit_price, 1.5);
  EXPECT_EQ(read->nature, AssetNature::Liability);
  EXPECT_EQ(read->liquidity, AssetLiquidity::VeryHigh);
  EXPECT_EQ(read->risk, AssetRisk::High);
  EXPECT_EQ(read->tags, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(read->current_base_market_value, 0.0);
  EXPECT_EQ(read->cumulative_withdrawn_base, 0.0);
  EXPECT_EQ(read->attributes, std::nullopt);
  EXPECT_EQ(read->last_snapshot_value, std::nullopt);
  EXPECT_EQ(read->last_snapshot_time, std::nullopt);
  EXPECT_EQ(read->latest_snapshot_time, std::nullopt);
  EXPECT_EQ(read->created_at, std::nullopt);
}

// Null gives nullopt, the date members keep any text even when it is empty or not a date, and the
// unknown member unit is skipped whatever it nests.
TEST(AssetRead, OptionalMembersAndFreeTexts) {
  const auto read = read_as<Asset>(asset_object(
      R"("attributes":null,"last_snapshot_value":null,"realized_pnl":-2.5,"last_snapshot_time":"not a date",)"
      R"("latest_snapshot_time":"","created_at":"2024-03-01 10:00:00","unit":{"x":[1,2,{}]})"));
  ASSERT_TRUE(read.has_value()) << read.error().display();
  EXPECT_EQ(read->attributes, std::nullopt);
  EXPECT_EQ(read->last_snapshot_value, std::nullopt);
  EXPECT_EQ(read->realized_pnl, -2.5);
  EXPECT_EQ(read->last_snapshot_time, "not a date");
  EXPECT_EQ(read->latest_snapshot_time, "");
  EXPECT_EQ(read->created_at, "2024-03-01 10:00:00");

  // Index 11 drops the required tags so the extra can supply an empty list.
  const auto empty_tags = read_as<Asset>(asset_object(R"("tags":[])", {11}));
  ASSERT_TRUE(empty_tags.has_value());
  EXPECT_TRUE(empty_tags->tags.empty());
}

TEST(AssetRead, ObjectFormFaults) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // With currency and status both dropped, only currency, the earlier in declaration order, is
  // named. Name differs in case from name, so it is skipped as unknown. attributes accepts a
  // string or null but no object. A repeated member is refused even when it is optional.
  const std::vector<Case> cases = {
      {asset_object("", {3, 7}), "missing field `currency`"},
      {asset_object("", {11}), "missing field `tags`"},
      {asset_object("", {2}), "missing field `name`"},
      {asset_object(R"("Name":"x")", {2}), "missing field `name`"},
      {asset_object(R"("current_base_market_value":null)"), "invalid type: null, expected f64"},
      {asset_object(R"("current_quantity":"5")", {4}), "invalid type: string \"5\", expected f64"},
      {asset_object(R"("tags":null)", {11}), "invalid type: null, expected a sequence"},
      {asset_object(R"("tags":[1])", {11}), "invalid type: integer `1`, expected a string"},
      {asset_object(R"("name":"Fund")"), "duplicate field `name`"},
      {asset_object(R"("attributes":null,"attributes":null)"), "duplicate field `attributes`"},
      {asset_object(R"("created_at":"a","created_at":"a")"), "duplicate field `created_at`"},
      {asset_object(R"("last_snapshot_value":"1")"), "invalid type: string \"1\", expected f64"},
      {asset_object(R"("attributes":{})"), "invalid type: map, expected a string"},
      {asset_object(R"("status":"Active")", {7}),
       "unknown variant `Active`, expected one of `active`, `archived`, `hidden`"},
      {"null", "invalid type: null, expected struct Asset"},
  };
  for (const auto& c : cases) EXPECT_EQ(message_of<Asset>(c.text), c.expected) << c.text;
}

// Thirteen elements, ending with tags, are enough; later members take their defaults.
TEST(AssetRead, PositionalForm) {
  const auto shortest = read_as<Asset>(asset_array(13));
  ASSERT_TRUE(shortest.has_value()) << shortest.error().display();
  EXPECT_EQ(shortest->current_base_market_value, 2.0);
  EXPECT_EQ(shortest->status, AssetStatus::Hidden);
  EXPECT_EQ(shortest->liquidity, AssetLiquidity::High);
  EXPECT_EQ(shortest->risk, AssetRisk::Low);
  EXPECT_EQ(shortest->attributes, std::nullopt);
  EXPECT_EQ(shortest->adjusted_cost_basis, 0.0);

  const auto full = read_as<Asset>(asset_array(26));
  ASSERT_TRUE(full.has_value()) << full.error().display();
  EXPECT_EQ(full->attributes, R"({"k":1})");
  EXPECT_EQ(full->cumulative_withdrawn_base, 8.0);
  EXPECT_EQ(full->last_snapshot_value, 9.0);
  EXPECT_EQ(full->created_at, "2024-03-01 10:00:00");

  const auto null_attributes = read_as<Asset>(asset_array(14, "null", 13));
  ASSERT_TRUE(null_attributes.has_value());
  EXPECT_EQ(null_attributes->attributes, std::nullopt);

  // The message gives the full 26 elements even though 13 are accepted.
  EXPECT_EQ(message_of<Asset>(asset_array(12)), "invalid length 12, expected struct Asset with 26 elements");
  EXPECT_EQ(message_of<Asset>(asset_array(7)), "invalid length 8, expected struct Asset with 26 elements");
  // A 27th element is refused as trailing characters, not as a length fault.
  EXPECT_EQ(message_of<Asset>(asset_array(27)), "trailing characters");
  // Null at index 7 shows that current_base_market_value, though it may be left off, must be a
  // number when given.
  EXPECT_EQ(message_of<Asset>(asset_array(13, "null", 7)), "invalid type: null, expected f64");
}

}  // namespace
}  // namespace mervok_lib::domain::asset
