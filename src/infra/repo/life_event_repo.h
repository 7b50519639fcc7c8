#pragma once
// Writes life events into the table `life_events`. Nothing reads them back.
//
// The store borrows the caller's connection and runs inside whatever
// transaction the caller has begun; it caches no statement and keeps no
// state.

#include "core/error.h"
#include "domain/life_event.h"
#include "infra/db/connection.h"

namespace mervok_lib::infra::repo::life_event_repo {

class SqliteLifeEventRepository {
 public:
  explicit SqliteLifeEventRepository(const infra::db::Connection& connection) noexcept : connection_(&connection) {}

  // Inserts the event, or replaces the whole row when one has its id. Both
  // instants are stored as RFC 3339 text in UTC (offset +00:00) exactly as
  // the record holds them: the database sets no time of its own. An absent
  // description is NULL. A failure is the database error itself, unwrapped.
  [[nodiscard]] core::Result<void, core::DbError> save(const domain::life_event::LifeEvent& event) const;

 private:
  const infra::db::Connection* connection_;  // borrowed
};

}  // namespace mervok_lib::infra::repo::life_event_repo
