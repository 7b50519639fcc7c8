#pragma once
// The timeline group, run on a dataset's seeded read database:
//   "report_timeline_full"        the raw-SQL timeline over every asset;
//                                 sanity {"points"} of the last run
//   "report_timeline_filtered"    the same over the first half of the asset
//                                 ids in byte order (ceil(n / 2) of n)
//   "report_portfolio_summary"    active assets folded into the summary;
//                                 sanity {"total_assets",
//                                 "total_liabilities", "net_worth"} of run 0
//   "report_timeline_mcp_ranged"  the library's timeline, 2026-03-01 to
//                                 2026-06-30, sampled monthly
// Each run opens its connection before the clock starts and closes it after
// it stops. Every scenario carries the dataset's snapshot-count text.

#include <string>
#include <vector>

#include "bin/pacelot/frame.h"

namespace pacelot {

// The id texts of "SELECT id FROM assets ORDER BY id" on a connection of its
// own. A row whose id is not text is skipped, and a failure while stepping
// ends the list with the ids read so far; only a statement that cannot be
// prepared stops the runner.
[[nodiscard]] std::vector<std::string> read_asset_ids(const std::filesystem::path& read_db);

// The first ceil(n / 2) of n ids, in their order: 1 of 1 or 2, 2 of 3 or 4.
void keep_first_half(std::vector<std::string>& ids);

// Runs the four scenarios in order. With no asset in the read database the
// filtered timeline has nothing to filter by: the runner stops (status 101)
// once the full timeline is done, before the filtered one's first run.
void run_timeline_group(DatasetFrame& frame, const std::string& snapshot_count);

}  // namespace pacelot
