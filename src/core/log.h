#pragma once
// A levelled logging facade with targets. No sink is installed by default, so
// callers check enabled() before they format anything and nothing is written.

#include <functional>
#include <string_view>

namespace mervok_lib::core::log {

enum class Level { Warn, Info };

using Sink = std::function<void(Level level, std::string_view target, std::string_view message)>;

// Installs `sink` for every later record; an empty function removes it.
void set_sink(Sink sink);
bool enabled(Level level) noexcept;
void write(Level level, std::string_view target, std::string_view message);

}  // namespace mervok_lib::core::log
