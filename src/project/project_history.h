// The project's undo history: whole-project snapshots, one per change the user made.
//
// The window records the project after every change it makes; Undo hands back the state before
// the newest change and Redo the state after it. A snapshot is a plain copy of the project, so
// every kind of change (traps, fields, their order, band texts, queries, scripts, preferences) is
// undone the same way, without each command knowing how to reverse itself. Changes to one place
// that follow each other closely (typing a trap line, dragging a field's selection) merge into
// one step, as an editor merges typed letters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "project/project.h"

namespace vexlode {

// Whether two projects differ in what the user defines. The save state, the project's file name
// and the values an analyze run leaves in the fields are no part of it, nor are the trap and
// field slots beyond the counts.
bool SameDefinition(const TProject& a, const TProject& b);

// A short text naming what changed from `before` to `after`, for the status bar and the Edit
// menu ("deleting trap \"Total\"", "trap line of \"Item\"", "report detail band"). Empty when
// nothing differs.
std::string DescribeChange(const TProject& before, const TProject& after);

class ProjectHistory {
 public:
  // `depth`: how many steps back Undo can go; the oldest are forgotten beyond it.
  explicit ProjectHistory(size_t depth = 200) : depth_(depth) {}

  // Forgets every step; `state` is the starting point (a new or opened project).
  void Reset(const TProject& state);
  // Records `state` after a change made at `now_ms` (any steady clock in milliseconds). Nothing
  // is recorded when it does not differ from the newest state. A change to the same place as the
  // newest step, within `merge_ms` of it, replaces that step instead of adding one. Recording
  // forgets the steps that Redo could have brought back. Returns what changed ("" for nothing).
  std::string Record(const TProject& state, int64_t now_ms, int64_t merge_ms = 1500);

  bool CanUndo() const { return current_ > 0; }
  bool CanRedo() const { return current_ + 1 < states_.size(); }
  // What Undo and Redo would take back or bring back ("" when they cannot).
  std::string UndoText() const { return CanUndo() ? steps_[current_] : std::string(); }
  std::string RedoText() const { return CanRedo() ? steps_[current_ + 1] : std::string(); }
  // Steps back (or forward) and gives the state to show; false when there is no step. The
  // returned state keeps the file name of `state` and is marked as changed.
  bool Undo(TProject& state);
  bool Redo(TProject& state);

 private:
  void Restore(TProject& state) const;

  size_t depth_;
  std::vector<TProject> states_;   // states_[0] is the starting point
  std::vector<std::string> steps_; // steps_[i]: what changed from states_[i - 1] to states_[i]
  size_t current_ = 0;
  int64_t last_record_ms_ = 0;
};

}  // namespace vexlode
