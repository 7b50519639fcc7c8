#pragma once
// Replaces the whole portfolio held in one database file with the contents of
// a backup document, in one transaction.

#include <string>
#include <utility>

#include "core/error.h"
#include "infra/db/connection.h"

namespace mervok_lib::service::data_service {

class DataService {
 public:
  // Keeps the path as given; opens nothing.
  explicit DataService(std::string db_path) : db_path_(std::move(db_path)) {}

  const std::string& db_path() const noexcept { return db_path_; }

  // Opens the file by the one open rule (read-write, created when missing,
  // foreign keys on) and runs nothing on it: the file must already carry the
  // schema. A path holding a NUL byte or an engine failure to open gives the
  // database error.
  [[nodiscard]] core::Result<infra::db::Connection> connect() const;

  // Reads `json_text` as a backup document, then on a connection of its own
  // and inside one "BEGIN DEFERRED" transaction empties the portfolio tables,
  // writes the base currency (NULL when the document has none) and every
  // record in document order (institutions, categories, assets, snapshots,
  // life events), recalculates every document asset from its snapshots and
  // commits.
  //
  // All or nothing: any error but a failed recalculation (which leaves that
  // asset as the document gave it) rolls everything back, so the database
  // keeps the portfolio it had. A recalculation error after which the engine
  // has already rolled the transaction back ends the import with that error.
  // A text that is not a backup document fails with the JSON error's message
  // before the file is touched or created. A file without the schema fails
  // with "no such table: life_events" (and a missing file is left behind,
  // created by the open, with no table).
  [[nodiscard]] core::Result<void> import_all_data(std::string json_text) const;

 private:
  std::string db_path_;
};

}  // namespace mervok_lib::service::data_service
