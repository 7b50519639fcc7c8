/*
 * Stores one life event with a single INSERT OR REPLACE: the id, the date and both instants are
 * turned into text, then bound with the title and description as ?1 to ?6.
 */
#include "infra/repo/life_event_repo.h"

#include <string>
#include <string_view>

#include "infra/repo/sql.h"

namespace mervok_lib::infra::repo::life_event_repo {

namespace {

constexpr std::string_view kSaveLifeEvent =
    "INSERT OR REPLACE INTO life_events (id, event_date, title, description, created_at, updated_at)\n"
    "             VALUES (?1, ?2, ?3, ?4, ?5, ?6)";

}  // namespace

core::Result<void, core::DbError> SqliteLifeEventRepository::save(const domain::life_event::LifeEvent& event) const {
  // The id, date and instant texts are locals declared before run_statement. The statement binds
  // texts without copying and finishes before returning, so every bound text outlives it.
  const sql::IdText id(event.id);
  std::string event_date;
  event.event_date.append_to(event_date);
  const std::string created_at = event.created_at.to_string();
  const std::string updated_at = event.updated_at.to_string();
  return sql::run_statement(*connection_, kSaveLifeEvent, id.view(), event_date, event.title, event.description,
                            created_at, updated_at);
}

}  // namespace mervok_lib::infra::repo::life_event_repo
