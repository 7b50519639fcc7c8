#pragma once
// A dated event kept beside the portfolio.

#include <optional>
#include <string>

#include "core/date_time.h"
#include "core/uuid.h"

namespace mervok_lib::domain::life_event {

struct LifeEvent {
  core::Uuid id;
  core::Date event_date;
  std::string title;
  std::optional<std::string> description;
  core::UtcDateTime created_at;
  core::UtcDateTime updated_at;
};

}  // namespace mervok_lib::domain::life_event
