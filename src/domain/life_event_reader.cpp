// Reading life events from a backup document.

#include "domain/life_event.h"
#include "domain/record_reader.h"

namespace mervok_lib::domain::reader {
namespace {

using life_event::LifeEvent;

// Rows follow the struct's declaration order, which is also the order of the positional form. Only
// description may be left out of an object, where it keeps its default; an array must still carry
// it, as null for none.
constexpr Field<LifeEvent> kLifeEventFields[] = {
    field<&LifeEvent::id>("id"),
    field<&LifeEvent::event_date>("event_date"),
    field<&LifeEvent::title>("title"),
    field<&LifeEvent::description>("description", Absent::DefaultsInObject),
    field<&LifeEvent::created_at>("created_at"),
    field<&LifeEvent::updated_at>("updated_at"),
};
// The second text completes "invalid length N, expected …" for a short array, so its count of 6
// must match the table's rows.
constexpr RecordShape<LifeEvent> kLifeEvent{"struct LifeEvent", "struct LifeEvent with 6 elements",
                                            kLifeEventFields};

}  // namespace

// Any read_field call on a LifeEvent comes here, as read_member makes for a member of that type;
// out must already hold the defaults.
bool read_field(Scanner& scanner, LifeEvent& out) { return read_record(scanner, out, kLifeEvent); }

}  // namespace mervok_lib::domain::reader
