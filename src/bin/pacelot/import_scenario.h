#pragma once
// The import scenario "bulk_import": the library's whole-portfolio import,
// timed on a database file of its own.

#include <filesystem>
#include <string>
#include <string_view>

#include "bin/pacelot/frame.h"

namespace pacelot {

// Deletes `import_db` (failures ignored), creates and migrates it (also with
// no run), then imports `dataset_text` frame.runs times, each run over what
// the one before left, so every run after the first also clears a full
// portfolio. Each run's timed span is a copy of the text and the import
// itself; the service and the text it is copied from are made before the
// clock starts. Run 0 counts the imported assets and snapshots after its
// span for the sanity object {"imported_assets", "imported_snapshots"}.
// Finally the file is deleted again and the result appended.
//
// A failed import writes "import run <k> failed: <debug text>" on standard
// error and exits with status 3 at once, leaving the file on disk. Failures
// to open, migrate or count stop the runner (status 101).
void run_import_scenario(DatasetFrame& frame, const std::filesystem::path& import_db, std::string_view dataset_text,
                         const std::string& snapshot_count);

}  // namespace pacelot
