/*
 * Implements the lazily built field slots and the list editing of traps and fields. FieldSlots
 * keeps a vector of the slots written so far, reserved once for all 129, so slot references
 * survive later writes; const reads past the built slots return one shared blank field. The trap
 * and field editors shift entries within the fixed-size Traps and Fields storage, bound every
 * index by the counts and the 129 limits, and clear Saved on each change.
 */
#include "project/project.h"

#include <algorithm>
#include <utility>

#include "util/text_utils.h"

namespace vexlode {

const TField& FieldSlots::Blank() {
  // One static empty field serves every const read of an unbuilt slot, so the returned reference
  // stays valid.
  static const TField blank;
  return blank;
}

void FieldSlots::Build(size_t count) {
  // count is clamped to the 129 slots, and slots already built are never dropped.
  count = std::min(count, size());
  if (count <= built_.size()) return;
  // The buffer holds all slots from the first one built, so built slots never move.
  if (built_.capacity() < size()) built_.reserve(size());
  while (built_.size() < count) built_.emplace_back();
}

FieldSlots& FieldSlots::operator=(const FieldSlots& other) {
  if (this == &other) return *this;
  // Slots this one has built stay built (references to them stay valid) and take the other's
  // values, empty where the other never built the slot.
  Build(other.built_.size());
  // other[i] goes through the const operator, so slots built here but never built in other become
  // blank.
  for (size_t i = 0; i < built_.size(); ++i) built_[i] = other[i];
  return *this;
}

bool FieldSlots::operator==(const FieldSlots& other) const {
  // Comparing up to the larger built count, with unbuilt slots read as blank, makes a built empty
  // slot equal to an unbuilt one.
  const size_t count = std::max(built_.size(), other.built_.size());
  for (size_t i = 0; i < count; ++i) {
    if (!((*this)[i] == other[i])) return false;
  }
  return true;
}

void ResetProject(TProject& project) {
  TProject fresh;
  fresh.Init = std::move(project.Init);
  fresh.Shut = std::move(project.Shut);
  fresh.ScriptText = std::move(project.ScriptText);
  fresh.ExportLayout = project.ExportLayout;
  fresh.ExportDelimiter = std::move(project.ExportDelimiter);
  // Moving Traps keeps its 129 entries and their old contents; only TrapCount says that none are
  // in use.
  fresh.Traps = std::move(project.Traps);
  fresh.TrapCount = 0;
  fresh.Saved = true;
  project = std::move(fresh);
}

namespace {

template <typename Project, typename Field>
Field* FindFieldIn(Project& project, const std::string& name) {
  Field* found = nullptr;
  // The break leaves only the field loop, so a later trap with the name replaces an earlier find,
  // and the last trap holding it wins.
  for (int t = 0; t < project.TrapCount && t < kMaxTraps; ++t) {
    auto& trap = project.Traps[static_cast<size_t>(t)];
    for (int f = 0; f < trap.FieldCount && f < kMaxFields; ++f) {
      auto& field = trap.Fields[static_cast<size_t>(f)];
      if (EqualsIgnoreCase(field.FieldName, name)) {
        found = &field;
        break;
      }
    }
  }
  return found;
}

bool ValidTrap(const TProject& project, int trap) {
  return trap >= 0 && trap < project.TrapCount && trap < kMaxTraps;
}

}  // namespace

const TField* FindField(const TProject& project, const std::string& name) {
  return FindFieldIn<const TProject, const TField>(project, name);
}

TField* FindField(TProject& project, const std::string& name) {
  return FindFieldIn<TProject, TField>(project, name);
}

TTrap NewTrap(const TProject& project, int position, const std::string& name) {
  TTrap trap;
  trap.TrapName = name;
  // The pattern starts as the name only when the project has delimiters; otherwise it starts
  // empty.
  trap.Pattern = project.Delimiters.empty() ? std::string() : name;
  trap.CaseCompare = true;
  trap.RelativePos = false;
  // Position 0, or a position beyond the count, gets the first-trap defaults; position 3 copies
  // kind, new-record flag and level from the trap at index 2.
  if (position <= 0 || position > project.TrapCount) {
    trap.NewRecord = true;
    trap.Kind = kDetail;
    trap.Level = 0;
  } else {
    const TTrap& above = project.Traps[static_cast<size_t>(position - 1)];
    trap.NewRecord = above.NewRecord;
    trap.Kind = above.Kind;
    trap.Level = above.Level;
  }
  return trap;
}

bool InsertTrap(TProject& project, int position, const TTrap& trap) {
  if (project.TrapCount >= kMaxTraps || position < 0 || position > project.TrapCount) return false;
  // TrapCount is below 129 here, so slot TrapCount exists; entries are copied from the end down to
  // make room without overwriting any.
  for (int i = project.TrapCount; i > position; --i) {
    project.Traps[static_cast<size_t>(i)] = project.Traps[static_cast<size_t>(i - 1)];
  }
  project.Traps[static_cast<size_t>(position)] = trap;
  ++project.TrapCount;
  project.Saved = false;
  return true;
}

bool DeleteTrap(TProject& project, int position) {
  if (!ValidTrap(project, position)) return false;
  // Later traps move up one, and the last used slot keeps a stale copy that now lies beyond the
  // count.
  for (int i = position; i < project.TrapCount - 1; ++i) {
    project.Traps[static_cast<size_t>(i)] = project.Traps[static_cast<size_t>(i + 1)];
  }
  --project.TrapCount;
  project.Saved = false;
  return true;
}

bool MoveTrap(TProject& project, int position, int direction) {
  int other = position + direction;
  // The neighbour must be a valid trap too: moving the first trap up gives other -1 and returns
  // false.
  if (!ValidTrap(project, position) || !ValidTrap(project, other)) return false;
  std::swap(project.Traps[static_cast<size_t>(position)], project.Traps[static_cast<size_t>(other)]);
  project.Saved = false;
  return true;
}

bool ShiftTrapLevels(TProject& project, int position, int delta) {
  if (!ValidTrap(project, position)) return false;
  bool changed = false;
  for (int i = position; i < project.TrapCount; ++i) {
    TTrap& trap = project.Traps[static_cast<size_t>(i)];
    // Levels are floored at 0: with delta -1, level 2 becomes 1 and level 0 stays 0, which counts
    // as no change.
    const int32_t level = std::max<int32_t>(0, trap.Level + delta);
    if (level != trap.Level) {
      trap.Level = level;
      changed = true;
    }
  }
  if (changed) project.Saved = false;
  return changed;
}

bool InsertField(TProject& project, int trap, int position, const TField& field) {
  if (!ValidTrap(project, trap)) return false;
  TTrap& t = project.Traps[static_cast<size_t>(trap)];
  if (t.FieldCount >= kMaxFields || position < 0 || position > t.FieldCount) return false;
  for (int i = t.FieldCount; i > position; --i) {
    t.Fields[static_cast<size_t>(i)] = t.Fields[static_cast<size_t>(i - 1)];
  }
  t.Fields[static_cast<size_t>(position)] = field;
  ++t.FieldCount;
  project.Saved = false;
  return true;
}

bool DeleteField(TProject& project, int trap, int position) {
  if (!ValidTrap(project, trap)) return false;
  TTrap& t = project.Traps[static_cast<size_t>(trap)];
  if (position < 0 || position >= t.FieldCount) return false;
  for (int i = position; i < t.FieldCount - 1; ++i) {
    t.Fields[static_cast<size_t>(i)] = t.Fields[static_cast<size_t>(i + 1)];
  }
  --t.FieldCount;
  project.Saved = false;
  return true;
}

bool MoveField(TProject& project, int trap, int position, int direction) {
  if (!ValidTrap(project, trap)) return false;
  TTrap& t = project.Traps[static_cast<size_t>(trap)];
  int other = position + direction;
  if (position < 0 || position >= t.FieldCount || other < 0 || other >= t.FieldCount) return false;
  std::swap(t.Fields[static_cast<size_t>(position)], t.Fields[static_cast<size_t>(other)]);
  project.Saved = false;
  return true;
}

}  // namespace vexlode
