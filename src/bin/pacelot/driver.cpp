#include "bin/pacelot/driver.h"

namespace pacelot {

// No scenario group is wired in yet: datasets are discovered and the results
// document is written, with an empty "results" list.
void run_dataset(const Settings&, const Dataset&, std::vector<ScenarioResult>&) {}

}  // namespace pacelot
