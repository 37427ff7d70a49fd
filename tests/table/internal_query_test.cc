/*
 * Checks the text BuildInternalQuery makes from a project's trap fields: a CONNECT line, then one
 * SELECT over datatable. Each block builds a fresh project and compares the whole result.
 */
#include "table/internal_query.h"

#include <gtest/gtest.h>

#include "project/project.h"

namespace vexlode {
namespace {

// Sets the field count to zero for every trap from the current count up to `trap`, so a skipped
// trap number starts empty. It then takes that trap's next field slot and resets it to a default
// TField.
TField& AddField(TProject& p, int trap, const std::string& name) {
  while (p.TrapCount <= trap) p.Traps[static_cast<size_t>(p.TrapCount++)].FieldCount = 0;
  TTrap& t = p.Traps[static_cast<size_t>(trap)];
  TField& f = t.Fields[static_cast<size_t>(t.FieldCount++)];
  f = TField();
  f.FieldName = name;
  return f;
}

const std::string kStart = "CONNECT TO '/app/';\r\nSELECT ";

TEST(InternalQueryTest, Cases) {
  {
    TProject p;
    AddField(p, 0, "Name");
    EXPECT_EQ(BuildInternalQuery(p, "/app/"), kStart + "* FROM datatable");
  }
  {
    TProject p;
    AddField(p, 0, "Name").Sort = 1;
    TField& amount = AddField(p, 0, "Amount");
    amount.Numeric = true;
    amount.Fct = 1;
    amount.Where = "> 0";
    amount.Sort = 2;
    EXPECT_EQ(BuildInternalQuery(p, "/app/"),
              kStart + "Name,sum(Amount) FROM datatable\r\nWHERE (Amount > 0)\r\nORDER BY Name,#Amount desc");
  }
  {
    // Hidden switches to an explicit list; conditions join with the word of the one before,
    // across traps; grouping lists hidden fields too.
    TProject p;
    AddField(p, 0, "a").Hidden = true;
    TField& b = AddField(p, 0, "b");
    b.Where = "= 'x'";
    b._OR = 1;
    b.Group = 1;
    TField& c = AddField(p, 1, "c");
    c.Where = "like 'A%'";
    c.Fct = 4;
    TField& d = AddField(p, 1, "d");
    d.Where = "<> 2";
    d.Fct = 5;
    d.Hidden = true;
    d.Group = 1;
    AddField(p, 2, "b").Fct = 2;
    AddField(p, 2, "e").Fct = 3;
    EXPECT_EQ(BuildInternalQuery(p, "/app/"),
              kStart + "b,min(c),count(b),avg(e) FROM datatable\r\nWHERE (b = 'x')\r\nOR (c like 'A%')"
                       "\r\nAND (d <> 2)\r\nGROUP BY b,d");
  }
  {
    // With every field hidden the explicit list is empty, so only a space stands between SELECT
    // and FROM.
    TProject p;
    AddField(p, 0, "a").Hidden = true;
    EXPECT_EQ(BuildInternalQuery(p, "/app/"), kStart + " FROM datatable");
  }
}

}  // namespace
}  // namespace vexlode
