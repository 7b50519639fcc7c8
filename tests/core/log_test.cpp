/*
 * Checks that records are dropped and enabled reports false while no sink is installed, that an
 * installed sink receives level, target and message, and that set_sink(nullptr) removes it again.
 */
#include "core/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mervok_lib::core::log {
namespace {

TEST(LogTest, NothingIsWrittenWithoutASinkAndRecordsReachAnInstalledOne) {
  EXPECT_FALSE(enabled(Level::Warn));
  write(Level::Warn, "mervok_lib::infra::db", "dropped");

  std::vector<std::string> seen;
  set_sink([&seen](Level level, std::string_view target, std::string_view message) {
    seen.push_back((level == Level::Info ? "info " : "warn ") + std::string(target) + " " + std::string(message));
  });
  EXPECT_TRUE(enabled(Level::Info));
  write(Level::Info, "mervok_lib::infra::db", "migrated");

  set_sink(nullptr);
  EXPECT_FALSE(enabled(Level::Info));
  write(Level::Info, "mervok_lib::infra::db", "after removal");

  // Only the record written while the sink was installed arrives; the Warn before it and the Info
  // after removal do not.
  EXPECT_EQ(seen, std::vector<std::string>{"info mervok_lib::infra::db migrated"});
}

}  // namespace
}  // namespace mervok_lib::core::log
