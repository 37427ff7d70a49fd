// The internal query: SQL that the program writes itself from the fields' query options (hidden,
// calculation, condition with AND/OR, grouping, sorting), so that a user can filter, total and
// sort the data table without writing SQL. Generated whenever it is shown or run, never stored.
#pragma once

#include <string>

namespace vexlode {

struct TProject;

// The complete script: CONNECT TO `work_folder`, then one SELECT from datatable.
std::string BuildInternalQuery(const TProject& project, const std::string& work_folder);

}  // namespace vexlode
