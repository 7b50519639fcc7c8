// Reading asset snapshots from a backup document.

#include "domain/record_reader.h"
#include "domain/snapshot.h"

namespace mervok_lib::domain::reader {
namespace {

using snapshot::AssetSnapshot;

// `created_at` and `updated_at` are free text here: carried, never stored.
constexpr Field<AssetSnapshot> kSnapshotFields[] = {
    field<&AssetSnapshot::id>("id"),
    field<&AssetSnapshot::asset_id>("asset_id"),
    field<&AssetSnapshot::snapshot_date>("snapshot_date"),
    field<&AssetSnapshot::quantity>("quantity"),
    field<&AssetSnapshot::unit_price>("unit_price"),
    field<&AssetSnapshot::amount>("amount"),
    field<&AssetSnapshot::currency>("currency"),
    field<&AssetSnapshot::exchange_rate>("exchange_rate"),
    field<&AssetSnapshot::note>("note", Absent::DefaultsInObject),
    field<&AssetSnapshot::created_at>("created_at"),
    field<&AssetSnapshot::updated_at>("updated_at"),
};
// The count of 11 must match the table, for it names the short-array error. For example, an array
// of 9 elements fails as "invalid length 9" at created_at. With 8 elements it fails at note,
// because DefaultsInObject still needs the element.
constexpr RecordShape<AssetSnapshot> kSnapshot{"struct AssetSnapshot", "struct AssetSnapshot with 11 elements",
                                               kSnapshotFields};

}  // namespace

// Any read_field call on an AssetSnapshot comes here; out must already hold the record's defaults.
bool read_field(Scanner& scanner, AssetSnapshot& out) { return read_record(scanner, out, kSnapshot); }

}  // namespace mervok_lib::domain::reader
