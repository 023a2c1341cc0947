// The frame's side panels: the parameter rollouts of the selection, the depot
// class's description, and the output-order list with its selection.
#include <algorithm>

#include "core/ICVNDataOutput.h"
#include "dataoperator/dataview/frame/OutputOrderRows.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/ui/CustomControls.h"
#include "tests/dataoperator/dataview/panels/PanelsSupport.h"

namespace dataview_test {
namespace {

class Panels : public DataViewTest {};

// ---- rollouts ----

TEST(PanelRules, RolloutsShowForSinglesOrOneMultipleAlone) {
    struct Case {
        int singles, multiples;
        bool shown;
    };
    // The last two rows mark the edge of the rule: one multiple is shown alone, {0, 1}, but
    // neither beside a single, {1, 1}, nor beside another multiple, {0, 2}. The empty selection
    // {0, 0} passes the rule too; it simply has no rollouts to offer.
    const Case cases[] = {{0, 0, true}, {3, 0, true}, {0, 1, true}, {1, 1, false}, {0, 2, false}, {2, 2, false}};
    for (const Case& c : cases)
        EXPECT_EQ(ShowsParamRollouts(c.singles, c.multiples), c.shown) << c.singles << c.multiples;
}

// A missing rollup window gives an empty list, the same as a window without panels. A test that
// expects no titles should therefore assert GetRollup() first where the difference matters.
std::vector<std::string> RolloutTitles(ParticleDataView* view) {
    std::vector<std::string> titles;
    IRollupWindow* rollup = view->GetRollup();
    for (int i = 0; rollup && i < rollup->GetNumPanels(); ++i) titles.push_back(rollup->GetPanelTitle(i));
    return titles;
}

std::string NameOf(ReferenceTarget* sub) { return Item(sub)->GetName().data(); }

// Begin and Accept bracket all the flag changes, so a single Undo brings back the whole earlier
// selection. The off list runs first, so a sub-operator named in both lists ends up selected.
void SelectInOneStep(const std::vector<ReferenceTarget*>& on, const std::vector<ReferenceTarget*>& off) {
    theHold.Begin();
    for (ReferenceTarget* sub : off) Item(sub)->SetSelected(false);
    for (ReferenceTarget* sub : on) Item(sub)->SetSelected(true);
    theHold.Accept("Select");
}

TEST_F(Panels, TheSelectedSubOperatorsShowTheirRolloutsTitledWithTheirNames) {
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* a = AddSub(op.get(), kValue, 0, 0);
    ReferenceTarget* b = AddSub(op.get(), kValue, 150, 0);
    ReferenceTarget* c = AddSub(op.get(), kValue, 300, 0);
    ParticleDataView* view = OpenFrame(op.get());
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->GetRollup(), nullptr);
    EXPECT_TRUE(RolloutTitles(view).empty());
    // One parameter map for a Value is what lets the title lists below hold exactly one name per
    // selected sub-operator.
    ASSERT_EQ(CountParamMaps(Item(a)), 1);

    SelectInOneStep({a, b, c}, {});
    const std::vector<std::string> three{NameOf(a), NameOf(b), NameOf(c)};
    // The vectors are compared in order, so the rollouts must stand as a, b, c and not merely be
    // present.
    EXPECT_EQ(RolloutTitles(view), three);
    for (ReferenceTarget* sub : {a, b, c}) EXPECT_EQ(Item(sub)->NumPDViewParamMaps(), 1) << NameOf(sub);

    SelectInOneStep({b}, {a, c});
    EXPECT_EQ(RolloutTitles(view), std::vector<std::string>{NameOf(b)});
    EXPECT_EQ(Item(a)->NumPDViewParamMaps(), 0) << "a rollout gone is unregistered";

    // This takes back the second selection step alone, so the state after the first step, with all
    // three selected, has to return.
    theHold.Undo();
    EXPECT_EQ(RolloutTitles(view), three) << "undoing the selection change shows the earlier rollouts";
    theHold.Redo();
    EXPECT_EQ(RolloutTitles(view), std::vector<std::string>{NameOf(b)});
}

TEST_F(Panels, RemovingTheRolloutsUnregistersWhatWasMadeWhateverTheSelectionIsNow) {
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* a = AddSub(op.get(), kValue, 0, 0);
    ParticleDataView* view = OpenFrame(op.get());
    ASSERT_NE(view, nullptr);
    SelectInOneStep({a}, {});
    ASSERT_EQ(Item(a)->NumPDViewParamMaps(), 1);
    // The selection list changes behind the panel's back.
    {
        // With the hold suspended, the deletion records nothing that could be undone.
        HoldSuspendGuard noUndo;
        op->ControlBlock()->Delete(10, 0, 1);
    }
    // With the selection now empty, the removal below cannot reach the sub-operator through it and
    // has to work from what was registered when the rollouts were made.
    ASSERT_EQ(op->NumSelectedSubOperators(), 0);
    view->RemoveParamRollups();
    EXPECT_EQ(Item(a)->NumPDViewParamMaps(), 0);
    EXPECT_TRUE(RolloutTitles(view).empty());
}

TEST_F(Panels, AnOperatorDeletedWithRolloutsShownClosesItsView) {
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* a = AddSub(op.get(), kValue, 0, 0);
    ParticleDataView* view = OpenFrame(op.get());
    ASSERT_NE(view, nullptr);
    SelectInOneStep({a}, {});
    ASSERT_EQ(RolloutTitles(view).size(), 1u);
    // The handle is copied while the view still exists; after the operator is gone the view
    // pointer must not be used, but IsWindow can still be asked about the handle.
    HWND frame = view->GetHWnd();
    // The sub-operators may go before the view: the view asks none of them
    // (the address checker would stop the test).
    theHold.Reset();
    op.reset();
    EXPECT_FALSE(IsWindow(frame));
}

// ---- the description ----

TEST_F(Panels, TheDescriptionShowsTheDepotClassOrASpace) {
    OperatorPtr op = MakeDataOperator();
    op->SetPDViewDescriptionType(1);
    ParticleDataView* view = OpenFrame(op.get());
    ASSERT_NE(view, nullptr);
    ui::PaintAll();
    ASSERT_TRUE(IsWindowVisible(view->GetDescriptionPanel()));
    // Before a depot entry is pressed the text is a single space, not an empty string.
    EXPECT_EQ(view->GetDescriptionText(), " ");

    ClassDesc* value = GetClassDirectory().FindClass(0x200, kValue);
    const char* expected = nullptr;
    // The class writes the address of its text through the second argument. The assertion stops
    // the test when the request is not answered with 1, because expected starts as null and a
    // std::string must not be built from null.
    ASSERT_EQ(value->Execute(425, reinterpret_cast<ULONG_PTR>(&expected)), 1);
    const POINT entry = DepotEntryPoint(view->GetDepot(), OfferedIndexOf(op.get(), value));
    // Press and release at the same point, with no move between them, so this is a click on the
    // entry and not a drag.
    ui::MouseEvent(WM_LBUTTONDOWN, entry, MK_LBUTTON);
    ui::MouseEvent(WM_LBUTTONUP, entry, 0);
    EXPECT_EQ(view->GetDescriptionText(), std::string(expected));
}

// ---- the output order ----

TEST(OutputOrder, RowsFollowThePhasesAndTheOrders) {
    struct Case {
        const char* what;
        std::vector<OutputOrderEntry> entries;
        std::vector<std::string> rows;
    };
    // In the first case both Pre outputs have order 3; P1 carries 1 in the third field and P2
    // carries 2, so P1 comes first although it is listed second. The number is printed once, and
    // P2 is indented beneath it. In the second case the false flag gives A its "(HI)" mark, and
    // with Normal as the sole phase the heading is dropped.
    const Case cases[] = {
        {"two Pre outputs of one order, one Normal",
         {{0, 3, 2, "P2", true, 0}, {0, 3, 1, "P1", true, 1}, {1, 1, 1, "N", true, 2}},
         {"====================== Pre ==", "3. P1", "    P2", "=================== Normal ==", "1. N"}},
        {"Normal outputs only: no headings",
         {{1, 2, 1, "B", true, 0}, {1, 1, 1, "A", false, 1}},
         {"1. A (HI)", "2. B"}},
        {"Post after Normal; equal orders keep their order",
         {{2, 1, 1, "Z", true, 0}, {1, 1, 1, "X", true, 1}, {1, 1, 1, "Y", true, 2}},
         {"=================== Normal ==", "1. X", "    Y", "===================== Post ==", "1. Z"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> texts;
        for (const OutputOrderRow& row : BuildOutputOrderRows(c.entries)) texts.push_back(row.text);
        EXPECT_EQ(texts, c.rows) << c.what;
    }
}

// An operator with a Value feeding one Output Standard per phase.
struct PhaseOutputs {
    // The accessors rely on the order of the fixture's subs: the Value first, then the Pre, Normal
    // and Post outputs.
    Fixture f = ThreePhaseFixture();
    ReferenceTarget* value() const { return f.subs[0]; }
    ReferenceTarget* pre() const { return f.subs[1]; }
    ReferenceTarget* normal() const { return f.subs[2]; }
    ReferenceTarget* post() const { return f.subs[3]; }
};

std::vector<int> SelectedRows(ParticleDataView* view) {
    std::vector<int> rows;
    CListBox* list = view->GetOutputOrderList();
    // GetSel gives a positive value for a selected row, 0 for an unselected one and LB_ERR, which
    // is negative, on failure; testing for more than 0 keeps a failure from counting as selected.
    for (int i = 0; i < list->GetCount(); ++i)
        if (list->GetSel(i) > 0) rows.push_back(i);
    return rows;
}

// The row is clicked at the centre of its rectangle, in the list's client coordinates. Selecting
// it with LB_SETSEL instead would send the parent no LBN_SELCHANGE.
void ClickRow(ParticleDataView* view, int row) {
    RECT r{0, 0, 0, 0};
    view->GetOutputOrderList()->SendMessage(LB_GETITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&r));
    ui::Click(view->GetOutputOrderList()->m_hWnd, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

TEST_F(Panels, TheOutputOrderListsActiveOutputsByPhaseAndFollowsTheSelection) {
    PhaseOutputs s;
    PFDataOperator* op = s.f.op.get();
    op->SetPDViewDescriptionType(2);
    ParticleDataView* view = OpenFrame(op);
    ASSERT_NE(view, nullptr);
    ui::PaintAll();
    ASSERT_TRUE(IsWindowVisible(view->GetOutputOrderList()->m_hWnd));
    // Headings are kept as null entries, so an index here is also the row number in the list box:
    // the Normal output is row 3.
    const std::vector<ReferenceTarget*> rows{nullptr, s.pre(), nullptr, s.normal(), nullptr, s.post()};
    EXPECT_EQ(view->GetOutputOrderRows(), rows);
    EXPECT_TRUE(op->IsOutputOrderListValid());

    Item(s.normal())->SetSelected(true);
    EXPECT_EQ(SelectedRows(view), std::vector<int>{3}) << "the list mirrors the graph";

    {
        HoldSuspendGuard noUndo;
        Item(s.post())->Activate(false, nullptr, false);
    }
    // The Post heading goes along with its last output, which takes the list from six rows to
    // four.
    const std::vector<ReferenceTarget*> withoutPost{nullptr, s.pre(), nullptr, s.normal()};
    EXPECT_EQ(view->GetOutputOrderRows(), withoutPost) << "an inactive output has no row";
}

TEST_F(Panels, SelectingRowsSelectsExactlyTheirOutputsInOneStep) {
    PhaseOutputs s;
    PFDataOperator* op = s.f.op.get();
    op->SetPDViewDescriptionType(2);
    ParticleDataView* view = OpenFrame(op);
    ASSERT_NE(view, nullptr);
    ui::PaintAll();
    SelectInOneStep({s.value(), s.normal()}, {});
    // Counted after the setup step, so the differences below come from the clicks alone.
    const int before = theHold.NumUndoSteps();

    ClickRow(view, 1);  // the Pre output
    EXPECT_FALSE(Item(s.value())->GetSelected()) << "a sub-operator that is no output is deselected";
    EXPECT_TRUE(Item(s.pre())->GetSelected());
    EXPECT_FALSE(Item(s.normal())->GetSelected());
    // The click changes three flags, Value and Normal off and Pre on, yet adds one step.
    ASSERT_EQ(theHold.NumUndoSteps(), before + 1);
    EXPECT_EQ(UndoLabels().back(), "Select");

    // A heading stands for no output, so choosing it alone clears the selection, and that is a
    // step of its own.
    ClickRow(view, 0);  // a heading alone
    EXPECT_FALSE(Item(s.pre())->GetSelected());
    EXPECT_FALSE(Item(s.normal())->GetSelected());
    EXPECT_EQ(theHold.NumUndoSteps(), before + 2);

    // Focus changes and maximising leave the selection and the history alone.
    SelectInOneStep({s.value()}, {});
    const int steps = theHold.NumUndoSteps();
    HWND list = view->GetOutputOrderList()->m_hWnd;
    for (WORD code : {LBN_SETFOCUS, LBN_KILLFOCUS, LBN_DBLCLK})
        SendMessage(view->GetHWnd(), WM_COMMAND, MAKEWPARAM(0, code), reinterpret_cast<LPARAM>(list));
    SendMessage(view->GetHWnd(), WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(800, 600));
    EXPECT_TRUE(Item(s.value())->GetSelected());
    EXPECT_EQ(theHold.NumUndoSteps(), steps);
}


TEST_F(Panels, UndoingAnAddedOutputTakesItsRowAway) {
    PhaseOutputs s;
    PFDataOperator* op = s.f.op.get();
    op->SetPDViewDescriptionType(2);
    ParticleDataView* view = OpenFrame(op);
    ASSERT_NE(view, nullptr);
    ui::PaintAll();
    const std::vector<ReferenceTarget*> rows = view->GetOutputOrderRows();

    auto* added = static_cast<ReferenceTarget*>(static_cast<Animatable*>(CreateInstance(0x200, kOutputStandard)));
    ASSERT_NE(added, nullptr);
    theHold.Begin();
    op->AddSubOperator(added);
    theHold.Accept("Add Output");
    ui::PaintAll();
    // The rows are raw pointers, so comparing with this list after the redo checks that the very
    // same object is back, not an equal one.
    const std::vector<ReferenceTarget*> withAdded = view->GetOutputOrderRows();
    ASSERT_NE(std::find(withAdded.begin(), withAdded.end(), added), withAdded.end());

    theHold.Undo();
    ui::PaintAll();
    EXPECT_FALSE(op->HasSubOperator(added));
    EXPECT_EQ(view->GetOutputOrderRows(), rows) << "the undone output keeps no row";
    theHold.Redo();
    ui::PaintAll();
    EXPECT_EQ(view->GetOutputOrderRows(), withAdded) << "redo brings the row back";

    // The first click's step discards the redo history, and with it the
    // undone output; no later click may reach it through a stale row.
    theHold.Undo();
    ui::PaintAll();
    // The count is read again on each pass, so the loop stays in range if a click changes the
    // number of rows. Headings are clicked as well as outputs.
    for (int row = 0; row < view->GetOutputOrderList()->GetCount(); ++row) ClickRow(view, row);
    EXPECT_EQ(view->GetOutputOrderRows(), rows);
}

}  // namespace
}  // namespace dataview_test
