#pragma once
// The XIRR group: one scenario, "xirr_all_assets", which lists every asset
// and asks the library's analytics service for each one's XIRR. The
// connection, repositories and service are built before the clock starts;
// the listing and the XIRR calls are timed.
//
// Sanity of the last run: {"assets": assets processed, "xirr_solved": assets
// given a rate (NaN counts)}; zeros with no run. An asset without a rate is
// no failure; a repository error stops the runner.

#include <string>

#include "bin/pacelot/frame.h"

namespace pacelot {

void run_xirr_group(DatasetFrame& frame, const std::string& snapshot_count);

}  // namespace pacelot
