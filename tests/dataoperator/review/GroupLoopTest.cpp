// A Data View group refuses to hold itself or a group that holds it: the
// host cannot keep such a reference, and the loop would leave an empty entry
// and a wrong in-group flag behind.
#include "tests/dataoperator/editing/EditingTestSupport.h"

namespace edit_test {

class GroupLoops : public Editing {};

TEST_F(GroupLoops, AGroupRefusesItselfAndItsAncestors) {
    auto op = MakeOperator();
    HoldSuspendGuard guard;
    // The operator holds a; a holds b, b holds c once they are added.
    ReferenceTarget* a = Make(kGroup);
    op->AddGroup(a);
    ReferenceTarget* b = Make(kGroup);
    ReferenceTarget* c = Make(kGroup);
    IPDViewGroup* ga = Group(a);
    IPDViewGroup* gb = Group(b);
    IPDViewGroup* gc = Group(c);

    EXPECT_FALSE(ga->AddItem(a));
    EXPECT_EQ(ga->NumItems(), 0);
    EXPECT_FALSE(ga->GetInGroup());

    // a holds b, b holds c: neither b nor c may take a, nor c take b.
    ASSERT_TRUE(ga->AddItem(b));
    ASSERT_TRUE(gb->AddItem(c));
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FALSE(gb->AddItem(a));
        EXPECT_FALSE(gc->AddItem(a));
        EXPECT_FALSE(gc->AddItem(b));
    }
    EXPECT_EQ(gb->NumItems(), 1);
    EXPECT_EQ(gb->GetItem(0), c);
    EXPECT_EQ(gc->NumItems(), 0);
    EXPECT_FALSE(ga->GetInGroup());
    EXPECT_TRUE(gb->GetInGroup());
    EXPECT_TRUE(gc->GetInGroup());
    // A sibling that is not an ancestor is still taken.
    ReferenceTarget* d = Make(kGroup);
    EXPECT_TRUE(gc->AddItem(d));
    EXPECT_EQ(gc->GetItem(0), d);
}

}  // namespace edit_test
