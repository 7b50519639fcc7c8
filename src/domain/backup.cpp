/*
 * Reads a backup document by running the shared record reader over the BackupData field table and
 * then calling the scanner's end_document check. The scanner keeps the first fault, which
 * from_json moves out as the error.
 */
#include "domain/backup.h"

#include <utility>

#include "domain/record_reader.h"

namespace mervok_lib::domain::backup {
namespace {

using reader::Absent;
using reader::field;

// Declaration order, not member order in the text, decides the order in
// which the import writes the lists.
constexpr reader::Field<BackupData> kBackupFields[] = {
    field<&BackupData::version>("version"),
    field<&BackupData::timestamp>("timestamp"),
    field<&BackupData::base_currency>("base_currency", Absent::DefaultsInObject),
    field<&BackupData::institutions>("institutions"),
    field<&BackupData::categories>("categories"),
    field<&BackupData::assets>("assets"),
    field<&BackupData::snapshots>("snapshots"),
    field<&BackupData::life_events>("life_events"),
};
// The "8 elements" text is written by hand and must match the eight entries of kBackupFields.
constexpr reader::RecordShape<BackupData> kBackup{"struct BackupData", "struct BackupData with 8 elements",
                                                  kBackupFields};

}  // namespace

core::Result<BackupData, core::JsonError> BackupData::from_json(std::string_view text) {
  json::Scanner scanner(text);
  BackupData data;
  // The || short-circuits, so end_document runs only after a complete record; a fault from either
  // step leaves its reason in the scanner, and the partly filled data is dropped.
  if (!reader::read_record(scanner, data, kBackup) || !scanner.end_document()) {
    return std::unexpected(scanner.take_error());
  }
  return data;
}

}  // namespace mervok_lib::domain::backup
