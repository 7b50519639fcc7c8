// The query layer's own enumeration tables: display texts, the tolerant
// reading of stored texts, and the texts its filters bind.

#include "service/mcp/db.h"

namespace mervok_lib::service::mcp::db {
namespace {

constexpr char ascii_lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// `lower` is already lower-case. Only ASCII letters fold, so no multi-byte
// character can turn into a match.
constexpr bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower) noexcept {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (ascii_lower(text[i]) != lower[i]) return false;
  }
  return true;
}

}  // namespace

std::string_view display_text(AssetStatus level) noexcept {
  switch (level) {
    case AssetStatus::Active: return kStatusActive;
    case AssetStatus::Archived: return kStatusArchived;
    case AssetStatus::Hidden: return kStatusHidden;
  }
  return kStatusActive;
}

std::string_view display_text(AssetNature level) noexcept {
  switch (level) {
    case AssetNature::Asset: return kNatureAsset;
    case AssetNature::Liability: return kNatureLiability;
  }
  return kNatureAsset;
}

std::string_view display_text(AssetLiquidity level) noexcept {
  switch (level) {
    case AssetLiquidity::VeryHigh: return kLiquidityVeryHigh;
    case AssetLiquidity::High: return kLiquidityHigh;
    case AssetLiquidity::Medium: return kLiquidityMedium;
    case AssetLiquidity::Fixed: return kLiquidityLow;
  }
  return kLiquidityMedium;
}

std::string_view display_text(AssetRisk level) noexcept {
  switch (level) {
    case AssetRisk::Low: return kRiskLow;
    case AssetRisk::Medium: return kRiskMedium;
    case AssetRisk::High: return kRiskHigh;
  }
  return kRiskMedium;
}

AssetStatus denormalize_status(std::string_view text) noexcept {
  if (equals_ignoring_ascii_case(text, "active")) return AssetStatus::Active;
  if (equals_ignoring_ascii_case(text, "archived")) return AssetStatus::Archived;
  if (equals_ignoring_ascii_case(text, "hidden")) return AssetStatus::Hidden;
  return AssetStatus::Active;
}

AssetNature denormalize_nature(std::string_view text) noexcept {
  return equals_ignoring_ascii_case(text, "liability") ? AssetNature::Liability : AssetNature::Asset;
}

AssetLiquidity denormalize_liquidity(std::string_view text) noexcept {
  if (equals_ignoring_ascii_case(text, "very_high") || equals_ignoring_ascii_case(text, "fluid")) {
    return AssetLiquidity::VeryHigh;
  }
  if (equals_ignoring_ascii_case(text, "high")) return AssetLiquidity::High;
  if (equals_ignoring_ascii_case(text, "medium")) return AssetLiquidity::Medium;
  if (equals_ignoring_ascii_case(text, "low") || equals_ignoring_ascii_case(text, "fixed")) {
    return AssetLiquidity::Fixed;
  }
  return AssetLiquidity::Medium;
}

AssetRisk denormalize_risk(std::string_view text) noexcept {
  if (equals_ignoring_ascii_case(text, "low")) return AssetRisk::Low;
  if (equals_ignoring_ascii_case(text, "medium")) return AssetRisk::Medium;
  if (equals_ignoring_ascii_case(text, "high")) return AssetRisk::High;
  return AssetRisk::Medium;
}

std::string_view filter_text(AssetStatus level) noexcept {
  switch (level) {
    case AssetStatus::Active: return "active";
    case AssetStatus::Archived: return "archived";
    case AssetStatus::Hidden: return "hidden";
  }
  return "active";
}

std::string_view filter_text(AssetNature level) noexcept {
  switch (level) {
    case AssetNature::Asset: return "asset";
    case AssetNature::Liability: return "liability";
  }
  return "asset";
}

std::string_view filter_text(AssetLiquidity level) noexcept {
  switch (level) {
    case AssetLiquidity::VeryHigh: return "very_high";
    case AssetLiquidity::High: return "high";
    case AssetLiquidity::Medium: return "medium";
    // "fixed", not "low": the asset repository stores the lowest level as
    // "fixed", so an equality test on "low" would match none of its rows.
    // (Rows still holding the column default "fluid" are likewise not
    // matched by "very_high"; nothing in the system filters on liquidity.)
    case AssetLiquidity::Fixed: return "fixed";
  }
  return "medium";
}

std::string_view filter_text(AssetRisk level) noexcept {
  switch (level) {
    case AssetRisk::Low: return "low";
    case AssetRisk::Medium: return "medium";
    case AssetRisk::High: return "high";
  }
  return "medium";
}

}  // namespace mervok_lib::service::mcp::db
