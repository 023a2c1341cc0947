// Joining the graphs of a real operator when the view opens: every stored
// input is drawn as exactly one wire, however the graphs meet, so deleting a
// source always cuts every input it fed.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "tests/dataoperator/dataview/selection/SelectionScenes.h"

namespace dataview_test {
namespace {

std::set<DMWire*> WireItems(DataMap* map) {
    struct Collect : GraphCallback {
        Collect() : GraphCallback(RUNTIME_CLASS(DMItem)) {}
        BYTE Visit(DMItem* item) override {
            if (auto* w = dynamic_cast<DMWire*>(item)) wires.insert(w);
            return 0;
        }
        std::set<DMWire*> wires;
    } collect;
    map->ApplyCallback(&collect);
    return collect.wires;
}

// A Switch with the given number of inputs (its inputs follow its names
// table, parameter 1).
ReferenceTarget* SwitchWithInputs(PFDataOperator* op, int inputs, int x, int y) {
    ReferenceTarget* sub = AddSub(op, kSwitch, x, y);
    if (inputs != Item(sub)->NumInputs()) {
        HoldSuspendGuard guard;
        sub->GetParamBlock(0)->SetCount(1, inputs);
    }
    return Item(sub)->NumInputs() == inputs ? sub : nullptr;
}

// Every stored input of every sub-operator is shown by its box's input hook
// as one wire from the stored source's box, and the view holds no other
// wire. Answers the number of stored inputs.
int ExpectEveryInputDrawnOnce(DataMap* map, const std::vector<ReferenceTarget*>& subs, const std::string& what) {
    int stored = 0;
    for (ReferenceTarget* sub : subs) {
        DMOperator* box = BoxOf(map, sub);
        if (!box) {
            ADD_FAILURE() << what << ": a sub-operator without a box";
            continue;
        }
        for (int i = 0; i < Item(sub)->NumInputs(); ++i) {
            ReferenceTarget* source = Item(sub)->GetInputNode(i);
            DMHook* hook = box->GetInputHook(i);
            if (!hook) {
                ADD_FAILURE() << what << ": input " << i << " without a hook";
                continue;
            }
            if (source) ++stored;
            EXPECT_EQ(hook->NumLinkedItems(), source ? 1 : 0) << what << ": input " << i;
            EXPECT_EQ(hook->GetLinkedSubOperator(0), source) << what << ": input " << i;
        }
    }
    EXPECT_EQ(int(WireItems(map).size()), stored) << what << ": one wire item per stored input";
    return stored;
}

using Merging = DataViewTest;

TEST_F(Merging, AGraphAbsorbedLateStillGetsTheWireFromAGraphMetEarlier) {
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* x = AddSub(op.get(), kValue, 0, 0);
    ReferenceTarget* y = AddSub(op.get(), kValue, 300, 0);
    ReferenceTarget* r1 = SwitchWithInputs(op.get(), 1, 0, 150);
    ReferenceTarget* r2 = SwitchWithInputs(op.get(), 1, 150, 150);
    ReferenceTarget* r3 = SwitchWithInputs(op.get(), 1, 300, 150);
    ReferenceTarget* r4 = SwitchWithInputs(op.get(), 2, 450, 150);
    ASSERT_TRUE(r1 && r2 && r3 && r4);
    Wire(x, r1, 0);
    Wire(x, r2, 0);
    Wire(y, r3, 0);
    Wire(x, r4, 0);
    Wire(y, r4, 1);
    const std::vector<ReferenceTarget*> all{x, y, r1, r2, r3, r4};

    MapWindow w(op.get());
    DataMap* map = w.map();
    EXPECT_EQ(map->NumItemGraphs(), 1) << "one connected graph is one entry";
    EXPECT_EQ(ExpectEveryInputDrawnOnce(map, all, "opened"), 5);
    EXPECT_EQ(BoxOf(map, x)->GetOutputHook()->NumLinkedItems(), 3);

    SetSelected(x, true);
    ASSERT_TRUE(DeleteSelection(map));
    EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Delete"});
    for (ReferenceTarget* r : {r1, r2, r4}) EXPECT_EQ(Item(r)->GetInputNode(0), nullptr) << "every input X fed is cut";
    EXPECT_EQ(Item(r4)->GetInputNode(1), y);

    ASSERT_TRUE(theHold.Undo());
    for (ReferenceTarget* r : {r1, r2, r4}) EXPECT_EQ(Item(r)->GetInputNode(0), x);
    EXPECT_EQ(Item(r3)->GetInputNode(0), y);
    EXPECT_EQ(Item(r4)->GetInputNode(1), y);
    EXPECT_EQ(map->NumItemGraphs(), 1);
    EXPECT_EQ(ExpectEveryInputDrawnOnce(map, all, "undone"), 5);
}

TEST_F(Merging, RandomGraphsShowEveryStoredInputAsExactlyOneWire) {
    std::mt19937 random(6202);
    for (int round = 0; round < 25; ++round) {
        OperatorPtr op = MakeDataOperator();
        const int boxes = 2 + int(random() % 29);
        std::vector<ReferenceTarget*> subs;
        for (int k = 0; k < boxes; ++k) {
            const int x = (k % 6) * 160, y = (k / 6) * 120;
            const int kind = int(random() % 3);
            ReferenceTarget* sub = kind == 0 ? AddSub(op.get(), kValue, x, y) : SwitchWithInputs(op.get(), kind, x, y);
            ASSERT_NE(sub, nullptr);
            subs.push_back(sub);
        }
        // Sources come before their readers: the wiring has no cycle.
        for (int k = 1; k < boxes; ++k)
            for (int i = 0; i < Item(subs[size_t(k)])->NumInputs(); ++i)
                if (random() % 4 != 0) Wire(subs[random() % size_t(k)], subs[size_t(k)], i);
        MapWindow w(op.get());
        ExpectEveryInputDrawnOnce(w.map(), subs, "round " + std::to_string(round));
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace dataview_test
