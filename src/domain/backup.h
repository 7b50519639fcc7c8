#pragma once
// The whole-portfolio backup document, the format of the dataset files.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "domain/asset.h"
#include "domain/life_event.h"
#include "domain/snapshot.h"

namespace mervok_lib::domain::backup {

struct BackupData {
  std::string version;
  std::string timestamp;
  std::optional<std::string> base_currency;
  std::vector<asset::Institution> institutions;
  std::vector<asset::AssetCategory> categories;
  std::vector<asset::Asset> assets;
  std::vector<snapshot::AssetSnapshot> snapshots;
  std::vector<life_event::LifeEvent> life_events;

  // Reads the whole text, front to back in one pass, straight into the
  // records. The first fault ends the read; nothing partial is returned.
  [[nodiscard]] static core::Result<BackupData, core::JsonError> from_json(std::string_view text);
};

}  // namespace mervok_lib::domain::backup
