// Calendar arithmetic behind the date functions of SQL expressions.
//
// Date texts are a four-digit year, a two-digit month and a two-digit day at the fixed positions
// 1 to 4, 6 and 7, 9 and 10; the characters between them may be anything. The day before the
// first day of the Windows-era date count (30 December 1899) stands for "no date" and is refused.
#pragma once

#include <string>
#include <string_view>

namespace vexlode {

struct TvelDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

bool IsValidDate(int year, int month, int day);
// Reads a date text; false when it is not a valid date in that sense.
bool ReadDateText(std::string_view text, TvelDate& date);
std::string DateText(const TvelDate& date);
// Adds `number` days (d), weeks (w), months (m), quarters (q) or years (y). False when the
// interval is unknown or the result does not exist; `date` is then unchanged.
bool AddToDate(std::string_view interval, int number, TvelDate& date);
// Weeks begin on Sunday; week 1 runs from 1 January to the first Saturday.
int WeekNumber(const TvelDate& date);
bool EasterSunday(int year, TvelDate& date);

}  // namespace vexlode
