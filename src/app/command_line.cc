#include "app/command_line.h"

namespace vexlode {

int RunProgram(int argc, char** argv) { return 0; }

}  // namespace vexlode
