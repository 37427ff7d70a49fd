// The number separators: process-wide, as every number conversion of the program shares them.
//
// They come from the locale (LC_NUMERIC) at start-up; where the locale defines no thousands
// separator, "," serves. Creating the SQL engine makes the point the decimal separator for the
// rest of the process.
#pragma once

namespace vexlode {

char DecimalSeparator();
char ThousandSeparator();
void SetDecimalSeparator(char separator);
void SetThousandSeparator(char separator);
// Reads both separators from the current LC_NUMERIC locale.
void InitSeparatorsFromLocale();

}  // namespace vexlode
