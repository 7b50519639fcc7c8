#pragma once
// The per-dataset driver: everything the runner does with one dataset
// between discovery and the results document.

#include <vector>

#include "bin/pacelot/args.h"
#include "bin/pacelot/datasets.h"
#include "bin/pacelot/frame.h"

namespace pacelot {

// Works through one dataset with the settings' run count and scenario key,
// appending each finished scenario's result to `results` in the order the
// scenarios finish. Failures end the process (stop(), or exit status 3 for a
// failed import run); on return every database file of the dataset is gone.
void run_dataset(const Settings& settings, const Dataset& dataset, std::vector<ScenarioResult>& results);

}  // namespace pacelot
