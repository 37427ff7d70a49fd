// The project: everything the user defines about one report-mining job.
//
// A project holds the input report's name, the preferences, the queries, the band templates, the
// script source and up to 129 traps; each trap recognises one kind of input line and holds up to
// 129 field definitions that say what to cut from a trapped line and how to reformat it.
// Records are plain values: copying one copies every text. Positions in `Traps` and `Fields` are
// the positions of the trap and field lists; entries beyond the counts are kept but meaningless.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexlode {

inline constexpr int kMaxTraps = 129;
inline constexpr int kMaxFields = 129;
inline constexpr int kDefaultFieldSize = 1024;
inline constexpr const char* kDefaultQuery = "SELECT * FROM DataTable";

enum TrapKind : int32_t { kDetail = 0, kHeader = 1, kFooter = 2 };

struct TField {
  std::string FieldName;
  int32_t Line = 0;
  int32_t Start = 0;   // column mode: 0-based column; token mode: 1-based token number
  int32_t Length = 0;
  int32_t Trim = 0;    // 0 none, 1 left, 2 right, 3 both
  int32_t Casing = 0;  // 0 none, 1 upper, 2 lower, 3 proper
  bool Numeric = false;
  std::string Script;
  int32_t Sort = 0;  // 0 none, 1 ascending, 2 descending
  int32_t Group = 0;
  std::string Where;
  bool Hidden = false;
  int32_t Fct = 0;  // 0 none, 1 sum, 2 count, 3 average, 4 min, 5 max
  std::string Remove;
  std::string Replace;
  std::string NumFormat;
  std::string StrFormat;
  int32_t _OR = 0;
  int32_t NewRecord = 0;  // token mode: 0 none, 1 for each following token, 2 append following
  std::string HeaderValue;  // run time only
  std::string FooterValue;  // run time only
  int32_t Size = kDefaultFieldSize;
  std::string LPart;
  std::string RPart;
  int32_t Pad = 0;  // 0 none, 1 left, 2 right
  int32_t PadChar = 0;

  bool operator==(const TField&) const = default;
};

// The 129 field slots of a trap. A slot is built when it is first written to, so that a project
// costs memory for the fields it uses and not for 129 × 129 of them: a program that only runs a
// job starts without touching megabytes of empty slots. Reading a slot that was never written
// gives an empty field. Slots live in one buffer reserved for all 129, so a reference to a slot
// stays valid while other slots are written, as it would in a full array.
class FieldSlots {
 public:
  FieldSlots() = default;
  FieldSlots(const FieldSlots& other) { *this = other; }
  FieldSlots(FieldSlots&& other) noexcept = default;
  FieldSlots& operator=(const FieldSlots& other);
  FieldSlots& operator=(FieldSlots&& other) noexcept = default;

  static constexpr size_t size() { return static_cast<size_t>(kMaxFields); }
  TField& operator[](size_t index) {
    if (index >= built_.size()) Build(index + 1);
    return built_[index];
  }
  const TField& operator[](size_t index) const {
    return index < built_.size() ? built_[index] : Blank();
  }
  // The slots built so far (every other slot is an empty field).
  std::vector<TField>::iterator begin() { return built_.begin(); }
  std::vector<TField>::iterator end() { return built_.end(); }
  std::vector<TField>::const_iterator begin() const { return built_.begin(); }
  std::vector<TField>::const_iterator end() const { return built_.end(); }

  bool operator==(const FieldSlots& other) const;

 private:
  static const TField& Blank();
  void Build(size_t count);

  std::vector<TField> built_;
};

struct TTrap {

  std::string TrapName;
  std::string Pattern;
  int32_t TrapLine = 0;
  std::string SampleLines;
  std::string Script;
  int32_t Kind = kDetail;
  bool NewRecord = false;
  int32_t Level = 0;
  bool CaseCompare = true;
  bool RelativePos = false;
  FieldSlots Fields;  // kMaxFields slots
  int32_t FieldCount = 0;

  bool operator==(const TTrap&) const = default;
};

// How a PDF input report is read (`PdfReading`): as the page draws its words (the line builder
// of the PDF input), or laid out as a person reads the page.
constexpr int32_t kPdfDrawn = 0;
constexpr int32_t kPdfLayout = 1;

struct TProject {
  TProject() : Traps(kMaxTraps) {}

  std::string ReportName;
  std::string Filename;
  bool Saved = true;
  std::string Sample;
  int32_t Pascal = 1;
  std::string UserSQL;
  int32_t SQLOrder = 1;
  int32_t HeaderLines = 0;
  int32_t FooterLines = 0;
  std::string ReportPageHeader;
  std::string ReportHeader;
  std::string ReportGroupHeader;
  std::string ReportDetail;
  std::string ReportGroupFooter;
  std::string ReportFooter;
  std::string ReportPageFooter;
  int32_t LineCount = 66;
  std::string Init;
  std::string Shut;
  std::string ScriptText;
  std::string Delimiters;
  std::string ReportGroup;
  std::string ExportGroup;
  std::string ReportSQL = kDefaultQuery;
  std::string ExportSQL = kDefaultQuery;
  int32_t TableReformat = 3;
  std::string ImportDelimiter = ";";
  std::string ExportHeader;
  std::string ExportGroupHeader;
  std::string ExportDetail;
  std::string ExportGroupFooter;
  std::string ExportFooter;
  int32_t ExportLayout = 0;
  std::string ExportDelimiter;
  bool savedata = true;
  int32_t Inputencoding = 0;
  int32_t outputencoding = 0;
  // Kept after the table section of the project file, where readers of the fixed layout look no
  // further; a file without it reads PDFs as drawn.
  int32_t PdfReading = kPdfDrawn;
  std::vector<TTrap> Traps;  // always kMaxTraps entries
  int32_t TrapCount = 0;

  bool operator==(const TProject&) const = default;
};

// Puts the project into the new-project state. The script text, the routine names, the export
// layout format and the export delimiter carry over; the trap entries stay, only the count is 0.
void ResetProject(TProject& project);

// The field named `name` (ASCII letters compared without case): within a trap the first such
// field, over the traps the last trap that has one. nullptr when no field has the name.
const TField* FindField(const TProject& project, const std::string& name);
TField* FindField(TProject& project, const std::string& name);

// A trap as it starts when created at list position `position` (`name` already sanitised):
// the first trap is a Detail trap of level 0 that starts records, any other copies the kind,
// "New record" and level of the trap directly above it.
TTrap NewTrap(const TProject& project, int position, const std::string& name);

// List editing with the 129 limits. Insert returns false (and changes nothing) when the list is
// full or the position is outside 0..count; delete and move return false for a bad position.
// Every change clears Saved.
bool InsertTrap(TProject& project, int position, const TTrap& trap);
bool DeleteTrap(TProject& project, int position);
bool MoveTrap(TProject& project, int position, int direction);  // direction -1 up, +1 down
// Move left (`delta` -1) and Move right (+1): the level of the trap at `position` and of every
// trap below it changes by `delta`, never below 0. Returns whether any level changed; only then
// is Saved cleared.
bool ShiftTrapLevels(TProject& project, int position, int delta);
bool InsertField(TProject& project, int trap, int position, const TField& field);
bool DeleteField(TProject& project, int trap, int position);
bool MoveField(TProject& project, int trap, int position, int direction);

}  // namespace vexlode
