/*
 * Builds the internal query from the project's fields, walking every field of every trap in trap
 * order, once per clause. The column list is "*" unless some field is hidden, grouped or has a
 * calculation. Otherwise it lists the visible fields and wraps calculations 1 to 5 in their
 * function. WHERE, GROUP BY and ORDER BY are added only when at least one field gives them
 * something.
 */
#include "table/internal_query.h"

#include <functional>

#include "project/project.h"

namespace vexlode {

namespace {

void ForEachField(const TProject& project, const std::function<void(const TField&)>& visit) {
  for (int t = 0; t < project.TrapCount; ++t) {
    const TTrap& trap = project.Traps[static_cast<size_t>(t)];
    for (int f = 0; f < trap.FieldCount; ++f) visit(trap.Fields[static_cast<size_t>(f)]);
  }
}

}  // namespace

std::string BuildInternalQuery(const TProject& project, const std::string& work_folder) {
  static const char* const kCalculations[] = {"", "sum", "count", "avg", "min", "max"};
  std::string sql = "CONNECT TO '" + work_folder + "';\r\nSELECT ";

  bool explicit_list = false;
  ForEachField(project, [&](const TField& f) {
    // Only one such field is needed, since "*" can neither leave a column out nor wrap it in a
    // function.
    if (f.Hidden || f.Group != 0 || f.Fct != 0) explicit_list = true;
  });
  if (!explicit_list) {
    sql += "*";
  } else {
    bool first = true;
    ForEachField(project, [&](const TField& f) {
      if (f.Hidden) return;
      if (!first) sql += ",";
      first = false;
      // Any other Fct writes the bare name. For example, Fct 3 on Price writes "avg(Price)".
      if (f.Fct >= 1 && f.Fct <= 5) {
        sql += std::string(kCalculations[f.Fct]) + "(" + f.FieldName + ")";
      } else {
        sql += f.FieldName;
      }
    });
  }
  sql += " FROM datatable";

  // Each condition after the first is joined by the join word of the condition before it, also
  // across traps.
  std::string conditions;
  const char* join = nullptr;
  ForEachField(project, [&](const TField& f) {
    if (f.Where.empty()) return;
    // The first condition gets no join word, so the last condition's _OR setting is never written.
    if (join != nullptr) conditions += std::string("\r\n") + join;
    conditions += "(" + f.FieldName + " " + f.Where + ")";
    join = f._OR == 1 ? "OR " : "AND ";
  });
  if (!conditions.empty()) sql += "\r\nWHERE " + conditions;

  std::string groups;
  ForEachField(project, [&](const TField& f) {
    if (f.Group == 0) return;
    if (!groups.empty()) groups += ",";
    groups += f.FieldName;
  });
  if (!groups.empty()) sql += "\r\nGROUP BY " + groups;

  std::string keys;
  ForEachField(project, [&](const TField& f) {
    if (f.Sort == 0) return;
    if (!keys.empty()) keys += ",";
    // A leading "#" makes the key compare as a number.
    if (f.Numeric) keys += "#";
    keys += f.FieldName;
    // Sort 2 sorts descending; any other nonzero value writes the bare name.
    if (f.Sort == 2) keys += " desc";
  });
  if (!keys.empty()) sql += "\r\nORDER BY " + keys;
  return sql;
}

}  // namespace vexlode
