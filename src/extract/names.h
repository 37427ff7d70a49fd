// Trap and field names as the program accepts them.
//
// A field name is also a column of the data table and appears in SQL text, so a typed name is
// reduced to letters, digits and "_", and a name that the SQL engine would read as a keyword or a
// function gets "My" in front.
#pragma once

#include <string>
#include <string_view>

namespace vexlode {

// The name to use for the typed `name`: "#", "%" and "$" become "No", "Pct" and "Amt"; every
// other character but letters, digits, "_" and control characters is dropped; a reserved word
// (any letter case) becomes "My" + its proper-cased form. The result may be empty.
std::string SanitizeName(std::string_view name);

}  // namespace vexlode
