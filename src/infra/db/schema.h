#pragma once
// The tracker's schema and its migration history.

#include "infra/db/connection.h"

namespace mervok_lib::infra::db {

// Brings the database behind `connection` to the current schema version
// (16): makes sure the `migrations` history exists, reads the version, drops
// the tables of a pre-hierarchy schema when it is below 2, then runs every
// schema step numbered above it in ascending order, writing a history row
// after each step's statements.
//
// Runs no transaction of its own: every statement commits by itself, so the
// first failure is returned unchanged with everything before it kept and
// its step left unrecorded; a later call repeats that step, whose statements
// are written to succeed on a partly applied step. A version that cannot be
// read is returned as that error rather than taken for 0, which would drop
// the tables of a database that holds data.
//
// Logs the version read (info) and the cleanup (warning) under the target
// "mervok_lib::infra::db".
[[nodiscard]] DbResult<void> run_migrations(const Connection& connection);

}  // namespace mervok_lib::infra::db
