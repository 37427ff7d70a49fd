// One trap with two fields run over a few input lines: pattern matching in column or token
// mode, the cut, and every reformatting option. The first bytes choose the numbers (from a table
// that holds the extremes a project file may carry), the rest are "\n"-separated texts:
// delimiters, pattern, remove, replace, numeric format, string format, left part, right part,
// then the input lines.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "extract/analyze.h"
#include "fuzz_support.h"
#include "util/error.h"

using namespace vexlode;

namespace {

constexpr int32_t kNumbers[16] = {0, 1, 2, 3, 4, 5, 7, 10, -1, -2, 40, 1024, 65535,
                                  INT32_MAX, INT32_MIN, INT32_MAX - 1};

int32_t Number(std::string_view& bytes) {
  if (bytes.empty()) return 0;
  int32_t value = kNumbers[static_cast<uint8_t>(bytes[0]) & 15];
  bytes.remove_prefix(1);
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  if (rest.size() < 16) return 0;
  std::string_view numbers = rest.substr(0, 16);
  rest.remove_prefix(16);
  // One workspace for the whole run: a fresh one (129 traps of 129 fields) costs more than a case.
  static Workspace& workspace = *new Workspace;
  workspace.ui = &workspace.silent_ui;
  TProject& project = workspace.project;
  project.TrapCount = 1;
  TTrap& trap = project.Traps[0];
  trap = TTrap();
  const int32_t flags = static_cast<uint8_t>(numbers[0]);
  numbers.remove_prefix(1);
  trap.CaseCompare = flags & 1;
  trap.RelativePos = flags & 2;
  trap.NewRecord = true;
  project.TableReformat = (flags >> 2) & 3;
  trap.FieldCount = 2;
  project.Delimiters = std::string(fuzzing::TakePart(rest));
  trap.Pattern = std::string(fuzzing::TakePart(rest));
  for (int f = 0; f < 2; ++f) {
    TField& field = trap.Fields[static_cast<size_t>(f)];
    field.FieldName = f == 0 ? "A" : "B";
    field.Line = Number(numbers);
    field.Start = Number(numbers);
    field.Length = Number(numbers);
    field.Size = Number(numbers);
    field.Trim = Number(numbers);
    field.Casing = Number(numbers);
    field.Pad = Number(numbers) & 3;
    field.PadChar = '*';
    field.Numeric = (flags >> (4 + f)) & 1;
  }
  TField& field = trap.Fields[static_cast<size_t>(flags >> 6 & 1)];
  field.Remove = std::string(fuzzing::TakePart(rest));
  field.Replace = std::string(fuzzing::TakePart(rest));
  field.NumFormat = std::string(fuzzing::TakePart(rest));
  field.StrFormat = std::string(fuzzing::TakePart(rest));
  field.LPart = std::string(fuzzing::TakePart(rest));
  field.RPart = std::string(fuzzing::TakePart(rest));
  workspace.input.SetText(std::string(rest));
  try {
    AnalyzeInput(workspace);
  } catch (const VexlodeError&) {
  }
  return 0;
}
