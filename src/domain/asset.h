#pragma once
// The portfolio's classifications and its three upper levels: institutions,
// asset categories and assets.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/uuid.h"

namespace mervok_lib::domain::asset {

// Each enumeration is one byte whose value is the level's number.
enum class AssetStatus : std::uint8_t { Active = 0, Archived = 1, Hidden = 2 };
enum class AssetNature : std::uint8_t { Asset = 0, Liability = 1 };
enum class AssetLiquidity : std::uint8_t { VeryHigh = 0, High = 1, Medium = 2, Fixed = 3 };
enum class AssetRisk : std::uint8_t { Low = 0, Medium = 1, High = 2 };
enum class InstitutionType : std::uint8_t {
  Bank = 0,
  Securities = 1,
  PaymentPlatform = 2,
  CryptoExchange = 3,
  Wallet = 4,
  Other = 5,
};

// Stored text -> level (`from_str<AssetStatus>(text)`): exact, case-sensitive,
// no trimming. Liquidity also reads "fluid" (very_high) and "low" (fixed).
// nullopt is the failure, which carries no detail: each caller decides what
// it means. Defined for the five enumerations above.
template <class Level>
std::optional<Level> from_str(std::string_view text) noexcept;
template <> std::optional<AssetStatus> from_str<AssetStatus>(std::string_view text) noexcept;
template <> std::optional<AssetNature> from_str<AssetNature>(std::string_view text) noexcept;
template <> std::optional<AssetLiquidity> from_str<AssetLiquidity>(std::string_view text) noexcept;
template <> std::optional<AssetRisk> from_str<AssetRisk>(std::string_view text) noexcept;
template <> std::optional<InstitutionType> from_str<InstitutionType>(std::string_view text) noexcept;

// Level -> its lower-case text ("active", "very_high", "fixed", "crypto_exchange", ...).
// The liquidity aliases are never written.
std::string_view to_str(AssetStatus level) noexcept;
std::string_view to_str(AssetNature level) noexcept;
std::string_view to_str(AssetLiquidity level) noexcept;
std::string_view to_str(AssetRisk level) noexcept;
// The display form of an institution type is its text.
std::string_view to_str(InstitutionType level) noexcept;

struct Institution {
  core::Uuid id;
  std::string name;
  InstitutionType institution_type = InstitutionType::Other;
  std::optional<std::string> icon;
  std::int32_t sort_order = 0;
  bool is_visible = true;
};

struct AssetCategory {
  core::Uuid id;
  core::Uuid institution_id;
  std::string name;
  std::int32_t sort_order = 0;
};

// One asset or liability. The *_base twins are carried from a backup document
// only: never stored, read back from the database as 0.
struct Asset {
  core::Uuid id;
  core::Uuid category_id;
  std::string name;
  std::string currency;
  double current_quantity = 0.0;
  double current_unit_price = 0.0;
  double current_market_value = 0.0;
  double current_base_market_value = 0.0;
  AssetStatus status = AssetStatus::Active;
  AssetNature nature = AssetNature::Asset;
  AssetLiquidity liquidity = AssetLiquidity::VeryHigh;
  AssetRisk risk = AssetRisk::Low;
  std::vector<std::string> tags;
  std::optional<std::string> attributes;
  double adjusted_cost_basis = 0.0;
  double adjusted_cost_basis_base = 0.0;
  double realized_pnl = 0.0;
  double realized_pnl_base = 0.0;
  double cumulative_invested = 0.0;
  double cumulative_invested_base = 0.0;
  double cumulative_withdrawn = 0.0;
  double cumulative_withdrawn_base = 0.0;
  std::optional<double> last_snapshot_value;
  std::optional<std::string> last_snapshot_time;
  std::optional<std::string> latest_snapshot_time;
  std::optional<std::string> created_at;
};

}  // namespace mervok_lib::domain::asset
