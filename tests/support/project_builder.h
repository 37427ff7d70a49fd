// Builds small projects for tests: traps named after their patterns, fields by name and place.
#pragma once

#include <string>

#include "project/project.h"

namespace vexlode::testing {

// Appends a trap whose name is its pattern.
inline TTrap& AddTrap(TProject& project, const std::string& pattern, int kind, bool new_record) {
  TTrap& trap = project.Traps[static_cast<size_t>(project.TrapCount++)];
  trap = TTrap();
  trap.TrapName = pattern;
  trap.Pattern = pattern;
  trap.Kind = kind;
  trap.NewRecord = new_record;
  return trap;
}

// Appends a field: `start` is the 0-based column in column mode, the token number in token mode.
inline TField& AddField(TTrap& trap, const std::string& name, int start, int length = 0) {
  TField& field = trap.Fields[static_cast<size_t>(trap.FieldCount++)];
  field = TField();
  field.FieldName = name;
  field.Start = start;
  field.Length = length;
  return field;
}

}  // namespace vexlode::testing
