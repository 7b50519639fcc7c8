#pragma once
// Keeps the floor honest: after the same document went through the floor and
// through the library's import, both database files must hold the same
// portfolio. A floor that wrote less (or other values) would time less work.

#include <string>

#include "raw_sql.h"

namespace bench::floor {

// Compares the portfolio tables of two files row by row (ordered by their
// first column), every column but the times the database sets itself
// (created_at, updated_at). Fails with the first difference, naming the
// table, the row's first value and the column.
[[nodiscard]] SqlResult<void> compare_portfolios(const std::string& floor_db, const std::string& library_db);

}  // namespace bench::floor
