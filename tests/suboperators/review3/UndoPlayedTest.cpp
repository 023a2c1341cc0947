// Edits made in one undo step, played: undo gives back exactly the state
// before the edit, redo brings the edit back, and once the edit is undone a
// further undo finds nothing more to change. Select Object (the systems
// chosen by name, removing a row of the list), Input Proxy (the picked
// group-selection operator) and Icon (a new seed), each through its rollout.
#include <functional>
#include <string>
#include <vector>

#include "host/object/Hold.h"
#include "host/params/IParamMap2.h"
#include "host/scene/Interface.h"
#include "host/ui/Dialog.h"
#include "host/ui/Window.h"
#include "suboperators/inputs/PFSubopInputProxy.h"
#include "suboperators/scene/PFSubopPickObject.h"
#include "suboperators/scene/RefObjectValidator.h"
#include "tests/suboperators/icon/IconTestSupport.h"
#include "tests/suboperators/inputs/InputTestSupport.h"
#include "tests/support/SceneFixtures.h"

namespace review3_undo {

// One edit of a table: what it does and the state it is judged by.
template <class State>
struct Edit {
    // Names the entry in failure output: Play puts it in a scoped trace, so a failed check tells
    // which edit of the table broke.
    const char* what;
    std::function<void()> prepare;  // outside any undo step
    std::function<void()> edit;     // makes one undo step
};

// Plays the edit's step and compares the state at each turn.
template <class State>
void Play(const Edit<State>& e, const std::function<State()>& state) {
    SCOPED_TRACE(e.what);
    {
        // The guard ends with this block, before the edit runs, so what prepare writes stays out
        // of the undo history while the edit itself is recorded. An entry may leave prepare empty.
        HoldSuspendGuard guard;
        if (e.prepare) e.prepare();
    }
    // Drops steps left from building the scene or from an earlier entry; otherwise the count of 1
    // and the last, failing undo below would not speak for this edit alone.
    theHold.ClearHistory();
    const State before = state();
    e.edit();
    const State after = state();
    // An edit that did nothing would pass every comparison below. A failed ASSERT returns from
    // Play alone, so the caller still runs its next entry and closes its rollout.
    ASSERT_NE(after, before) << "the edit changed nothing";
    ASSERT_EQ(theHold.NumUndoSteps(), 1);
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(state(), before);
    ASSERT_TRUE(theHold.Redo());
    EXPECT_EQ(state(), after);
    // Undone a second time after the redo, so the entry ends in its prepared state and the next
    // undo must find an empty history.
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(state(), before);
    EXPECT_FALSE(theHold.Undo());
    EXPECT_EQ(state(), before);
}

// Returns the window of the block's map 0, which is looked up after BeginEditParams; null when
// there is no map. Each call is paired with an EndEditParams on the same item.
HWND OpenRollout(ReferenceTarget* item, IParamBlock2* block) {
    static_cast<Animatable*>(item)->BeginEditParams(static_cast<IObjParam*>(GetCOREInterface()), 0, nullptr);
    IParamMap2* map = block->GetMap(0);
    return map ? map->GetHWnd() : nullptr;
}

// An operator that answers the group-selection interface.
class GroupSelectionStub : public HelperObject, public IPFGroupSelection {
public:
    explicit GroupSelectionStub(int handle) : handle_(handle) {}
    // The cast moves the pointer to the IPFGroupSelection base, which a caller casting the result
    // back relies on under multiple inheritance. The using declaration below keeps the base's
    // other GetInterface overloads visible, which this override would hide.
    BaseInterface* GetInterface(Interface_ID id) override {
        if (id == PFGROUPSELECTION_INTERFACE) return static_cast<IPFGroupSelection*>(this);
        return HelperObject::GetInterface(id);
    }
    using HelperObject::GetInterface;
    Class_ID ClassID() override { return Class_ID(0x7e57, 0x63); }
    int GetSelectionHandle() override { return handle_; }

private:
    int handle_;
};

struct UndoPlayed : ::testing::Test {
    // Runs while the fixture's members still exist, so the history and the scene are emptied
    // before own is destroyed. The responder is taken out so that it cannot answer in a later
    // test.
    void TearDown() override {
        GetCOREInterface()->SetHitByNameResponder(nullptr);
        theHold.ClearHistory();
        GetCOREInterface()->ResetScene();
    }
    Owned own;
};

TEST_F(UndoPlayed, SelectObjectSystemListByNameAndRemove) {
    using namespace SubOperators;
    PFSubopPickObject* item = nullptr;
    {
        HoldSuspendGuard guard;
        RegisterSubopsClasses();
        item = own(new PFSubopPickObject);
    }
    SceneFixtures::ParticleSystem first("First"), second("Second");
    IParamBlock2* pb = item->GetParamBlock(0);
    auto set = [&](ParamID id, int value) { pb->SetValue(id, 0, value); };
    HWND dialog = OpenRollout(item, pb);
    ASSERT_NE(dialog, nullptr);
    using List = std::pair<std::vector<int>, std::vector<std::string>>;
    // Reads handles and names as one pair, so an undo that restored one list but not the other
    // shows up as a difference.
    auto state = [&] {
        List list;
        for (int i = 0; i < pb->Count(kPickSystemHandles); ++i) list.first.push_back(pb->GetInt(kPickSystemHandles, 0, i));
        for (int i = 0; i < pb->Count(kPickSystemNames); ++i) list.second.push_back(pb->GetStr(kPickSystemNames, 0, i));
        return list;
    };
    // The lambdas hold dialog by reference because the second entry reopens the rollout, and its
    // click must reach the new window. That entry writes just the two lists and runs with the type
    // and mode the first entry's prepare left.
    const Edit<List> edits[] = {
        {"systems chosen by name",
         [&] {
             set(kPickType, kSelectSystems);
             set(kPickIndependentSystem, 0);
             set(kPickSingleOrMultiple, 1);
             // Picks every node offered, without showing a dialog.
             GetCOREInterface()->SetHitByNameResponder([&](const HitByNameRequest& r, std::vector<INode*>& out) {
                 out = r.offered;
                 return true;
             });
         },
         [&] { SendMessage(dialog, WM_COMMAND, MAKEWPARAM(1302, BN_CLICKED), 0); }},
        {"a row removed",
         [&] {
             const int handles[] = {int(first.node->GetHandle()), int(second.node->GetHandle())};
             const char* names[] = {"First", "Second"};
             // Both lists are emptied before the append so that they stay parallel: row 0 is
             // First, row 1 is Second.
             pb->Resize(kPickSystemHandles, 0);
             pb->Resize(kPickSystemNames, 0);
             pb->Append(kPickSystemHandles, 2, handles);
             pb->Append(kPickSystemNames, 2, names);
             item->EndEditParams(static_cast<IObjParam*>(GetCOREInterface()), 0, nullptr);
             dialog = OpenRollout(item, pb);
             // Row 0, "First", is the selection the 1192 click finds.
             SendDlgItemMessage(dialog, 1191, LB_SETCURSEL, 0, 0);
         },
         [&] { SendMessage(dialog, WM_COMMAND, MAKEWPARAM(1192, BN_CLICKED), 0); }},
    };
    for (const Edit<List>& e : edits) Play<List>(e, state);
    item->EndEditParams(static_cast<IObjParam*>(GetCOREInterface()), 0, nullptr);
}

TEST_F(UndoPlayed, InputProxyPick) {
    using namespace SubOperators;
    PFSubopInputProxy* item = nullptr;
    {
        HoldSuspendGuard guard;
        item = own(new PFSubopInputProxy);
        item->GetParamBlock(0)->SetValue(kProxyDataType, 0, int(kProxySelectedByGroup));
    }
    Interface* ip = GetCOREInterface();
    INode* first = ip->CreateObjectNode(new GroupSelectionStub(5), "First");
    INode* second = ip->CreateObjectNode(new GroupSelectionStub(6), "Second");
    IParamBlock2* pb = item->GetParamBlock(0);
    HWND dialog = OpenRollout(item, pb);
    ASSERT_NE(dialog, nullptr);
    auto state = [&] { return pb->GetReferenceTarget(kProxyGroupSelectionOperator); };
    auto choose = [&](INode* node) {
        // Captures node by value, since the responder is called after choose has returned.
        ip->SetHitByNameResponder([node](const HitByNameRequest&, std::vector<INode*>& out) {
            out = {node};
            return true;
        });
    };
    // BN_CLICKED is 0, so a bare 1081 equals MAKEWPARAM(1081, BN_CLICKED). In the second entry
    // undo must give back the first node, not an empty reference.
    const Edit<ReferenceTarget*> edits[] = {
        {"the first pick", [&] { choose(first); }, [&] { SendMessage(dialog, WM_COMMAND, 1081, 0); }},
        {"a pick replacing another",
         [&] {
             pb->SetValue(kProxyGroupSelectionOperator, 0, static_cast<ReferenceTarget*>(first));
             choose(second);
         },
         [&] { SendMessage(dialog, WM_COMMAND, 1081, 0); }},
    };
    for (const Edit<ReferenceTarget*>& e : edits) Play<ReferenceTarget*>(e, state);
    item->EndEditParams(static_cast<IObjParam*>(GetCOREInterface()), 0, nullptr);
}

using UndoPlayedIcon = IconTest::IconFixture;

TEST_F(UndoPlayedIcon, NewSeed) {
    using namespace SubOperators;
    HWND dialog = OpenRollout(item, item->GetParamBlock(0));
    ASSERT_NE(dialog, nullptr);
    // Compares the seed alone; the icon type set by prepare is not part of the state.
    auto state = [&] { return item->GetRand(); };
    const Edit<int> edits[] = {
        {"a new seed for the random volume",
         [&] {
             Set(kIconType, kIconRandomVolume);
             Set(kIconRandomSeed, 5);
         },
         [&] { SendMessage(dialog, WM_COMMAND, 1042, 0); }},
        {"a new seed for the random surface",
         [&] {
             Set(kIconType, kIconRandomSurface);
             Set(kIconRandomSeed, 50000);
         },
         [&] { SendMessage(dialog, WM_COMMAND, 1042, 0); }},
    };
    for (const Edit<int>& e : edits) Play<int>(e, state);
    item->EndEditParams(static_cast<IObjParam*>(GetCOREInterface()), 0, nullptr);
    // This fixture is not UndoPlayed, whose TearDown clears the history, so the test does it
    // itself.
    theHold.ClearHistory();
}

}  // namespace review3_undo
