// A list or grid with no entries draws nothing where the focus could show: this draws the
// style's focus frame inside an empty view while it has the focus, so that a keyboard user
// always sees where the keys go.
#pragma once

class QAbstractItemView;

namespace vexlode {

void ShowFocusWhenEmpty(QAbstractItemView* view);

}  // namespace vexlode
