#include "bin/pacelot/runner.h"

namespace pacelot {

int run(int, char**) { return 0; }

}  // namespace pacelot
