// The functions every script can call: texts, conversions, number formatting, mathematics, dates
// and the five TMyLibrary functions that read the analyze run.
//
// The library reaches nothing outside the script: no files, processes, network or environment.
// A project from someone else may therefore be opened and analyzed safely. Most names serve both
// syntaxes; where the two languages disagree on a name (Sqr, Int, Format) each gets its own.
#pragma once

#include <string_view>
#include <vector>

#include "script/program.h"

namespace vexlode {

// The function called `lower_name` (lower case) in `syntax`, or null.
const Builtin* FindBuiltin(Syntax syntax, std::string_view lower_name);

// Every function of `syntax`, for the editor's completion list.
std::vector<const Builtin*> LibraryFunctions(Syntax syntax);

// The names of the variables bound to program state, as scripts write them.
std::vector<std::string_view> BoundVariableNames();

// FormatFloat's masks: "0" a digit that is always shown, "#" one shown when it matters, "." the
// decimal separator, "," anywhere before it groups thousands, text in quotes and other characters
// kept as written before or after the digits; up to three sections "positive;negative;zero".
std::string FormatFloatMask(std::string_view mask, long double value);

// Day numbers as the report world counts them: days since 30 December 1899, time as a fraction.
long double EncodeDate(int64_t year, int64_t month, int64_t day);
std::string FormatDateTime(std::string_view mask, long double date_time);

}  // namespace vexlode
