// Convert cuts the wires of sockets its new conversion does not show (and
// Undo brings them back); the Switch is the one item that answers as a pass
// through, the candidate for a data operator's master switch.
#include "tests/suboperators/review/ReviewSupport.h"

#include "core/ICVNDataExposure.h"
#include "suboperators/logic/PFSubopConvert.h"
#include "suboperators/module/PFSubopClassDesc.h"
#include "suboperators/logic/PFSubopSwitch.h"

using namespace SubOperators;
using T = CVNRawDataType;

namespace {

TEST(ConvertHiddenWires, ACodeWithFewerSocketsCutsTheRestUndoRestores) {
    RegisterSubopsClasses();
    Owned owned;
    auto* convert = owned(new PFSubopConvert);
    IParamBlock2* block = convert->GetParamBlock(0);
    SetParam(block, PFSubopConvert::kType, 6);  // Real --> Vector: three Real sockets
    ASSERT_EQ(convert->NumInputs(), 3);
    TestSubOp* sources[3];
    for (int i = 0; i < 3; ++i) {
        sources[i] = MakeSource(owned, T::Real, [] { return MakeValues<float>(T::Real, {1.0f}); });
        WireItem(convert, i, sources[i]);
    }
    theHold.Begin();
    block->SetValue(PFSubopConvert::kType, 0, 4);  // Real --> Integer: one socket
    theHold.Accept("Conversion");
    EXPECT_EQ(convert->NumInputs(), 1);
    EXPECT_EQ(convert->GetInputNode(0), sources[0]);
    EXPECT_EQ(convert->GetInputNode(1), nullptr);
    EXPECT_EQ(convert->GetInputNode(2), nullptr);
    for (int socket : {1, 2, 3}) EXPECT_EQ(convert->GetInputType(socket), T::Undef) << socket;

    theHold.Undo();
    EXPECT_EQ(block->GetInt(PFSubopConvert::kType, 0), 6);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(convert->GetInputNode(i), sources[i]) << i;
}

TEST(SwitchRecognised, OnlyTheSwitchPassesAnInputOn) {
    RegisterSubopsClasses();
    Owned owned;
    int switches = 0, items = 0;
    for (int i = 0; i < LibNumberClasses(); ++i) {
        ClassDesc* cd = LibClassDesc(i);
        if (!dynamic_cast<PFSubopClassDesc*>(cd)) continue;  // the channel classes and the group
        ReferenceTarget* item = nullptr;
        {
            HoldSuspendGuard guard;
            item = static_cast<ReferenceTarget*>(cd->Create(FALSE));
        }
        if (!item) continue;
        owned(item);
        auto* exposure = static_cast<ICVNDataExposure*>(item->GetInterface(CVNDATAEXPOSURE_INTERFACE));
        if (!exposure) continue;
        ++items;
        const bool isSwitch = dynamic_cast<PFSubopSwitch*>(item) != nullptr;
        EXPECT_EQ(exposure->IsPassThrough(), isSwitch) << cd->ClassName();
        switches += exposure->IsPassThrough() ? 1 : 0;
    }
    EXPECT_EQ(switches, 1);
    EXPECT_GT(items, 10);  // every sub-operator class was asked
}

}  // namespace
