// Reading institutions, categories and assets from a backup document.

#include "domain/asset.h"
#include "domain/record_reader.h"

namespace mervok_lib::domain::reader {
namespace {

using asset::Asset;
using asset::AssetCategory;
using asset::Institution;

// Each entry pairs a record member with its JSON key; icon is the one field marked
// Absent::Defaults, which lets it be missing and keep its default of none.
constexpr Field<Institution> kInstitutionFields[] = {
    field<&Institution::id>("id"),
    field<&Institution::name>("name"),
    field<&Institution::institution_type>("institution_type"),
    field<&Institution::icon>("icon", Absent::Defaults),
    field<&Institution::sort_order>("sort_order"),
    field<&Institution::is_visible>("is_visible"),
};
// The second text states the field count and is written by hand: it must stay at 6 while
// kInstitutionFields holds six entries and must change along with it.
constexpr RecordShape<Institution> kInstitution{"struct Institution", "struct Institution with 6 elements",
                                                kInstitutionFields};

constexpr Field<AssetCategory> kCategoryFields[] = {
    field<&AssetCategory::id>("id"),
    field<&AssetCategory::institution_id>("institution_id"),
    field<&AssetCategory::name>("name"),
    field<&AssetCategory::sort_order>("sort_order"),
};
// As with institutions, "4 elements" must match the four entries of kCategoryFields.
constexpr RecordShape<AssetCategory> kCategory{"struct AssetCategory", "struct AssetCategory with 4 elements",
                                               kCategoryFields};

// The amounts that may be absent default to 0.0 and the optional members to
// none: the record's own defaults.
constexpr Field<Asset> kAssetFields[] = {
    field<&Asset::id>("id"),
    field<&Asset::category_id>("category_id"),
    field<&Asset::name>("name"),
    field<&Asset::currency>("currency"),
    field<&Asset::current_quantity>("current_quantity"),
    field<&Asset::current_unit_price>("current_unit_price"),
    field<&Asset::current_market_value>("current_market_value"),
    field<&Asset::current_base_market_value>("current_base_market_value", Absent::Defaults),
    field<&Asset::status>("status"),
    field<&Asset::nature>("nature"),
    field<&Asset::liquidity>("liquidity"),
    field<&Asset::risk>("risk"),
    field<&Asset::tags>("tags"),
    field<&Asset::attributes>("attributes", Absent::Defaults),
    field<&Asset::adjusted_cost_basis>("adjusted_cost_basis", Absent::Defaults),
    field<&Asset::adjusted_cost_basis_base>("adjusted_cost_basis_base", Absent::Defaults),
    field<&Asset::realized_pnl>("realized_pnl", Absent::Defaults),
    field<&Asset::realized_pnl_base>("realized_pnl_base", Absent::Defaults),
    field<&Asset::cumulative_invested>("cumulative_invested", Absent::Defaults),
    field<&Asset::cumulative_invested_base>("cumulative_invested_base", Absent::Defaults),
    field<&Asset::cumulative_withdrawn>("cumulative_withdrawn", Absent::Defaults),
    field<&Asset::cumulative_withdrawn_base>("cumulative_withdrawn_base", Absent::Defaults),
    field<&Asset::last_snapshot_value>("last_snapshot_value", Absent::Defaults),
    field<&Asset::last_snapshot_time>("last_snapshot_time", Absent::Defaults),
    field<&Asset::latest_snapshot_time>("latest_snapshot_time", Absent::Defaults),
    field<&Asset::created_at>("created_at", Absent::Defaults),
};
// The count of 26 covers every entry of kAssetFields: the 12 unmarked fields and the 14 marked
// Absent::Defaults alike, so adding or removing a field means changing this text.
constexpr RecordShape<Asset> kAsset{"struct Asset", "struct Asset with 26 elements", kAssetFields};

}  // namespace

// These are the record overloads declared in field_reader.h; the vector reader calls them once per
// list element, and each one fills a freshly appended record through its field table.
bool read_field(Scanner& scanner, Institution& out) { return read_record(scanner, out, kInstitution); }
bool read_field(Scanner& scanner, AssetCategory& out) { return read_record(scanner, out, kCategory); }
bool read_field(Scanner& scanner, Asset& out) { return read_record(scanner, out, kAsset); }

}  // namespace mervok_lib::domain::reader
