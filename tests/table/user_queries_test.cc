/*
 * Checks the helpers behind the user SQL page. They split a script into statements and join them
 * back. They map SQLOrder to which queries run and which runs first, and back again from the
 * page's boxes and choices. They also list the SQL and expression popup entries, marking where
 * each new popup column starts.
 */
#include "table/user_queries.h"

#include <gtest/gtest.h>

#include "project/project.h"

namespace vexlode {
namespace {

TEST(UserQueriesTest, SplitDropsEmptyPiecesAndLeadingBreaksAndKeepsQuotedSeparators) {
  // Empty pieces are dropped even after line breaks, and a semicolon inside double quotes stays
  // within its statement.
  EXPECT_EQ(SplitUserSql("SELECT a FROM datatable;;\r\n\r\nSELECT \"x;y\" FROM datatable;"),
            (std::vector<std::string>{"SELECT a FROM datatable", "SELECT \"x;y\" FROM datatable"}));
  EXPECT_TRUE(SplitUserSql("").empty());
  EXPECT_TRUE(SplitUserSql(";;").empty());
}

TEST(UserQueriesTest, JoinPutsABlankLineBetweenStatementsAndSplitsBackToTheSameList) {
  std::vector<std::string> statements = {"SELECT a FROM datatable", "UPDATE datatable SET a = 1"};
  std::string joined = JoinUserSql(statements);
  EXPECT_EQ(joined, "SELECT a FROM datatable;\r\n\r\nUPDATE datatable SET a = 1");
  EXPECT_EQ(SplitUserSql(joined), statements);
}

TEST(UserQueriesTest, OrderIsShownOnBothPages) {
  struct Case {
    int32_t order;
    bool internal_active, internal_first, user_active, user_first;
  };
  // Order 0 runs neither query, 1 only the internal one and 2 only the user one. Orders 3 and 4
  // run both, with the internal query first for 3 and the user query first for 4.
  for (const Case& c : {Case{0, false, false, false, false}, Case{1, true, true, false, false},
                        Case{2, false, false, true, true}, Case{3, true, true, true, false},
                        Case{4, true, false, true, true}}) {
    QueryOrderView view = ShowQueryOrder(c.order);
    EXPECT_EQ(view.internal_active, c.internal_active) << c.order;
    EXPECT_EQ(view.internal_first, c.internal_first) << c.order;
    EXPECT_EQ(view.user_active, c.user_active) << c.order;
    EXPECT_EQ(view.user_first, c.user_first) << c.order;
  }
}

TEST(UserQueriesTest, ActiveBoxesAndChoicesSetTheOrder) {
  // The first two flags set which queries are active; with both set, the third flag picks 4 over
  // 3.
  EXPECT_EQ(OrderFromActiveBoxes(true, true, true), 4);
  EXPECT_EQ(OrderFromActiveBoxes(true, true, false), 3);
  EXPECT_EQ(OrderFromActiveBoxes(false, true, false), 2);
  EXPECT_EQ(OrderFromActiveBoxes(true, false, true), 1);
  EXPECT_EQ(OrderFromActiveBoxes(false, false, true), 0);
  // The choices follow: 1 and 3 put the internal query first, 2 second; the user query is second
  // for 1 and first for 2 and 4; 0 leaves both as they were.
  auto u1 = OrderChoicesAfterActiveClick(1), u2 = OrderChoicesAfterActiveClick(2);
  auto u3 = OrderChoicesAfterActiveClick(3), u4 = OrderChoicesAfterActiveClick(4);
  auto u0 = OrderChoicesAfterActiveClick(0);
  EXPECT_EQ(std::pair(u1.internal, u1.user), std::pair(1, 2));
  EXPECT_EQ(std::pair(u2.internal, u2.user), std::pair(2, 1));
  EXPECT_EQ(std::pair(u3.internal, u3.user), std::pair(1, 0));
  EXPECT_EQ(std::pair(u4.internal, u4.user), std::pair(0, 1));
  EXPECT_EQ(std::pair(u0.internal, u0.user), std::pair(0, 0));
  EXPECT_EQ(OrderFromInternalChoice(true), 4);
  EXPECT_EQ(OrderFromUserChoice(true), 3);
}

TEST(UserQueriesTest, PopupStartsColumnsAtTheListsAndAfterEmptyLines) {
  TProject project;
  project.TrapCount = 1;
  project.Traps[0].FieldCount = 2;
  project.Traps[0].Fields[0].FieldName = "Name";
  project.Traps[0].Fields[1].FieldName = "Amount";
  // Field names come first, then the syntax list, then the expression list without its empty line.
  // Each of the two lists opens a new popup column.
  std::vector<PopupEntry> entries = SqlPopupEntries(project);
  ASSERT_GT(entries.size(), 3u);
  EXPECT_EQ(entries[0].caption, "Name");
  EXPECT_FALSE(entries[1].new_column);
  EXPECT_EQ(entries[2].caption, "COMMIT ");
  EXPECT_TRUE(entries[2].new_column);
  size_t expressions = 2 + SqlSyntaxList().size();
  EXPECT_EQ(entries[expressions].caption, " like ");
  EXPECT_TRUE(entries[expressions].new_column);
  EXPECT_EQ(entries.size(), expressions + SqlExpressionList().size() - 1);  // the empty line

  // The first expression entry does not start a column; exactly one later entry, sqr (expr), does.
  std::vector<PopupEntry> where = ExpressionPopupEntries();
  EXPECT_FALSE(where[0].new_column);
  auto sqr = std::find_if(where.begin(), where.end(),
                          [](const PopupEntry& e) { return e.caption == "sqr (expr) "; });
  ASSERT_NE(sqr, where.end());
  EXPECT_TRUE(sqr->new_column);
  EXPECT_EQ(
      std::count_if(where.begin(), where.end(), [](const PopupEntry& e) { return e.new_column; }),
      1);
}

}  // namespace
}  // namespace vexlode
