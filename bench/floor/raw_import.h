#pragma once
// The SQL work of one whole-portfolio import, on the raw C API: the same
// statement texts in the same order with the same bound values as the
// library's import, each statement prepared afresh, all inside one
// "BEGIN DEFERRED" ... "COMMIT". What the library adds on top of this is its
// own overhead.

#include <cstdint>
#include <string>

#include "raw_sql.h"
#include "rows.h"

namespace bench::floor {

// Opens `db_path` (already migrated), clears the portfolio, writes `rows`,
// runs the per-asset recalculation statements (a SELECT of the asset, a
// SELECT of its snapshots, an UPDATE with the precomputed values), commits
// and closes. On failure the connection is closed inside its transaction,
// which rolls everything back. Returns the number of rows the recalculation
// read (every asset and each of its stored snapshots).
[[nodiscard]] SqlResult<std::uint64_t> import_rows(const std::string& db_path, const Rows& rows);

}  // namespace bench::floor
