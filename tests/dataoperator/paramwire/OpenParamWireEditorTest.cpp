// The Data Operator's parameter-wiring command (rollout message 80823): it
// opens the host's wiring dialog between sub-animatable 2 of block 0 of two
// of its sub-operators, chosen from the selection (one selected: itself
// twice), else from the graph; nothing without sub-operators or without the
// host's wire manager. The items are small objects with a parameter block of
// their own; the dialog is the host's real one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CVNMessages.h"
#include "host/params/ClassDesc2.h"
#include "host/params/ParamWire.h"
#include "host/params/ParamWireDialog.h"
#include "host/scene/Interface.h"
#include "host/ui/Dialog.h"
#include "host/ui/Window.h"
#include "tests/dataoperator/DataOpTestSupport.h"

namespace {

using namespace dataop_test;
using RADudeda::kCtl_SelectedSubOperators;
using RADudeda::kCtl_SubOperators;
using RADudeda::PFDataOperator;

constexpr RefMessage kOpenParamWireEditor = kMsgDataOperatorRolloutBase + 8;

class WireItemDesc : public ClassDesc2 {
public:
    explicit WireItemDesc(Class_ID id) : id_(id) {}
    int IsPublic() override { return 0; }
    void* Create(BOOL) override;
    const TCHAR* ClassName() override { return "Wire Item"; }
    SClass_ID SuperClassID() override { return 0x200; }
    Class_ID ClassID() override { return id_; }
    const TCHAR* Category() override { return ""; }

private:
    Class_ID id_;
};

WireItemDesc gFourDesc(Class_ID(0x5e57a001, 0x1));
WireItemDesc gTwoDesc(Class_ID(0x5e57a002, 0x1));

// Four animatable parameters: sub-animatable 2 is "Third".
ParamBlockDesc2 gFourParams(0, "Parameters", 0, &gFourDesc, P_AUTO_CONSTRUCT, 0,               //
                            0, "First", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 1.0f, p_end,   //
                            1, "Second", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 2.0f, p_end,  //
                            2, "Third", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 3.0f, p_end,   //
                            3, "Fourth", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 4.0f, p_end,  //
                            p_end);
// Two only: there is no sub-animatable 2.
ParamBlockDesc2 gTwoParams(0, "Parameters", 0, &gTwoDesc, P_AUTO_CONSTRUCT, 0,                //
                           0, "First", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 1.0f, p_end,   //
                           1, "Second", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 2.0f, p_end,  //
                           p_end);

// A graph item with a parameter block as block 0, as a sub-operator has.
class WireItem : public ReferenceTarget {
public:
    WireItem(ClassDesc2* cd, std::string name) : desc_(cd), name_(std::move(name)) { cd->MakeAutoParamBlocks(this); }
    ~WireItem() override {
        HoldSuspendGuard guard;
        DeleteAllRefsFromMe();
    }
    void GetClassName(TSTR& s) override { s = name_.c_str(); }
    Class_ID ClassID() override { return desc_->ClassID(); }
    SClass_ID SuperClassID() override { return 0x200; }
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int i) override { return i == 0 ? block_ : nullptr; }
    void SetReference(int i, RefTargetHandle t) override {
        if (i == 0) block_ = dynamic_cast<IParamBlock2*>(t);
    }
    int NumParamBlocks() override { return 1; }
    IParamBlock2* GetParamBlock(int i) override { return i == 0 ? block_ : nullptr; }
    IParamBlock2* GetParamBlockByID(BlockID id) override { return id == 0 ? block_ : nullptr; }

private:
    ClassDesc2* desc_;
    std::string name_;
    IParamBlock2* block_ = nullptr;
};

void* WireItemDesc::Create(BOOL) { return static_cast<Animatable*>(new WireItem(this, "Wire Item")); }

class OpenParamWireEditor : public ::testing::Test {
protected:
    void SetUp() override {
        theHold.Reset();
        op = MakeOperator();
        for (int i = 0; i < 4; ++i) items.push_back(new WireItem(&gFourDesc, "Item " + std::to_string(i)));
        for (WireItem* item : items) item->KeepAlive();
    }
    void TearDown() override {
        ui::ResetForTests();
        op.reset();
        for (WireItem* item : items) item->ReleaseKeepAlive();
        theHold.Reset();
    }
    void Select(const std::vector<ReferenceTarget*>& entries) {
        HoldSuspendGuard guard;
        for (ReferenceTarget* e : entries) op->ControlBlock()->Append(kCtl_SelectedSubOperators, 1, &e);
    }
    RefResult Send() {
        PartID part = PART_NONE;
        return op->NotifyRefChanged(FOREVER, op->ControlBlock(), part, kOpenParamWireEditor);
    }
    HostPtr<PFDataOperator> op;
    std::vector<WireItem*> items;
};

// Which two sub-operators the dialog shows, for each way of choosing them.
TEST_F(OpenParamWireEditor, OpensTheDialogBetweenSubAnimTwoOfBlockZeroOfTheChosenPair) {
    struct Case {
        const char* what;
        std::vector<int> graph;     // indices into items; -1: an empty entry
        std::vector<int> selected;  // the same
        int first, second;          // the items the dialog shows as A and B
    };
    const Case cases[] = {
        {"two selected, in selection order", {0, 1, 2, 3}, {2, 1}, 2, 1},
        {"one selected: itself twice", {0, 1, 2}, {1}, 1, 1},
        {"empty and repeated selection entries skipped", {0, 1, 2, 3}, {-1, 3, 3, -1, 0, 2}, 3, 0},
        {"no selection: the first two of the graph", {2, 0, 1}, {}, 2, 0},
        {"only empty selection entries: the first two of the graph", {1, 3}, {-1, -1}, 1, 3},
        {"no selection and one sub-operator: itself twice", {3}, {}, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        op = MakeOperator();
        std::vector<ReferenceTarget*> graph, selected;
        for (int i : c.graph) graph.push_back(i < 0 ? nullptr : items[size_t(i)]);
        for (int i : c.selected) selected.push_back(i < 0 ? nullptr : items[size_t(i)]);
        AppendSubOperators(op.get(), graph);
        Select(selected);

        EXPECT_EQ(Send(), REF_STOP);
        std::vector<HWND> open = OpenParamWireDialogs();
        ASSERT_EQ(open.size(), 1u);
        ParamWireDialogSides sides;
        ASSERT_TRUE(GetParamWireDialogSides(open[0], &sides));
        EXPECT_EQ(sides.blockA, items[size_t(c.first)]->GetParamBlock(0));
        EXPECT_EQ(sides.blockB, items[size_t(c.second)]->GetParamBlock(0));
        EXPECT_EQ(sides.subA, 2);
        EXPECT_EQ(sides.subB, 2);
        // A person sees which objects and parameters are meant.
        char name[128] = {};
        GetDlgItemText(open[0], kWireDlgNameA, name, sizeof name);
        EXPECT_EQ(std::string(name), "A: Item " + std::to_string(c.first) + ": Third");
        GetDlgItemText(open[0], kWireDlgNameB, name, sizeof name);
        EXPECT_EQ(std::string(name), "B: Item " + std::to_string(c.second) + ": Third");
        EXPECT_EQ(theHold.NumUndoSteps(), 0);  // opening changes nothing
        ui::ResetForTests();
    }
}

TEST_F(OpenParamWireEditor, OpensNothingWithoutSubOperatorsAWireManagerOrASubAnimTwo) {
    // No sub-operators at all, or only empty entries.
    EXPECT_EQ(Send(), REF_STOP);
    EXPECT_TRUE(OpenParamWireDialogs().empty());
    AppendSubOperators(op.get(), {nullptr});
    Select({nullptr});
    EXPECT_EQ(Send(), REF_STOP);
    EXPECT_TRUE(OpenParamWireDialogs().empty());

    // A host without the wire manager.
    AppendSubOperators(op.get(), {items[0], items[1]});
    Interface* ip = GetCOREInterface();
    BaseInterface* manager = ip->GetCOREInterfaceByID(PARAMWIRE_MGR_INTERFACE);
    ASSERT_NE(manager, nullptr);
    ip->UnRegisterCOREInterface(PARAMWIRE_MGR_INTERFACE);
    EXPECT_EQ(Send(), REF_STOP);
    EXPECT_TRUE(OpenParamWireDialogs().empty());
    ip->RegisterCOREInterface(PARAMWIRE_MGR_INTERFACE, manager);
    EXPECT_EQ(Send(), REF_STOP);
    EXPECT_EQ(OpenParamWireDialogs().size(), 1u);
    ui::ResetForTests();

    // A chosen sub-operator whose block has no sub-animatable 2: the manager
    // refuses and nothing opens.
    auto* small = new WireItem(&gTwoDesc, "Small");
    small->KeepAlive();
    Select({small, items[0]});
    EXPECT_EQ(Send(), REF_STOP);
    EXPECT_TRUE(OpenParamWireDialogs().empty());
    op.reset();
    small->ReleaseKeepAlive();
}

// The dialog the operator opened wires the two sub-operators' parameters,
// and closes when the graph's removal deletes one of them.
TEST_F(OpenParamWireEditor, TheOpenedDialogWiresAndClosesWithARemovedSubOperator) {
    auto* owned = new WireItem(&gFourDesc, "Owned");  // the graph holds its only reference
    AppendSubOperators(op.get(), {items[0], owned});
    EXPECT_EQ(Send(), REF_STOP);
    std::vector<HWND> open = OpenParamWireDialogs();
    ASSERT_EQ(open.size(), 1u);
    SendMessage(open[0], WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);  // Connect, A drives B as it is
    IParamBlock2* a = items[0]->GetParamBlock(0);
    IParamBlock2* b = owned->GetParamBlock(0);
    EXPECT_NE(dynamic_cast<ParamWireControl*>(b->GetController(2)), nullptr);
    a->SetValue(2, 0, 8.5f);
    EXPECT_FLOAT_EQ(b->GetFloat(2), 8.5f);

    // Removed outside an undo step: the item is deleted, the dialog closes.
    ObjectLifeToken life = owned->GetLifeToken();
    ASSERT_TRUE(op->RemoveSubOperator(owned));
    EXPECT_FALSE(life.Alive());
    EXPECT_FALSE(IsWindow(open[0]));
    EXPECT_TRUE(OpenParamWireDialogs().empty());
}

}  // namespace
