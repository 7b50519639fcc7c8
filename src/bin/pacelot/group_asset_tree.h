#pragma once
// The asset-tree group: one scenario, "asset_tree_fanout", which walks
// institutions, their categories and their assets through the asset
// repository's listings, one listing per tree node on a connection of its
// own, and looks up the latest snapshot of every asset whose currency is not
// exactly "USD". Connection set-up and teardown are part of the measured
// walk, so every connection is opened and closed inside the timed span; at
// most three (institution, category and asset level) are open at once.
//
// Sanity of run 0: {"ipc_calls": 1 + institutions + categories,
// "total_assets_seen": assets listed}; absent with no run. The latest-
// snapshot lookups are not counted and their errors are ignored; a failed
// listing stops the runner.

#include <string>

#include "bin/pacelot/frame.h"

namespace pacelot {

void run_asset_tree_group(DatasetFrame& frame, const std::string& snapshot_count);

}  // namespace pacelot
