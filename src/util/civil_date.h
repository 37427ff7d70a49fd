// Day numbers of the proleptic Gregorian calendar, shared by the script library's and the SQL
// engine's date functions.
#pragma once

#include <cstdint>

namespace vexlode {

// Days between 1970-01-01 and the date (negative before it).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day);
// The date of a day number counted from 1970-01-01.
void CivilFromDays(int64_t days, int64_t& year, int64_t& month, int64_t& day);

}  // namespace vexlode
