// The wiring edits of the graph window: a wire or a converter box for the
// pending link, the replacement of an input's wire, and cutting a wire; what
// each does to the table of entries, its undo step, and refused input.
#include <gtest/gtest.h>

#include "dataoperator/dataview/DataViewStrings.h"
#include "dataoperator/dataview/modes/DMMouseMode.h"
#include "host/object/ClassDirectory.h"
#include "tests/dataoperator/dataview/linking/LinkingSupport.h"

namespace dataview_test {
namespace {

using LinkEdits = DataViewTest;

// A null object answers false before ClassID is called, so a missing converter fails the check
// instead of crashing the test.
bool IsClass(ReferenceTarget* object, const Class_ID& cid) { return object && object->ClassID() == cid; }

// Client y grows downwards, so a smaller value means higher up in the window.
int CentreY(const RECT& r) { return (r.top + r.bottom) / 2; }

bool Overlap(const RECT& a, const RECT& b) {
    // IntersectRect needs somewhere to put the common area, which is not used here. Rectangles
    // that only touch do not overlap: {0, 0, 10, 10} and {0, 10, 10, 20} share an edge but no
    // area, so the answer is false.
    RECT i;
    return IntersectRect(&i, &a, &b) != FALSE;
}

// Each case links one source to one target in a fresh scene and follows the result through
// creation, undo and redo. The types on the two hooks decide whether a plain wire or a box with a
// converter appears.
TEST_F(LinkEdits, DifferentConvertibleTypesGetAConverterBetweenTheBoxesEqualTypesAWire) {
    enum Made { kWireMade, kConditionMade, kConvertMade };
    struct Case {
        const char* name;
        bool vectorSource;  // else a Real Value
        bool intoFilter;    // else into input 0 of a Convert reading Real
        Made made;
        const char* label;
    };
    const Case cases[] = {
        {"Real into Bool", false, true, kConditionMade, "Create Converter"},
        {"Vector into Real", true, false, kConvertMade, "Create Converter"},
        {"Real into Real", false, false, kWireMade, "Wire Sub-Operators"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        // The source sits at y 0 and the target at y 300, which leaves height between them for the
        // converter box whose position is checked below.
        ReferenceTarget* source =
            c.vectorSource ? ConvertOf(s, T::Real, T::Vector, 100, 0) : ValueOfKind(s, kValueReal, 100, 0);
        ReferenceTarget* target = ConvertOf(s, T::Real, T::Undef, 100, 300);
        DataMap* map = s.Open();
        ASSERT_EQ(map->NumItemGraphs(), 2);
        DMHook* from = s.Box(source)->GetOutputHook();
        // The filter hook is there even while its socket is hidden, so it can be linked directly
        // without the hover that would show it.
        DMHook* to = c.intoFilter ? s.Box(target)->GetFilterHook() : s.Box(target)->GetInputHook(0);
        ASSERT_NE(to, nullptr);
        const size_t steps = UndoLabels().size();

        // Sets up the pending link in the shared view state without any mouse gesture;
        // CreateLinkOrConverter takes both ends from there and clears them once it succeeds.
        SetLink(map, from, to);
        DMItem* made = map->CreateLinkOrConverter(true);
        ASSERT_NE(made, nullptr);
        ASSERT_EQ(UndoLabels().size(), steps + 1);
        EXPECT_EQ(UndoLabels().back(), c.label);
        EXPECT_EQ(GetDataViewState().link.sourceHook, nullptr) << "the link is used up";
        EXPECT_EQ(GetDataViewState().link.targetEntry, nullptr);
        EXPECT_EQ(Roots(map), std::vector<DMItem*>{s.Box(target)}) << "the target's entry takes the source in";
        // Whatever feeds the target now: the source itself after a plain wire, else the converter
        // placed between the two. It is kept for the comparison after redo.
        ReferenceTarget* fed = c.intoFilter ? Item(target)->GetFilterNode() : Item(target)->GetInputNode(0);

        if (c.made == kWireMade) {
            EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(DMWire)));
            EXPECT_EQ(fed, source);
            EXPECT_EQ(s.op->NumSubOperators(), 2);
        } else {
            ASSERT_TRUE(made->IsKindOf(RUNTIME_CLASS(DMSubop)));
            // The cast is valid only because the assertion before it has established the class.
            auto* box = static_cast<DMSubop*>(made);
            ReferenceTarget* converter = box->GetSubOperator(0);
            EXPECT_EQ(s.op->NumSubOperators(), 3);
            EXPECT_TRUE(s.InOperator(converter));
            EXPECT_TRUE(IsClass(converter, c.made == kConditionMade ? kCondition : kConvert));
            EXPECT_EQ(fed, converter);
            // Together with the check on fed this covers the whole path: source into converter,
            // converter into target.
            EXPECT_EQ(Item(converter)->GetInputNode(0), source);
            // The converter reads the source's type and delivers the target's. For Vector into
            // Real that means a Convert with Vector as input and Real as output.
            EXPECT_EQ(Item(converter)->GetInputType(0), c.vectorSource ? T::Vector : T::Real);
            if (c.made == kConvertMade) {
                EXPECT_EQ(Item(converter)->GetOutputType(), T::Real);
            }
            // Between the two boxes, over neither.
            RECT rc = box->GetRect(), rs = s.Box(source)->GetRect(), rt = s.Box(target)->GetRect();
            // The centres prove the order from top to bottom, but a tall box could still reach
            // into a neighbour, so the rectangles are compared as well.
            EXPECT_GT(CentreY(rc), CentreY(rs));
            EXPECT_LT(CentreY(rc), CentreY(rt));
            EXPECT_FALSE(Overlap(rc, rs));
            EXPECT_FALSE(Overlap(rc, rt));
        }

        // Undo takes the wire (and the converter) away and rebuilds; redo
        // brings them back.
        ASSERT_TRUE(theHold.Undo());
        // One Undo must take back the wire and the converter together, since both were recorded as
        // a single step. That leaves the two original sub-operators in two entries.
        EXPECT_EQ(s.op->NumSubOperators(), 2);
        EXPECT_EQ(c.intoFilter ? Item(target)->GetFilterNode() : Item(target)->GetInputNode(0), nullptr);
        EXPECT_EQ(map->NumItemGraphs(), 2);
        ASSERT_TRUE(theHold.Redo());
        EXPECT_EQ(s.op->NumSubOperators(), c.made == kWireMade ? 2 : 3);
        ReferenceTarget* again = c.intoFilter ? Item(target)->GetFilterNode() : Item(target)->GetInputNode(0);
        // Compares pointers: redo has to bring back the very same converter object, not an equal
        // new one.
        EXPECT_EQ(again, fed);
        EXPECT_EQ(map->NumItemGraphs(), 1);
        ExpectEveryBoxInOneEntry(s, {source, target});
    }
}

TEST_F(LinkEdits, AWireAcrossComponentsMergesIntoTheTargetsEntryOneWithinChangesNoEntry) {
    Scene s;
    ReferenceTarget* flag = ValueOfKind(s, kValueBool, 300, 0);
    ReferenceTarget* real = ValueOfKind(s, kValueReal, 100, 0);
    ReferenceTarget* first = ConvertOf(s, T::Real, T::Int, 100, 150);
    ReferenceTarget* second = ConvertOf(s, T::Real, T::Undef, 100, 300);
    Wire(real, first, 0);
    Wire(first, second, 0);
    DataMap* map = s.Open();
    // The Bool Value stands alone in one entry; real, first and second form the other.
    ASSERT_EQ(map->NumItemGraphs(), 2);
    // Remembered before any edit, so the checks below can tell that the chain's entry kept its
    // root and was not replaced by a new one.
    DMItem* chainRoot = EntryHolding(map, s.Box(second))->m_root;

    // Across: the lone Bool Value joins the chain's entry.
    SetLink(map, s.Box(flag)->GetOutputHook(), s.Box(first)->GetFilterHook());
    ASSERT_NE(map->CreateLinkOrConverter(true), nullptr);
    EXPECT_EQ(Roots(map), std::vector<DMItem*>{chainRoot});
    // Within: a second filter wire from the same Value.
    SetLink(map, s.Box(flag)->GetOutputHook(), s.Box(second)->GetFilterHook());
    // Both ends are already in one component. An edit that treated this like a merge could drop
    // the only entry, so the table must stay exactly as it was.
    ASSERT_NE(map->CreateLinkOrConverter(true), nullptr);
    EXPECT_EQ(Roots(map), std::vector<DMItem*>{chainRoot});
    EXPECT_EQ(Item(second)->GetFilterNode(), flag);
    ExpectEveryBoxInOneEntry(s, {flag, real, first, second});
    EXPECT_EQ(UndoLabels(), (std::vector<std::string>{"Wire Sub-Operators", "Wire Sub-Operators"}));
}

TEST_F(LinkEdits, RewiringAnInputLeavesEveryBoxInAnEntry) {
    // A into T.in0 and B into T.in1; T.in0 is then fed from B (same
    // component) or from C (another component). The old wire was the only
    // link of A: A gets an entry of its own first.
    for (bool fromOtherComponent : {false, true}) {
        SCOPED_TRACE(fromOtherComponent ? "from another component" : "from the same component");
        Scene s;
        ReferenceTarget* a = ValueOfKind(s, kValueReal, 0, 0);
        ReferenceTarget* b = ValueOfKind(s, kValueReal, 150, 0);
        ReferenceTarget* c = ValueOfKind(s, kValueReal, 300, 0);
        ReferenceTarget* t = s.Add(kSwitch, 100, 200);
        {
            // Undo recording is suspended while the Switch gets its second input, so this
            // preparation leaves no record. The inner scope ends the suspension before the wires
            // are made and the edit is tested.
            HoldSuspendGuard guard;
            t->GetParamBlock(0)->SetCount(1, 2);
        }
        ASSERT_EQ(Item(t)->GetInputType(0), T::Real) << "a Switch of Real values by default";
        Wire(a, t, 0);
        Wire(b, t, 1);
        DataMap* map = s.Open();
        // A, B and the Switch share one entry; C has the other.
        ASSERT_EQ(map->NumItemGraphs(), 2);
        ReferenceTarget* source = fromOtherComponent ? c : b;
        DMHook* into = s.Box(t)->GetInputHook(0);
        SetLink(map, s.Box(source)->GetOutputHook(), into);
        const size_t steps = UndoLabels().size();

        // Calls the wiring step directly. The input is occupied, so the old wire from A has to be
        // removed and the new one made within the same undo step.
        DMItem* made = map->LinkHooks();
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(DMWire)));
        EXPECT_EQ(Item(t)->GetInputNode(0), source);
        // Replacing the wire of input 0 must not touch input 1, not even when B ends up feeding
        // both.
        EXPECT_EQ(Item(t)->GetInputNode(1), b);
        ASSERT_EQ(UndoLabels().size(), steps + 1) << "one step";
        EXPECT_EQ(UndoLabels().back(), "Wire Sub-Operators");
        ExpectEveryBoxInOneEntry(s, {a, b, c, t});
        // The old source's entry, then the target's at the end (C's own
        // entry first while C is not the new source).
        ASSERT_EQ(map->NumItemGraphs(), fromOtherComponent ? 2 : 3);
        // With B as the new source the entries are C, A and the Switch, three in all. With C as
        // the source, C joins the Switch and only A and the Switch remain.
        EXPECT_EQ(Roots(map).back(), s.Box(t));
        // The last entry but one: index 1 of three, or index 0 of two.
        EXPECT_EQ(Roots(map)[size_t(map->NumItemGraphs() - 2)], s.Box(a));
        // Hit-tested: the pointer over A's label finds A's box.
        OnMouseMoveCallback hover(kNormalMode);
        // A box that had dropped out of the table would still be wired correctly in the data but
        // could not be found by the mouse, which is what this hover would reveal.
        EXPECT_TRUE(SendMouse(map, hover, 0, s.At(a, kOnLabel)));
        EXPECT_EQ(hover.m_hitItem, s.Box(a));

        ASSERT_TRUE(theHold.Undo());
        EXPECT_EQ(Item(t)->GetInputNode(0), a);
        ExpectEveryBoxInOneEntry(s, {a, b, c, t});
        // Undo returns to the two entries of the start, with A feeding input 0 again and C alone.
        EXPECT_EQ(map->NumItemGraphs(), 2);
        ASSERT_TRUE(theHold.Redo());
        EXPECT_EQ(Item(t)->GetInputNode(0), source);
        ExpectEveryBoxInOneEntry(s, {a, b, c, t});
    }
}

TEST_F(LinkEdits, CuttingOnACycleKeepsTheEntryABridgeSplitsItSourceThenTarget) {
    {
        SCOPED_TRACE("the diamond");
        Fixture f = DiamondFixture();
        Scene s;
        // The scene takes over the operator, while f.subs keeps plain pointers to its
        // sub-operators. These stay usable as long as the scene lives.
        s.op = std::move(f.op);
        DataMap* map = s.Open();
        ASSERT_EQ(map->NumItemGraphs(), 1);
        DMItem* root = map->GetItemGraph(0)->m_root;
        DMWire* wire = s.Box(f.subs[1])->GetInputHook(0)->GetLinkedItem(0);
        ASSERT_NE(wire, nullptr);
        // CutWire takes no arguments: the wire and the entry that holds it must both be set in the
        // shared state beforehand.
        GetDataViewState().link.cutWire = wire;
        GetDataViewState().link.cutEntry = map->GetItemGraph(0);
        EXPECT_TRUE(map->CutWire());
        EXPECT_EQ(Item(f.subs[1])->GetInputNode(0), nullptr);
        // The boxes are still connected the other way round the diamond, so cutting this wire
        // splits nothing and the entry keeps its root.
        EXPECT_EQ(Roots(map), std::vector<DMItem*>{root});
        EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Delete Wire"});
        ExpectEveryBoxInOneEntry(s, f.subs);
    }
    {
        SCOPED_TRACE("a bridge");
        Scene s;
        ReferenceTarget* lone = ValueOfKind(s, kValueReal, 300, 0);
        ReferenceTarget* a = ValueOfKind(s, kValueReal, 0, 0);
        ReferenceTarget* b = ConvertOf(s, T::Real, T::Undef, 0, 200);
        Wire(a, b, 0);
        DataMap* map = s.Open();
        ASSERT_EQ(map->NumItemGraphs(), 2);
        // The lone box is not involved in the cut. Its root is noted to show that its entry stays
        // first in the table.
        DMItem* loneRoot = s.Box(lone);
        DMWire* wire = s.WireFrom(a);
        GetDataViewState().link.cutWire = wire;
        // The table has two entries here, so the one holding the wire is looked up instead of
        // assuming an index.
        GetDataViewState().link.cutEntry = EntryHolding(map, wire);
        EXPECT_TRUE(map->CutWire());
        EXPECT_EQ(Item(b)->GetInputNode(0), nullptr);
        const auto roots = Roots(map);
        // The wire was the only connection between a and b. Their entry is replaced by two, which
        // makes three with the lone box, and the new ones stand at the end.
        ASSERT_EQ(roots.size(), 3u);
        EXPECT_EQ(roots[0], loneRoot);
        EXPECT_EQ(roots[1], s.Box(a));
        EXPECT_EQ(roots[2], s.Box(b));
        // Undo restores the wire and rebuilds.
        ASSERT_TRUE(theHold.Undo());
        EXPECT_EQ(Item(b)->GetInputNode(0), a);
        EXPECT_EQ(map->NumItemGraphs(), 2);
        ASSERT_TRUE(theHold.Redo());
        EXPECT_EQ(Item(b)->GetInputNode(0), nullptr);
        EXPECT_EQ(map->NumItemGraphs(), 3);
    }
    {
        SCOPED_TRACE("next to a block");
        Scene s;
        auto subs = AddBlockOfThree(s, 40, 0);
        DataMap* map = s.Open();
        DMOperator* block = s.Box(subs[2]);
        ASSERT_TRUE(block->IsKindOf(RUNTIME_CLASS(DMBlock)));
        // The wire runs from the block into input 0 of subs[3], so the source side of this cut is
        // a block and not an ordinary box.
        DMWire* wire = s.Box(subs[3])->GetInputHook(0)->GetLinkedItem(0);
        ASSERT_NE(wire, nullptr);
        GetDataViewState().link.cutWire = wire;
        GetDataViewState().link.cutEntry = EntryHolding(map, wire);
        EXPECT_TRUE(map->CutWire());
        const auto roots = Roots(map);
        // Only the last two entries matter here. The size check keeps the index roots.size() - 2
        // from wrapping below zero.
        ASSERT_GE(roots.size(), 2u);
        EXPECT_EQ(roots[roots.size() - 2], block) << "the block gets its entry";
        EXPECT_EQ(roots.back(), s.Box(subs[3]));
        ExpectEveryBoxInOneEntry(s, {subs[2], subs[3]});
    }
}

TEST_F(LinkEdits, RefusedInputChangesNothingAndLeavesNoStepOpen) {
    Scene s;
    ReferenceTarget* real = ValueOfKind(s, kValueReal, 100, 0);
    ReferenceTarget* target = ConvertOf(s, T::Real, T::Undef, 100, 300);
    DataMap* map = s.Open();
    DMHook* from = s.Box(real)->GetOutputHook();
    DMHook* filter = s.Box(target)->GetFilterHook();
    // An entry with a real box as its root that was never put into the map's table. It stands for
    // a stale pointer in the pending link.
    DMItemGraph stray(s.Box(real));
    // Shared by both halves of the test. A begin depth of 0 shows that each refusal also closed
    // any undo step it had opened; one left open would swallow the edits that follow.
    auto expectUnchanged = [&] {
        EXPECT_EQ(theHold.GetBeginDepth(), 0) << "no open step";
        EXPECT_TRUE(UndoLabels().empty());
        EXPECT_EQ(s.op->NumSubOperators(), 2);
        EXPECT_EQ(Item(target)->GetFilterNode(), nullptr);
        EXPECT_EQ(map->NumItemGraphs(), 2);
    };

    SetLink(map, from, filter);
    GetDataViewState().link.targetHook = nullptr;
    EXPECT_EQ(map->CreateLinkOrConverter(true), nullptr);
    EXPECT_EQ(map->LinkHooks(), nullptr);
    // Set afresh because the case before removed the target hook; now the source's entry is the
    // only thing wrong.
    SetLink(map, from, filter);
    GetDataViewState().link.sourceEntry = &stray;
    EXPECT_EQ(map->CreateLinkOrConverter(true), nullptr) << "an entry no longer in the table";
    EXPECT_EQ(map->LinkHooks(), nullptr);
    GetDataViewState().link.Clear();
    EXPECT_FALSE(map->CutWire());
    // The reverse of a missing entry: the entry is valid but there is no wire, and the cut must be
    // refused just the same.
    GetDataViewState().link.cutWire = nullptr;
    GetDataViewState().link.cutEntry = map->GetItemGraph(0);
    EXPECT_FALSE(map->CutWire());
    expectUnchanged();
    // Refusals of incomplete input are silent; only the failed creation below reports to the user.
    EXPECT_TRUE(Recorded().messageBoxes.empty());

    // The converter's class makes nothing: the error box, nothing added.
    ClassEntry* entry = GetClassDirectory().FindClassEntry(0x200, kCondition);
    ASSERT_NE(entry, nullptr);
    // The description and DLL number are kept so that the entry can be put back. That happens
    // right after the call and before the assertions, because a failed assertion would leave the
    // test early with the shared class directory still altered.
    ClassDesc* desc = entry->FullCD();
    const int dll = entry->DllNumber();
    entry->Set(desc, dll, false);
    SetLink(map, from, filter);
    EXPECT_EQ(map->CreateLinkOrConverter(true), nullptr);
    entry->Set(desc, dll, true);
    ASSERT_EQ(Recorded().messageBoxes.size(), 1u);
    EXPECT_EQ(Recorded().messageBoxes[0].text, "Can not create object");
    // The mask 0xF0 picks the icon bits out of the message box style, so the buttons and other
    // flags do not affect the comparison.
    EXPECT_EQ(Recorded().messageBoxes[0].style & 0xF0u, MB_ICONERROR);
    expectUnchanged();
}

}  // namespace
}  // namespace dataview_test
