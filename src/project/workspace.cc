/*
 * Starts a workspace that reports through its own silent interface, with both tables reset.
 */
#include "project/workspace.h"

namespace vexlode {

Workspace::Workspace() : ui(&silent_ui) {
  table.Reset();
  import_table.Reset();
}

}  // namespace vexlode
