// The operators the Data View tests share hold the wiring, groups, locks and
// block names they promise.
#include <gtest/gtest.h>

#include "core/ICVNDataOutput.h"
#include "tests/dataoperator/dataview/support/DataViewTestSupport.h"

namespace dataview_test {
namespace {

using DataViewFixtures = DataViewTest;

// Builds the shared operators and reads their stored structure back through the item and group
// interfaces, so that wrong wiring shows up here and not as a puzzling failure in a test that uses
// the fixture. The positions in subs and groups are part of what is promised: in the chain, 0
// feeds 1, 2 filters 1 and 1 feeds 3. Reordering a fixture's sub-operators therefore breaks this
// test and those that index into it.
TEST_F(DataViewFixtures, OperatorsHoldTheirStoredWiringGroupsAndBlocks) {
    Fixture chain = ChainFixture();
    ASSERT_EQ(chain.op->NumSubOperators(), 4);
    EXPECT_EQ(Item(chain.subs[1])->GetInputNode(0), chain.subs[0]);
    EXPECT_EQ(Item(chain.subs[1])->GetFilterNode(), chain.subs[2]);
    EXPECT_EQ(Item(chain.subs[2])->GetOutputType(), CVNRawDataType::Bool);
    EXPECT_EQ(Item(chain.subs[3])->GetInputNode(0), chain.subs[1]);

    Fixture diamond = DiamondFixture();
    EXPECT_EQ(Item(diamond.subs[3])->GetInputNode(0), diamond.subs[1]);
    // Two different sources arrive at inputs 0 and 1 of one target, which closes the diamond.
    EXPECT_EQ(Item(diamond.subs[3])->GetInputNode(1), diamond.subs[2]);

    Fixture two = TwoOutputsOneInputFixture();
    EXPECT_EQ(Item(two.subs[1])->GetInputNode(0), two.subs[0]);
    EXPECT_EQ(Item(two.subs[2])->GetInputNode(0), two.subs[0]);

    Fixture phases = ThreePhaseFixture();
    ASSERT_EQ(phases.op->NumSubOperators(), 4);
    for (int phase = 0; phase < 3; ++phase) {
        // subs[0] is the common source, so the output of a phase stands one place further on:
        // phase 2 is checked on subs[3].
        ReferenceTarget* out = phases.subs[size_t(phase) + 1];
        EXPECT_EQ(Item(out)->GetInputNode(0), phases.subs[0]);
        auto* output = static_cast<ICVNDataOutput*>(out->GetInterface(CVNDATAOUTPUT_INTERFACE));
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(output->GetProceedType(), phase);
    }

    Fixture block = BlockFixture();
    EXPECT_FALSE(Item(block.subs[0])->GetLocked());
    EXPECT_TRUE(Item(block.subs[1])->GetLocked());
    EXPECT_TRUE(Item(block.subs[2])->GetLocked());
    EXPECT_STREQ(Item(block.subs[2])->GetBlockName().data(), "01_AB12");

    Fixture nested = NestedGroupsFixture();
    ASSERT_EQ(nested.op->NumGroups(), 3);
    IPDViewGroup* outer = Group(nested.groups[0]);
    IPDViewGroup* inner = Group(nested.groups[1]);
    EXPECT_FALSE(outer->IsClosed());
    EXPECT_TRUE(inner->IsClosed());
    EXPECT_EQ(outer->NumItems(), 2);
    EXPECT_EQ(Group(nested.groups[2])->NumItems(), 0);

    OperatorPtr icon = MakeTestIconOperator();
    EXPECT_TRUE(icon->IsTest());
    EXPECT_TRUE(icon->IsIcon());
}

}  // namespace
}  // namespace dataview_test
