#pragma once

namespace pacelot {

// The whole runner: reads the command line, works through the datasets and
// returns the process exit status (stops end the process themselves).
int run(int argc, char** argv);

}  // namespace pacelot
