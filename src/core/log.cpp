#include "core/log.h"

#include <utility>

namespace mervok_lib::core::log {

namespace {

// The process has one thread (the runner never installs a sink), so the sink
// is a plain global rather than something guarded by a lock that every
// enabled() check would pay for.
Sink& sink() {
  static Sink installed;
  return installed;
}

}  // namespace

void set_sink(Sink new_sink) { sink() = std::move(new_sink); }

bool enabled(Level /*level*/) noexcept { return static_cast<bool>(sink()); }

void write(Level level, std::string_view target, std::string_view message) {
  if (const Sink& installed = sink()) installed(level, target, message);
}

}  // namespace mervok_lib::core::log
