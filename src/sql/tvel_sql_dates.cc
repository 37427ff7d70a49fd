/*
 * Checks, reads, writes and shifts calendar dates for the SQL date functions. Day and week steps
 * go through a serial day count (DaysFromCivil, then CivilFromDays), while month, quarter and year
 * steps change the fields directly and clamp the day. ReadDateText, AddToDate and EasterSunday
 * build their result in a local, pass it through IsValidDate, and write the caller's date only on
 * success.
 */
#include "sql/tvel_sql_dates.h"

#include <cstdint>

#include "sql/tvel_value.h"
#include "util/civil_date.h"
#include "util/text_utils.h"

namespace vexlode {

namespace {

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Requires month in 1..12 because it indexes the table directly; IsValidDate checks the month
// range before calling this.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Narrows the 64-bit fields to int; callers validate the date afterwards.
TvelDate DateFromDays(int64_t days) {
  int64_t year, month, day;
  CivilFromDays(days, year, month, day);
  TvelDate date;
  date.year = static_cast<int>(year);
  date.month = static_cast<int>(month);
  date.day = static_cast<int>(day);
  return date;
}

// Fails only when `from` lies past the end; substr shortens a piece that runs off the end, so
// "2024-1" hands "1" to ParseInteger for the month.
bool ReadPart(std::string_view text, size_t from, size_t length, int& value) {
  if (from >= text.size()) return false;
  int64_t n;
  if (!ParseInteger(text.substr(from, length), n)) return false;
  value = static_cast<int>(n);
  return true;
}

}  // namespace

bool IsValidDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  // Runs after the month range test, which keeps DaysInMonth's table index in bounds.
  if (day > DaysInMonth(year, month)) return false;
  return !(year == 1899 && month == 12 && day == 30);
}

bool ReadDateText(std::string_view text, TvelDate& date) {
  // Reads into a local so `date` stays unchanged when any part or the validity check fails.
  TvelDate read;
  if (!ReadPart(text, 0, 4, read.year) || !ReadPart(text, 5, 2, read.month) ||
      !ReadPart(text, 8, 2, read.day)) {
    return false;
  }
  if (!IsValidDate(read.year, read.month, read.day)) return false;
  date = read;
  return true;
}

// Pads the year to four digits and the month and day to two: year 7, month 3, day 9 gives
// "0007-03-09".
std::string DateText(const TvelDate& date) {
  std::string text = std::to_string(date.year);
  while (text.size() < 4) text.insert(0, "0");
  text += date.month < 10 ? "-0" : "-";
  text += std::to_string(date.month);
  text += date.day < 10 ? "-0" : "-";
  text += std::to_string(date.day);
  return text;
}

bool AddToDate(std::string_view interval, int number, TvelDate& date) {
  const std::string kind = LowerCase(interval);
  TvelDate result = date;
  int64_t months = 0;
  if (kind == "d" || kind == "w") {
    // The product is formed in 64 bits, so a large week count cannot overflow int.
    int64_t days = kind == "d" ? number : int64_t{7} * number;
    // The serial round trip handles month and year boundaries: 2024-02-28 plus 2 d gives
    // 2024-03-01.
    result = DateFromDays(DaysFromCivil(date.year, date.month, date.day) + days);
  } else if (kind == "m" || kind == "q") {
    months = kind == "m" ? number : int64_t{3} * number;
    // Counts months from year 0 so the step can carry across years in one addition.
    int64_t index = int64_t{date.year} * 12 + (date.month - 1) + months;
    // Floor division, because C++ division truncates toward zero: index -1 gives year (-12)/12 =
    // -1, not 0.
    int64_t year = index >= 0 ? index / 12 : (index - 11) / 12;
    if (year < 1 || year > 9999) return false;
    result.year = static_cast<int>(year);
    result.month = static_cast<int>(index - year * 12) + 1;
    // Clamps the day to the new month: 2024-01-31 plus 1 m gives index 24289, so 2024, month 2,
    // day min(31, 29) = 29.
    result.day = date.day < DaysInMonth(result.year, result.month)
                     ? date.day
                     : DaysInMonth(result.year, result.month);
  } else if (kind == "y") {
    // Keeps month and day, so 2024-02-29 plus 1 y becomes 2025-02-29, which the final IsValidDate
    // refuses.
    int64_t year = int64_t{date.year} + number;
    if (year < 1 || year > 9999) return false;
    result.year = static_cast<int>(year);
  } else {
    return false;
  }
  // Also catches day and week steps that leave years 1..9999, and the refused date from the
  // header.
  if (!IsValidDate(result.year, result.month, result.day)) return false;
  date = result;
  return true;
}

int WeekNumber(const TvelDate& date) {
  const int64_t first = DaysFromCivil(date.year, 1, 1);
  const int64_t offset = DaysFromCivil(date.year, date.month, date.day) - first;
  // 1970-01-01 was a Thursday: weekday 0 is Sunday.
  const int64_t weekday = ((first % 7) + 7 + 4) % 7;
  // Days from 1 January to the first Sunday. When 1 January is itself a Sunday, the value becomes
  // 7 and week 2 starts on 8 January.
  int64_t first_sunday = (7 - weekday) % 7;
  if (first_sunday == 0) first_sunday = 7;
  // Counts the Sundays from first_sunday up to the date itself. If 1 January is a Thursday,
  // first_sunday is 3, so 3 January (offset 2) is week 1 and 4 January (offset 3) is week 2.
  const int64_t sundays = offset >= first_sunday ? (offset - first_sunday) / 7 + 1 : 0;
  return static_cast<int>(1 + sundays);
}

bool EasterSunday(int year, TvelDate& date) {
  const int64_t y = year;
  const int64_t g = y % 19 + 1;
  const int64_t c = y / 100 + 1;
  const int64_t x = (3 * c) / 4 - 12;
  const int64_t z = (8 * c + 5) / 25 - 5;
  const int64_t d = (5 * y) / 4 - x - 10;
  int64_t e = (11 * g + 20 + z - x) % 30;
  // C++ `%` keeps the sign of a negative left operand, so this shifts e back into 0..29.
  if (e < 0) e += 30;
  if ((e == 25 && g > 11) || e == 24) ++e;
  int64_t n = 44 - e;
  if (n < 21) n += 30;
  // Moves n forward to a Sunday. n counts days from the start of March.
  n = n + 7 - ((d + n) % 7);
  TvelDate result{year, 3, static_cast<int>(n)};
  // Days past 31 fall in April: n = 35 gives 4 April.
  if (n > 31) {
    result.month = 4;
    result.day = static_cast<int>(n - 31);
  }
  // Refuses years outside 1..9999.
  if (!IsValidDate(result.year, result.month, result.day)) return false;
  date = result;
  return true;
}

}  // namespace vexlode
