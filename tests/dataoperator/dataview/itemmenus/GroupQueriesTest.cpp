// The selection and group queries: selected items under the three switches,
// grouping candidates and the new group's name, attach targets, and the
// outermost group under a rectangle.
#include <algorithm>
#include <set>

#include "dataoperator/dataview/items/GroupQueryVisitors.h"
#include "tests/dataoperator/dataview/itemmenus/MenuTestSupport.h"

namespace dataview_test {
namespace {

// Builds small scenes of boxes and groups, opens each in a window and runs search callbacks over
// the window's map. Scenes are put together from the innermost group outwards, since a group is
// made from members that already exist. A callback gathers its results while items are handed to
// it, and the test then compares them with items looked up in the same map. Those pointers come
// from that map, so they are compared only while its window is open.
class GroupQueries : public DataViewTest {};

// The item of a group object (reached through its members, or its own entry).
DMGroup* GroupOf(DataMap* map, ReferenceTarget* object) {
    // A group without members can be met only as the visited item itself, never through an item's
    // list of groups, so both checks in Visit are needed.
    struct Find : GraphCallback {
        explicit Find(ReferenceTarget* o) : GraphCallback(RUNTIME_CLASS(DMItem)), object(o) {}
        ReferenceTarget* object;
        DMGroup* found = nullptr;
        BYTE Visit(DMItem* item) override {
            auto check = [&](DMGroup* g) {
                if (g && g->GetGroupObject() == object) found = g;
            };
            if (auto* g = dynamic_cast<DMGroup*>(item)) check(g);
            for (int i = 0; i < item->NumGroups(); ++i) check(item->GetGroup(i, false));
            return 0;
        }
    } find(object);
    map->ApplyCallback(&find);
    // Null when no group stands for the object, so the tests that go on to use several groups
    // assert them first.
    return find.found;
}

template <class T>
std::set<DMItem*> AsSet(const std::vector<T*>& list) {
    // The pointers are converted to DMItem*, so lists of groups and of boxes compare alike. Order
    // and repeats are lost here, and a test that cares about either has to look at the vector
    // itself.
    return std::set<DMItem*>(list.begin(), list.end());
}

TEST_F(GroupQueries, OnlySelectedBoxesInNoGroupAreGroupingCandidates) {
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* x = AddSub(op.get(), kValue, 20, 20);
    ReferenceTarget* y = AddSub(op.get(), kValue, 200, 20);
    ReferenceTarget* z = AddSub(op.get(), kValue, 20, 150);
    // z is selected below like x, but its group rules it out as a candidate, which leaves x alone.
    AddGroup(op.get(), {z});
    Quietly([&] {
        Item(x)->SetSelected(true);
        Item(z)->SetSelected(true);
    });
    MenuWindow win(op.get());
    DataMap* map = win.map();

    // One selected box in no group (the grouped selected box does not count):
    // no new group, but Attach may run.
    GroupCandidatesSearchCallback one(false);
    map->ApplyCallback(&one);
    EXPECT_EQ(AsSet(one.m_candidates), (std::set<DMItem*>{BoxOf(map, x)}));
    EXPECT_FALSE(one.HaveCommonGroups());
    std::vector<DMItem*> out;
    // The second argument is the least number of candidates wanted. With x alone, 2 is refused and
    // nothing is written to the list, while 1 is met and the list receives x.
    EXPECT_FALSE(one.GetCandidates(out, 2));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(one.GetCandidates(out, 1));
    EXPECT_EQ(out, std::vector<DMItem*>{BoxOf(map, x)});

    // y is the second selected box in no group, so the count goes from 1 to 2 and a new group
    // becomes possible. The new callback starts without the results of the first run.
    Quietly([&] { Item(y)->SetSelected(true); });
    GroupCandidatesSearchCallback two(false);
    map->ApplyCallback(&two);
    EXPECT_TRUE(two.HaveCommonGroups());
    out.clear();
    EXPECT_TRUE(two.GetCandidates(out, 2));
    EXPECT_EQ(AsSet(out), (std::set<DMItem*>{BoxOf(map, x), BoxOf(map, y)}));
}

TEST_F(GroupQueries, ANewGroupIsNamedAfterTheGroupsMet) {
    struct Row {
        const char* what;
        bool groups;  // G1 around one box, G3 around G2 around another
        bool collect;
        const char* name;
    };
    // The number is the count of groups met, written with two digits: none gives 00, and G1, G2
    // and G3 give 03, so a nested group counts as much as an outer one. Without collecting, the
    // same three groups give the fixed name.
    const Row rows[] = {
        {"no groups", false, true, "Group 00"},
        {"three groups, two of them nested", true, true, "Group 03"},
        {"names not collected", true, false, "No Name"},
    };
    for (const Row& r : rows) {
        OperatorPtr op = MakeDataOperator();
        AddSub(op.get(), kValue, 300, 200);
        if (r.groups) {
            AddGroup(op.get(), {AddSub(op.get(), kValue, 20, 40)});
            AddGroup(op.get(), {AddGroup(op.get(), {AddSub(op.get(), kValue, 160, 40)})});
        }
        MenuWindow win(op.get());
        GroupCandidatesSearchCallback names(r.collect);
        win.map()->ApplyCallback(&names);
        EXPECT_STREQ(names.MakeNewGroupName().c_str(), r.name) << r.what;
    }
}

// Outer (open) holds Inner, which holds a Value; Other, far away, holds a
// second Value.
struct NestedScene {
    // op is declared before win, so the window is destroyed first, while the operator it shows
    // still exists.
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* v = nullptr;
    ReferenceTarget* q = nullptr;
    std::unique_ptr<MenuWindow> win;
    DMGroup* outer = nullptr;
    DMGroup* inner = nullptr;
    DMGroup* other = nullptr;
    explicit NestedScene(bool innerOpen) {
        v = AddSub(op.get(), kValue, 40, 80);
        q = AddSub(op.get(), kValue, 280, 80);
        ReferenceTarget* in = AddGroup(op.get(), {v}, innerOpen);
        ReferenceTarget* out = AddGroup(op.get(), {in}, true);
        ReferenceTarget* ot = AddGroup(op.get(), {q}, true);
        win = std::make_unique<MenuWindow>(op.get());
        outer = GroupOf(win->map(), out);
        inner = GroupOf(win->map(), in);
        other = GroupOf(win->map(), ot);
    }
    DataMap* map() { return win->map(); }
};

TEST_F(GroupQueries, TheOutermostGroupUnderABox) {
    for (bool innerOpen : {true, false}) {
        NestedScene s(innerOpen);
        ASSERT_TRUE(s.outer && s.inner && s.other);
        RECT onValue = BoxOf(s.map(), s.v)->GetRect();
        POINT c{(onValue.left + onValue.right) / 2, (onValue.top + onValue.bottom) / 2};
        // A 2 x 2 box at the centre of v touches Outer and Inner but not Other; the 600 x 400 one
        // takes in all three.
        RECT click{c.x, c.y, c.x + 2, c.y + 2};
        RECT both{0, 0, 600, 400};

        struct Row {
            const char* what;
            RECT box;
            bool skipClosed;
            DMItem* excluded;
            std::set<DMItem*> found;
            DMGroup* outermost;
        };
        std::set<DMItem*> nested = {s.outer, s.inner};
        // An outermost group is reported only when one found group encloses the others. Outer and
        // Other stand side by side, so the answer is null although three groups were found;
        // excluding q removes Other and makes Outer the answer again.
        const Row rows[] = {
            {"two nested groups: the outer one", click, false, nullptr, nested, s.outer},
            {"skip closed", click, true, nullptr, innerOpen ? nested : std::set<DMItem*>{s.outer}, s.outer},
            {"two disjoint outermost groups: none", both, false, nullptr, {s.outer, s.inner, s.other}, nullptr},
            {"the excluded item's groups are not found", both, false, BoxOf(s.map(), s.q), nested, s.outer},
            {"nothing under the box", RECT{-50, -50, -40, -40}, false, nullptr, {}, nullptr},
        };
        for (const Row& r : rows) {
            GroupsOverBoxSearchCallback search(r.box, r.skipClosed, r.excluded);
            s.map()->ApplyCallback(&search);
            EXPECT_EQ(AsSet(search.m_found), r.found) << r.what << (innerOpen ? "" : ", inner closed");
            EXPECT_EQ(search.GetOutermostGroup(), r.outermost) << r.what << (innerOpen ? "" : ", inner closed");
        }
    }
}

TEST_F(GroupQueries, AttachTargetsPreferSelectedGroupsAndNeverHoldASetItem) {
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* a1 = AddSub(op.get(), kValue, 20, 40);
    ReferenceTarget* b1 = AddSub(op.get(), kValue, 180, 40);
    ReferenceTarget* c1 = AddSub(op.get(), kValue, 340, 40);
    ReferenceTarget* d1 = AddSub(op.get(), kValue, 20, 200);
    ReferenceTarget* free1 = AddSub(op.get(), kValue, 340, 200);
    ReferenceTarget* ga = AddGroup(op.get(), {a1}, true);
    ReferenceTarget* gb = AddGroup(op.get(), {b1}, true);
    ReferenceTarget* gc = AddGroup(op.get(), {c1}, true);
    AddGroup(op.get(), {d1}, false);
    MenuWindow win(op.get());
    DataMap* map = win.map();
    DMGroup* A = GroupOf(map, ga);
    DMGroup* B = GroupOf(map, gb);
    DMGroup* C = GroupOf(map, gc);
    ASSERT_TRUE(A && B && C);

    // Without selected groups every open group not holding a set item; the
    // closed group never.
    std::vector<DMItem*> set = {BoxOf(map, free1), BoxOf(map, c1)};
    OpenGroupSearchCallback plain(set);
    map->ApplyCallback(&plain);
    EXPECT_EQ(AsSet(plain.m_found), (std::set<DMItem*>{A, B})) << "C holds a set box";

    // A selected group, met before or after the unselected one, is the only
    // target.
    Quietly([&] { Group(gb)->SetSelected(true, false); });
    for (bool selectedFirst : {true, false}) {
        OpenGroupSearchCallback search(set);
        // Visit is called directly to fix the order. With b1 first, B is already held when a1
        // offers A, which must be turned away; with a1 first, A is already held and must be
        // dropped once B turns up.
        DMItem* first = BoxOf(map, selectedFirst ? b1 : a1);
        DMItem* second = BoxOf(map, selectedFirst ? a1 : b1);
        search.Visit(first);
        search.Visit(second);
        EXPECT_EQ(search.m_found, std::vector<DMGroup*>{B}) << (selectedFirst ? "selected first" : "selected last");
    }
    OpenGroupSearchCallback whole(set);
    map->ApplyCallback(&whole);
    EXPECT_EQ(whole.m_found, std::vector<DMGroup*>{B});
}

TEST_F(GroupQueries, AttachTargetsLieAtTheSetsOwnLevel) {
    // A holds the set's box s and a group E (holding e); B stands beside A.
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* s = AddSub(op.get(), kValue, 20, 40);
    ReferenceTarget* e = AddSub(op.get(), kValue, 20, 160);
    ReferenceTarget* b = AddSub(op.get(), kValue, 300, 40);
    ReferenceTarget* ge = AddGroup(op.get(), {e}, true);
    ReferenceTarget* ga = AddGroup(op.get(), {s, ge}, true);
    AddGroup(op.get(), {b}, true);
    MenuWindow win(op.get());
    DataMap* map = win.map();
    // The group around the set's box becomes the reference, here A. E is a target because it lies
    // inside that reference; being open is not enough, as B shows.
    OpenGroupSearchCallback search({BoxOf(map, s)});
    map->ApplyCallback(&search);
    EXPECT_EQ(search.m_reference, GroupOf(map, ga));
    EXPECT_EQ(search.m_found, std::vector<DMGroup*>{GroupOf(map, ge)})
        << "A holds the set box, B lies outside the set's level";
}

TEST_F(GroupQueries, SelectedItemsUnderTheThreeSwitches) {
    // s1 selected in no group; a block with a selected member; G (selected,
    // open) around g1; K (closed) around the selected s2 and H (selected)
    // around h1.
    Fixture f = BlockFixture();
    PFDataOperator* op = f.op.get();
    ReferenceTarget* s1 = AddSub(op, kValue, 200, 0);
    ReferenceTarget* g1 = AddSub(op, kValue, 200, 120);
    ReferenceTarget* s2 = AddSub(op, kValue, 400, 0);
    ReferenceTarget* h1 = AddSub(op, kValue, 400, 120);
    ReferenceTarget* g = AddGroup(op, {g1}, true);
    ReferenceTarget* h = AddGroup(op, {h1}, true);
    AddGroup(op, {s2, h}, false);
    Quietly([&] {
        Item(s1)->SetSelected(true);
        Item(s2)->SetSelected(true);
        // Only a member is selected, not the block itself; the block is found through it when the
        // second switch is on.
        Item(f.subs[1])->SetSelected(true);
        Group(g)->SetSelected(true, false);
        Group(h)->SetSelected(true, false);
    });
    MenuWindow win(op);
    DataMap* map = win.map();
    DMItem* S1 = BoxOf(map, s1);
    DMItem* S2 = BoxOf(map, s2);
    DMItem* block = BoxOf(map, f.subs[0]);
    DMItem* G = GroupOf(map, g);
    DMItem* H = GroupOf(map, h);
    ASSERT_TRUE(S1 && S2 && block && G && H);
    ASSERT_FALSE(block->IsSelected());

    struct Row {
        bool skipClosed, blocks, itemsOnly;
        std::set<DMItem*> found;
    };
    // Skipping closed groups drops S2 and also H, which is open itself but lies inside K. The
    // third switch drops the groups G and H, and the second adds the block, so all three together
    // leave S1 and the block.
    const Row rows[] = {
        {false, false, false, {S1, S2, G, H}},
        {true, false, false, {S1, G}},
        {false, true, false, {S1, S2, block, G, H}},
        {false, false, true, {S1, S2}},
        {true, true, true, {S1, block}},
    };
    for (const Row& r : rows) {
        SelectedMultySearchCallback search(RUNTIME_CLASS(DMOperator), r.skipClosed, r.blocks, r.itemsOnly);
        BYTE hit = RunAction(map, search);
        EXPECT_EQ(AsSet(search.m_found), r.found) << r.skipClosed << r.blocks << r.itemsOnly;
        // AsSet hides repeats, so an item gathered twice would show only in this count.
        EXPECT_EQ(search.m_found.size(), r.found.size()) << "each item once";
        EXPECT_EQ(hit != 0, !r.found.empty());
    }
}

}  // namespace
}  // namespace dataview_test
