// The user queries as the "User Query" page edits them, and the choice of which queries run.
//
// `UserSQL` holds every user statement in one text separated by ";"; the page shows one list item
// per statement and writes the list back with a blank line between statements. `SQLOrder` is
// shown as two "Active" boxes and two order choices ("Execute first", "Execute second") on the
// "Query" and "User Query" pages; the functions here translate between the two.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexlode {

struct TProject;

// The statements of `user_sql`: split at ";" outside double quotes, leading line breaks dropped,
// empty pieces left out.
std::vector<std::string> SplitUserSql(std::string_view user_sql);
// The statements joined with ";" and a blank line.
std::string JoinUserSql(const std::vector<std::string>& statements);

// The statement a new list item starts with.
inline constexpr const char* kNewUserQuery = "SELECT * FROM DataTable";

// What the two pages show for an order.
struct QueryOrderView {
  bool internal_active = false;
  bool internal_first = false;
  bool user_active = false;
  bool user_first = false;
};
QueryOrderView ShowQueryOrder(int32_t sql_order);

// The order after an "Active" box was clicked: both boxes ticked run both queries, the internal
// one second when its order choice shows "Execute second".
int32_t OrderFromActiveBoxes(bool internal_active, bool user_active, bool internal_shows_second);
// How the order choices follow such a click: 1 for "Execute first", 2 for "Execute second", 0
// for "leave the choice as it is".
struct OrderChoiceUpdate {
  int internal = 0;
  int user = 0;
};
OrderChoiceUpdate OrderChoicesAfterActiveClick(int32_t sql_order);
// An order choice makes both queries run.
inline int32_t OrderFromInternalChoice(bool second) { return second ? 4 : 3; }
inline int32_t OrderFromUserChoice(bool second) { return second ? 3 : 4; }

// One entry of the SQL popup menus.
struct PopupEntry {
  std::string caption;      // inserted as it reads, spaces included
  bool new_column = false;  // starts a new menu column behind a separator bar
};
// The query editors' popup: the project's field names, then the syntax list, then the expression
// list.
std::vector<PopupEntry> SqlPopupEntries(const TProject& project);
// The Where editor's popup: the expression list alone.
std::vector<PopupEntry> ExpressionPopupEntries();

// The statement skeletons and the expression words offered by the popups; an empty line of the
// expression list starts a new menu column.
const std::vector<std::string>& SqlSyntaxList();
const std::vector<std::string>& SqlExpressionList();

}  // namespace vexlode
