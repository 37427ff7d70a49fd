/*
 * Compares project snapshots and keeps the undo list built from them. SameDefinition decides
 * whether a recorded state changed anything, comparing std::tie tuples that leave out analyze
 * results. DescribeChange then names the change by trying, in a fixed order, the trap count, the
 * single changed trap, the texts and the settings. Record drops equal states, cuts the redo steps,
 * merges a quick repeat of the same named change and caps the list at depth_. Undo and Redo move
 * current_ and copy a snapshot back.
 */
#include "project/project_history.h"

#include <algorithm>
#include <tuple>

namespace vexlode {
namespace {

// A field as the user defines it: everything but the values an analyze run leaves in it.
auto Defined(const TField& f) {
  // std::tie compares the members pairwise through references; a member left out here is ignored,
  // so changing only it records no step.
  return std::tie(f.FieldName, f.Line, f.Start, f.Length, f.Trim, f.Casing, f.Numeric, f.Script,
                  f.Sort, f.Group, f.Where, f.Hidden, f.Fct, f.Remove, f.Replace, f.NumFormat,
                  f.StrFormat, f._OR, f.NewRecord, f.Size, f.LPart, f.RPart, f.Pad, f.PadChar);
}

auto TrapOptions(const TTrap& t) {
  return std::tie(t.TrapName, t.TrapLine, t.SampleLines, t.Script, t.Kind, t.NewRecord, t.Level,
                  t.CaseCompare, t.RelativePos, t.FieldCount);
}

// Blanks at the end of a trap line are no part of the pattern: the workbench pads the line to
// the sample's width when it shows a trap, which is no change of the user's.
bool SamePattern(const std::string& a, const std::string& b) {
  // find_last_not_of gives npos for an empty or all-blank line, and npos + 1 wraps to 0, so such a
  // line counts as empty. For example, "ab  " and "ab" both give 2 and match.
  const size_t end_a = a.find_last_not_of(' ') + 1;
  const size_t end_b = b.find_last_not_of(' ') + 1;
  return end_a == end_b && a.compare(0, end_a, b, 0, end_b) == 0;
}

bool SameFields(const TTrap& a, const TTrap& b) {
  if (a.FieldCount != b.FieldCount) return false;
  // The counts are already equal. Only slots below the count are compared, clamped so that a bad
  // count never reads past Fields.
  for (size_t i = 0; i < static_cast<size_t>(std::clamp(a.FieldCount, 0, kMaxFields)); ++i) {
    if (Defined(a.Fields[i]) != Defined(b.Fields[i])) return false;
  }
  return true;
}

bool SameTrap(const TTrap& a, const TTrap& b) {
  return TrapOptions(a) == TrapOptions(b) && SamePattern(a.Pattern, b.Pattern) &&
         SameFields(a, b);
}

// The project's own settings, texts and queries (the report's name follows the loaded input,
// not the user's editing, and is kept out).
auto Settings(const TProject& p) {
  return std::tie(p.Sample, p.Pascal, p.UserSQL, p.SQLOrder, p.HeaderLines, p.FooterLines,
                  p.ReportPageHeader, p.ReportHeader, p.ReportGroupHeader, p.ReportDetail,
                  p.ReportGroupFooter, p.ReportFooter, p.ReportPageFooter, p.LineCount, p.Init,
                  p.Shut, p.ScriptText, p.Delimiters, p.ReportGroup, p.ExportGroup, p.ReportSQL,
                  p.ExportSQL, p.TableReformat, p.ImportDelimiter, p.ExportHeader,
                  p.ExportGroupHeader, p.ExportDetail, p.ExportGroupFooter, p.ExportFooter,
                  p.ExportLayout, p.ExportDelimiter, p.savedata, p.Inputencoding,
                  p.outputencoding);
}

int TrapCount(const TProject& p) { return std::clamp(p.TrapCount, 0, kMaxTraps); }

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// DescribeChange calls this when exactly one trap differs. The checks run by priority, so an added
// or removed field is named before any option that also changed.
std::string DescribeTrapChange(const TTrap& a, const TTrap& b) {
  const std::string of = " of trap " + Quoted(b.TrapName);
  if (a.FieldCount < b.FieldCount) return "new field" + of;
  // The removed field is the first slot with no counterpart or a different definition. Deleting
  // the second of three fields names the second, since the third moved into its slot.
  if (a.FieldCount > b.FieldCount) {
    for (int i = 0; i < a.FieldCount; ++i) {
      const size_t at = static_cast<size_t>(i);
      if (i >= b.FieldCount || Defined(a.Fields[at]) != Defined(b.Fields[at])) {
        return "deleting field " + Quoted(a.Fields[at].FieldName) + of;
      }
    }
  }
  if (a.TrapName != b.TrapName) return "name of trap " + Quoted(a.TrapName);
  if (!SamePattern(a.Pattern, b.Pattern)) return "trap line" + of;
  if (a.SampleLines != b.SampleLines) return "sample lines" + of;
  if (a.TrapLine != b.TrapLine) return "trap line number" + of;
  if (a.Kind != b.Kind) {
    static const char* kKinds[] = {"detail", "header", "footer"};
    const char* kind = b.Kind >= 0 && b.Kind <= 2 ? kKinds[b.Kind] : "other";
    return "trap " + Quoted(b.TrapName) + " marked as " + kind;
  }
  if (a.NewRecord != b.NewRecord) return "\"New record\"" + of;
  if (a.CaseCompare != b.CaseCompare) return "\"Case compare\"" + of;
  if (a.RelativePos != b.RelativePos) return "\"Relative Position\"" + of;
  if (a.Level != b.Level) return "level" + of;
  if (a.Script != b.Script) return "script" + of;
  // With equal counts, two or more differing slots read as a reorder, since swapping two fields
  // changes both slots.
  int changed = -1;
  int count = 0;
  for (int i = 0; i < b.FieldCount; ++i) {
    const size_t at = static_cast<size_t>(i);
    if (Defined(a.Fields[at]) != Defined(b.Fields[at])) {
      if (changed < 0) changed = i;
      ++count;
    }
  }
  if (count > 1) return "field order" + of;
  if (changed < 0) return "trap " + Quoted(b.TrapName);
  const TField& fa = a.Fields[static_cast<size_t>(changed)];
  const TField& fb = b.Fields[static_cast<size_t>(changed)];
  if (fa.FieldName != fb.FieldName) return "name of field " + Quoted(fa.FieldName);
  if (std::tie(fa.Line, fa.Start, fa.Length) != std::tie(fb.Line, fb.Start, fb.Length)) {
    return "position of field " + Quoted(fb.FieldName);
  }
  return "properties of field " + Quoted(fb.FieldName);
}

}  // namespace

// The raw counts are compared first, so unequal counts differ even when both clamp to the same
// value.
bool SameDefinition(const TProject& a, const TProject& b) {
  if (a.TrapCount != b.TrapCount || Settings(a) != Settings(b)) return false;
  for (size_t i = 0; i < static_cast<size_t>(TrapCount(a)); ++i) {
    if (!SameTrap(a.Traps[i], b.Traps[i])) return false;
  }
  return true;
}

std::string DescribeChange(const TProject& a, const TProject& b) {
  const int ca = TrapCount(a);
  const int cb = TrapCount(b);
  // The first position where the traps stop matching is the inserted trap, even when it was added
  // in the middle.
  if (ca < cb) {
    for (int i = 0; i < cb; ++i) {
      if (i >= ca || !SameTrap(a.Traps[static_cast<size_t>(i)], b.Traps[static_cast<size_t>(i)])) {
        return "new trap " + Quoted(b.Traps[static_cast<size_t>(i)].TrapName);
      }
    }
  }
  if (ca > cb) {
    for (int i = 0; i < ca; ++i) {
      if (i >= cb || !SameTrap(a.Traps[static_cast<size_t>(i)], b.Traps[static_cast<size_t>(i)])) {
        return "deleting trap " + Quoted(a.Traps[static_cast<size_t>(i)].TrapName);
      }
    }
  }
  std::vector<int> changed;
  for (int i = 0; i < cb; ++i) {
    if (!SameTrap(a.Traps[static_cast<size_t>(i)], b.Traps[static_cast<size_t>(i)])) {
      changed.push_back(i);
    }
  }
  if (changed.size() == 1) {
    const size_t at = static_cast<size_t>(changed[0]);
    return DescribeTrapChange(a.Traps[at], b.Traps[at]);
  }
  // If giving each changed trap its new Level makes it equal, only levels changed. Otherwise traps
  // moved, since a move shifts several positions at once.
  if (changed.size() > 1) {
    bool levels_only = true;
    for (int i : changed) {
      TTrap level_kept = a.Traps[static_cast<size_t>(i)];
      level_kept.Level = b.Traps[static_cast<size_t>(i)].Level;
      if (!SameTrap(level_kept, b.Traps[static_cast<size_t>(i)])) levels_only = false;
    }
    return levels_only ? "trap levels" : "trap order";
  }
  struct Named {
    const std::string TProject::*text;
    const char* name;
  };
  // The first text that differs, in this order, names the change; member pointers let one loop
  // read each.
  static const Named kTexts[] = {
      {&TProject::ReportHeader, "report header band"},
      {&TProject::ReportPageHeader, "report page header band"},
      {&TProject::ReportGroupHeader, "report group header band"},
      {&TProject::ReportDetail, "report detail band"},
      {&TProject::ReportGroupFooter, "report group footer band"},
      {&TProject::ReportPageFooter, "report page footer band"},
      {&TProject::ReportFooter, "report footer band"},
      {&TProject::ExportHeader, "export header band"},
      {&TProject::ExportGroupHeader, "export group header band"},
      {&TProject::ExportDetail, "export detail band"},
      {&TProject::ExportGroupFooter, "export group footer band"},
      {&TProject::ExportFooter, "export footer band"},
      {&TProject::UserSQL, "user queries"},
      {&TProject::ReportSQL, "report query"},
      {&TProject::ExportSQL, "export query"},
      {&TProject::ScriptText, "script"},
      {&TProject::Sample, "user sample data"},
  };
  for (const Named& text : kTexts) {
    if (a.*(text.text) != b.*(text.text)) return text.name;
  }
  if (a.SQLOrder != b.SQLOrder) return "query order";
  // Settings also covers the remaining options, so any other difference is "preferences". Record
  // turns an empty result into "change".
  if (Settings(a) != Settings(b)) return "preferences";
  return std::string();
}

void ProjectHistory::Reset(const TProject& state) {
  states_.assign(1, state);
  steps_.assign(1, std::string());
  current_ = 0;
  last_record_ms_ = 0;
}

std::string ProjectHistory::Record(const TProject& state, int64_t now_ms, int64_t merge_ms) {
  if (states_.empty()) {
    Reset(state);
    return std::string();
  }
  const TProject& newest = states_[current_];
  // An equal state records nothing and leaves the merge timer as it was.
  if (SameDefinition(newest, state)) return std::string();
  std::string what = DescribeChange(newest, state);
  if (what.empty()) what = "change";
  // Steps that Redo could have brought back are gone once something new is done.
  states_.resize(current_ + 1);
  steps_.resize(current_ + 1);
  // A change to the same place as the newest step, soon after it, joins that step; it must
  // still differ from the state before that step, or the step is gone altogether.
  const bool merge = current_ > 0 && steps_[current_] == what &&
                     now_ms - last_record_ms_ <= merge_ms && now_ms >= last_record_ms_;
  // The timer moves even on a merge, so steady typing keeps joining one step while each edit
  // follows the last within merge_ms. current_ > 0 keeps the starting point from merging, and the
  // now_ms check stops a clock that went backwards from merging.
  last_record_ms_ = now_ms;
  if (merge) {
    // If the merged edit returns to the state before the step (a letter typed, then deleted), the
    // step is removed, so Undo never offers a no-op.
    if (SameDefinition(states_[current_ - 1], state)) {
      states_.pop_back();
      steps_.pop_back();
      --current_;
      return what;
    }
    states_[current_] = state;
    return what;
  }
  states_.push_back(state);
  steps_.push_back(what);
  ++current_;
  // Past depth_ steps the oldest snapshot goes, and the next one becomes the starting point with
  // no step text. With depth 200, 202 states trim to 201.
  if (states_.size() > depth_ + 1) {
    states_.erase(states_.begin());
    steps_.erase(steps_.begin());
    steps_[0].clear();
    --current_;
  }
  return what;
}

void ProjectHistory::Restore(TProject& state) const {
  // The file name and report name belong to the open file and the loaded input, not to the edit,
  // so they survive the copy.
  const std::string filename = state.Filename;
  const std::string report_name = state.ReportName;
  state = states_[current_];
  state.Filename = filename;
  state.ReportName = report_name;
  state.Saved = false;
}

bool ProjectHistory::Undo(TProject& state) {
  if (!CanUndo()) return false;
  --current_;
  Restore(state);
  // Clearing the timer makes the next Record normally start a new step rather than merge into the
  // one just moved to.
  last_record_ms_ = 0;
  return true;
}

bool ProjectHistory::Redo(TProject& state) {
  if (!CanRedo()) return false;
  ++current_;
  Restore(state);
  last_record_ms_ = 0;
  return true;
}

}  // namespace vexlode
