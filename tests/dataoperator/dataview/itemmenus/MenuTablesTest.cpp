// The item menus: entries in order with their ids, texts, grey and tick
// states, for boxes, blocks and group frames, open and inside closed groups.
#include "tests/dataoperator/dataview/itemmenus/MenuTestSupport.h"

#include <algorithm>
#include <cstdio>

#include "core/ICVNDataOperator.h"

namespace dataview_test {
namespace {

// Checks item menus by building them and reading them back as data. A scene is prepared, a window
// is opened on it, the item is found in the window's map, and a menu is built with a member index,
// where -1 stands for the item itself. The menu is then described as entries, compared as a whole
// list of lines or, through LineOf, as the single line of one id. Edits to a scene come before its
// window is opened, so the map starts from the final state.
class MenuTables : public DataViewTest {};

const Class_ID kParameter(0x43ca0715, 0x21083d00);

// The line of the entry with an id, searched through the submenus.
std::string LineOf(const std::vector<ui::MenuItemDescription>& items, UINT id) {
    for (const auto& d : items) {
        // An entry that opens a submenu is not matched by its own id; the search goes into its
        // list instead.
        if (!d.separator && d.submenu.empty() && d.id == id) return EntryLine(d);
        std::string inner = LineOf(d.submenu, id);
        if (!inner.empty()) return inner;
    }
    // Empty when no entry has the id, so a missing entry fails against the expected line instead
    // of passing unnoticed.
    return "";
}

// Null when the item found is of another class, so the tests assert the result before building a
// menu from it; Build refuses a null item.
DMSubop* SubopBox(DataMap* map, ReferenceTarget* sub) { return dynamic_cast<DMSubop*>(BoxOf(map, sub)); }

TEST_F(MenuTables, ASubOperatorBoxOffersTheFullMenu) {
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* v = AddSub(op.get(), kValue, 20, 20);
    ReferenceTarget* w = AddSub(op.get(), kValue, 200, 20);
    Quietly([&] {
        // Being open lets the box be renamed, and two selected boxes in no group make Group
        // available, so both entries are expected without grey.
        Item(v)->SetOpen(true);
        Item(v)->SetSelected(true);
        Item(w)->SetSelected(true);
    });
    MenuWindow win(op.get());
    DMSubop* box = SubopBox(win.map(), v);
    ASSERT_NE(box, nullptr);
    // Make Unique is grey because v shares nothing with another sub-operator, and Detach because v
    // is in no group.
    const std::vector<std::string> expected = {
        "405 Flip",
        "415 Make Unique grey",
        "401 Copy",
        "-",
        "416 Delete",
        "417 Rename",
        "[Group]{484 Group | 508 Attach | 509 Detach grey}",
        "-",
        "474 Show Data",
        "476 Expose...",
        "418 Comments...",
        "530 Dynamic Name ticked",
    };
    EXPECT_EQ((BuiltLines<DMSubopMenu>(box, win.map())), expected);
}

// Each rule of the sub-operator menu, one entry per row.
TEST_F(MenuTables, TheBoxEntriesFollowTheSubOperatorsState) {
    struct Row {
        const char* what;
        Class_ID cid;
        std::function<void(PFDataOperator*, ReferenceTarget*)> setup;
        UINT id;
        std::string line;
    };
    auto none = [](PFDataOperator*, ReferenceTarget*) {};
    // Selects a second ungrouped box and leaves the tested one as it is. Alone it gives one
    // selected box; the row that then selects the tested box too reaches the two that Group needs.
    auto selectAnother = [](PFDataOperator* op, ReferenceTarget*) {
        ReferenceTarget* other = AddSub(op, kValue, 300, 200);
        Quietly([&] { Item(other)->SetSelected(true); });
    };
    const Row rows[] = {
        {"an output may not flip", kOutputStandard, none, kMenuFlip, "405 Flip grey"},
        {"an output has no output to show", kOutputStandard, none, kMenuShowData, "474 Show Data grey"},
        {"an adaptive output type is not shown", kParameter, none, kMenuShowData, "474 Show Data grey"},
        {"a real output is shown", kValue, none, kMenuShowData, "474 Show Data"},
        {"nothing to expose", kConvert, none, kMenuExpose, "476 Expose... grey"},
        {"a closed box is not renamed", kValue, [](PFDataOperator*, ReferenceTarget* s) {
             Quietly([&] { Item(s)->SetOpen(false); });
         },
         kMenuRename, "417 Rename grey"},
        {"an open box is renamed", kValue, [](PFDataOperator*, ReferenceTarget* s) {
             Quietly([&] { Item(s)->SetOpen(true); });
         },
         kMenuRename, "417 Rename"},
        {"a shared sub-operator is made unique", kConvert,
         [](PFDataOperator* op, ReferenceTarget* s) {
             ReferenceTarget* twin = AddSub(op, kConvert, 300, 200);
             // Both sub-operators now refer to the same object in reference 0, and that sharing is
             // what makes Make Unique available.
             Quietly([&] { twin->ReplaceReference(0, s->GetReference(0)); });
         },
         kMenuMakeUnique, "415 Make Unique"},
        {"the custom name in use", kValue, [](PFDataOperator*, ReferenceTarget* s) {
             Quietly([&] { Item(s)->UseDynamicName(false, false); });
         },
         kMenuDynamicName, "530 Dynamic Name"},
        {"no dynamic name", kSwitch, none, kMenuDynamicName, "530 Dynamic Name grey"},
        {"unselected, whatever else is selected", kValue, selectAnother, kMenuGroup, "484 Group grey"},
        {"selected alone", kValue, [](PFDataOperator*, ReferenceTarget* s) {
             Quietly([&] { Item(s)->SetSelected(true); });
         },
         kMenuGroup, "484 Group grey"},
        {"selected with another ungrouped box", kValue,
         [&](PFDataOperator* op, ReferenceTarget* s) {
             selectAnother(op, s);
             Quietly([&] { Item(s)->SetSelected(true); });
         },
         kMenuGroup, "484 Group"},
        {"selected with another box, both in one group", kValue,
         [](PFDataOperator* op, ReferenceTarget* s) {
             ReferenceTarget* other = AddSub(op, kValue, 300, 200);
             // Two boxes are selected as in the row before, but boxes already in a group do not
             // count towards a new one, so Group stays grey.
             AddGroup(op, {s, other});
             Quietly([&] {
                 Item(s)->SetSelected(true);
                 Item(other)->SetSelected(true);
             });
         },
         kMenuGroup, "484 Group grey"},
        {"in no group: attach", kValue, none, kMenuAttach, "508 Attach"},
        {"in no group: nothing to detach from", kValue, none, kMenuDetach, "509 Detach grey"},
        {"in a group: no attach", kValue, [](PFDataOperator* op, ReferenceTarget* s) { AddGroup(op, {s}); },
         kMenuAttach, "508 Attach grey"},
        {"in a group: detach", kValue, [](PFDataOperator* op, ReferenceTarget* s) { AddGroup(op, {s}); },
         kMenuDetach, "509 Detach"},
    };
    for (const Row& r : rows) {
        OperatorPtr op = MakeDataOperator();
        ReferenceTarget* s = AddSub(op.get(), r.cid, 20, 20);
        r.setup(op.get(), s);
        MenuWindow win(op.get());
        DMSubop* box = SubopBox(win.map(), s);
        ASSERT_NE(box, nullptr) << r.what;
        DMSubopMenu menu(box, win.map(), POINT{0, 0});
        ASSERT_TRUE(menu.Build(-1)) << r.what;
        EXPECT_EQ(LineOf(ui::DescribeMenu(menu.m_hMenu), r.id), r.line) << r.what;
    }
}

TEST_F(MenuTables, ABoxInAClosedGroupOffersCopyAndTheDataEntriesWithTheirOwnIds) {
    // Copy keeps its id 401, but the data entries have other ids than in the full menu: Show Data
    // 528 for 474, Expose 477 for 476, Comments 520 for 418 and Dynamic Name 492 for 530.
    const std::vector<std::string> expected = {
        "401 Copy", "-", "528 Show Data", "477 Expose...", "520 Comments...", "492 Dynamic Name ticked",
    };
    // Closed directly, or inside an open group that lies in a closed one.
    for (bool nested : {false, true}) {
        OperatorPtr op = MakeDataOperator();
        ReferenceTarget* v = AddSub(op.get(), kValue, 20, 40);
        // nested doubles as the open flag: false closes the group right around v, true leaves it
        // open and the next line puts it in a closed one. The second case shows that a closed
        // group further out counts too.
        ReferenceTarget* inner = AddGroup(op.get(), {v}, nested);
        if (nested) AddGroup(op.get(), {inner}, false);
        MenuWindow win(op.get());
        DMSubop* box = SubopBox(win.map(), v);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ((BuiltLines<DMSubopMenu>(box, win.map())), expected) << (nested ? "nested" : "direct");
    }
}

struct BlockScene {
    Fixture f = BlockFixture();
    std::unique_ptr<MenuWindow> win;
    DMBlock* block = nullptr;
    explicit BlockScene(bool closedGroup = false, bool selectBlock = false) {
        Quietly([&] {
            Item(f.subs[0])->SetOpen(true);
            if (selectBlock) {
                // With subs[3], the output box outside the block, selected as well, there are two
                // things to group.
                Item(f.subs[0])->SetBlockSelected(true);
                Item(f.subs[3])->SetSelected(true);
            }
        });
        // These three subs are the block's members, so the block goes into the closed group in one
        // piece.
        if (closedGroup) AddGroup(f.op.get(), {f.subs[0], f.subs[1], f.subs[2]}, false);
        win = std::make_unique<MenuWindow>(f.op.get());
        block = dynamic_cast<DMBlock*>(BoxOf(win->map(), f.subs[0]));
    }
};

TEST_F(MenuTables, ABlockOffersItsOwnMenuAndEachMemberRowTheBoxMenuWithoutGroupEntries) {
    BlockScene s;
    ASSERT_NE(s.block, nullptr);
    ASSERT_EQ(s.block->NumViewItems(), 3);
    // The block's entries have ids of their own, such as Flip 406 against 405 for a box. Group is
    // grey because this scene is made without selecting the block.
    const std::vector<std::string> blockMenu = {
        "406 Flip", "534 Copy", "-", "410 Delete", "411 Rename",
        "[Group]{488 Group grey | 510 Attach | 511 Detach grey}",
    };
    EXPECT_EQ((BuiltLines<DMBlockMenu>(s.block, s.win->map(), -1)), blockMenu);

    // Member 0 is a Value, members 1 and 2 Converts (nothing to expose); the
    // rows rename only while the block is open.
    const std::vector<std::string> valueRow = {
        "405 Flip", "415 Make Unique grey", "401 Copy", "-", "416 Delete", "417 Rename", "-",
        "474 Show Data", "476 Expose...", "418 Comments...", "530 Dynamic Name ticked",
    };
    EXPECT_EQ((BuiltLines<DMBlockMenu>(s.block, s.win->map(), 0)), valueRow);
    {
        DMBlockMenu menu(s.block, s.win->map(), POINT{0, 0});
        ASSERT_TRUE(menu.Build(2));
        auto items = ui::DescribeMenu(menu.m_hMenu);
        EXPECT_EQ(LineOf(items, kMenuExpose), "476 Expose... grey");
        // The Convert row has the 11 entries of the Value row, separators included: an entry that
        // does not apply is greyed, not left out, while a Group submenu would make 12.
        EXPECT_EQ(items.size(), valueRow.size()) << "a member row has no Group submenu";
    }

    // A row the block does not have shows nothing.
    bool built = true;
    // Index 3 is one past the last of the rows 0 to 2. built starts as true, so the false checked
    // below can only come from the refused Build.
    BuiltLines<DMBlockMenu>(s.block, s.win->map(), 3, &built);
    EXPECT_FALSE(built);
}

TEST_F(MenuTables, ABlocksGroupEntryFollowsTheBlocksSelection) {
    BlockScene s(false, true);
    ASSERT_NE(s.block, nullptr);
    DMBlockMenu menu(s.block, s.win->map(), POINT{0, 0});
    ASSERT_TRUE(menu.Build(-1));
    EXPECT_EQ(LineOf(ui::DescribeMenu(menu.m_hMenu), kMenuBlockGroup), "488 Group")
        << "the selected block and the selected output box may be grouped";
}

TEST_F(MenuTables, ABlockInAClosedGroupShowsNoMenuOfItsOwnAndTheDataEntriesOnARow) {
    BlockScene s(true);
    ASSERT_NE(s.block, nullptr);
    bool built = true;
    BuiltLines<DMBlockMenu>(s.block, s.win->map(), -1, &built);
    EXPECT_FALSE(built);
    // Compared with a lone box in a closed group, the row has no Copy and no separator; the four
    // data entries keep the same ids.
    const std::vector<std::string> row = {
        "528 Show Data", "477 Expose...", "520 Comments...", "492 Dynamic Name ticked",
    };
    EXPECT_EQ((BuiltLines<DMBlockMenu>(s.block, s.win->map(), 0)), row);
}

struct GroupScene {
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* group = nullptr;
    std::unique_ptr<MenuWindow> win;
    DMGroup* item = nullptr;
    GroupScene(bool open, bool withMember, std::function<void(IPDViewGroup*)> setup = nullptr) {
        std::vector<ReferenceTarget*> members;
        if (withMember) members.push_back(AddSub(op.get(), kValue, 40, 60));
        group = AddGroup(op.get(), members, open);
        if (setup) Quietly([&] { setup(Group(group)); });
        win = std::make_unique<MenuWindow>(op.get());
        for (DMGroup* g : GroupItemsOf(win->map()))
            if (g->GetGroupObject() == group) item = g;
    }
    // Static, so a test with a window of its own can use it without a GroupScene.
    static std::vector<DMGroup*> GroupItemsOf(DataMap* map) {
        struct Collect : GraphCallback {
            Collect() : GraphCallback(RUNTIME_CLASS(DMItem)) {}
            std::vector<DMGroup*> groups;
            BYTE Visit(DMItem* i) override {
                auto take = [&](DMGroup* g) {
                    // A group with several members turns up once for each of them, so it is added
                    // only if not yet listed. That keeps the number of groups exact for callers
                    // that count them.
                    if (g && std::find(groups.begin(), groups.end(), g) == groups.end()) groups.push_back(g);
                };
                if (auto* g = dynamic_cast<DMGroup*>(i)) take(g);
                for (int k = 0; k < i->NumGroups(); ++k) take(i->GetGroup(k, false));
                return 0;
            }
        } c;
        map->ApplyCallback(&c);
        return c.groups;
    }
};

// The group menu without its New submenu's entries (checked below).
std::vector<std::string> GroupLines(DMGroup* g, DataMap* map, std::vector<ui::MenuItemDescription>* added) {
    DMGroupMenu menu(g, map, POINT{0, 0});
    // A refused menu gives no lines and leaves added as it was.
    if (!menu.Build(-1)) return {};
    auto items = ui::DescribeMenu(menu.m_hMenu);
    for (auto& d : items)
        if (d.text == "New") {
            // The entries are handed over before the list is emptied. The line then reads [New]{}
            // because an entry with id 0 is written as a submenu even when its list is empty.
            if (added) *added = d.submenu;
            d.submenu.clear();
        }
    return Lines(items);
}

TEST_F(MenuTables, TheGroupMenuFollowsOpenClosedTightTransparentAndMembers) {
    struct Row {
        const char* what;
        bool open;
        bool member;
        std::function<void(IPDViewGroup*)> setup;
        std::vector<std::string> lines;
    };
    // Each setup sets tightness and transparency outright, so no row rests on defaults. A
    // transparency of 0.5 ticks Transparent and 1.0 does not; Open and Close are grey in turn;
    // Ungroup is grey only for the group without members.
    const Row rows[] = {
        {"open with a member", true, true,
         [](IPDViewGroup* g) {
             g->SetTighten(false);
             g->SetTransparency(1.0f);
         },
         {"505 Flip", "506 Tighten", "507 Transparent", "512 Open grey", "513 Close", "-", "536 Copy", "[New]{}",
          "-", "498 Delete", "499 Rename", "515 Ungroup"}},
        {"closed, tight and transparent", false, true,
         [](IPDViewGroup* g) {
             g->SetTighten(true);
             g->SetTransparency(0.5f);
         },
         {"505 Flip", "506 Tighten ticked", "507 Transparent ticked", "512 Open", "513 Close grey", "-", "536 Copy",
          "[New]{} grey", "-", "498 Delete", "499 Rename", "515 Ungroup"}},
        {"empty", true, false,
         [](IPDViewGroup* g) {
             g->SetTighten(true);
             g->SetTransparency(1.0f);
         },
         {"505 Flip", "506 Tighten ticked", "507 Transparent", "512 Open grey", "513 Close", "-", "536 Copy",
          "[New]{}", "-", "498 Delete", "499 Rename", "515 Ungroup grey"}},
    };
    for (const Row& r : rows) {
        GroupScene s(r.open, r.member, r.setup);
        ASSERT_NE(s.item, nullptr) << r.what;
        std::vector<ui::MenuItemDescription> added;
        EXPECT_EQ(GroupLines(s.item, s.win->map(), &added), r.lines) << r.what;

        // New: one entry per class of the operator, 100 + its index, greyed
        // with the submenu in a closed group.
        ICVNDataOperator* op = s.op.get();
        int n = op->NumSubOperatorClasses();
        ASSERT_GT(n, 0);
        ASSERT_EQ(int(added.size()), n) << r.what;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(added[size_t(i)].id, UINT(100 + i)) << r.what;
            EXPECT_EQ(added[size_t(i)].text, std::string(op->SubOperatorName(i))) << r.what;
            EXPECT_EQ(added[size_t(i)].grayed, !r.open) << r.what;
        }
    }
}

// An operator offering more classes than the New ids reach.
class ManyClassesOperator : public PFDataOperator {
public:
    explicit ManyClassesOperator(int classes) : PFDataOperator(false, false, false), m_classes(classes) {}
    int NumSubOperatorClasses() override { return m_classes; }
    // Class 1 has no name (the loader found no text for it).
    char* SubOperatorName(int i) const override {
        if (i == 1) return nullptr;
        std::snprintf(m_name, sizeof m_name, "Class %d", i);
        // Each named call writes over the same buffer, so a name holds only until the next one is
        // asked for and has to be copied before that.
        return m_name;
    }

private:
    int m_classes;
    mutable char m_name[32] = {};
};

TEST_F(MenuTables, TheNewSubmenuListsAtMostTheFirst256Classes) {
    struct Row {
        int classes;
        size_t entries;
        UINT lastId;
    };
    // Ids run from 100, so 3 classes end at 102 and 256 end at 355. With 300 classes the last 44
    // get no entry, and the last id is still 355.
    for (const Row& r : {Row{3, 3, 102}, Row{256, 256, 355}, Row{300, 256, 355}}) {
        OperatorPtr op(new ManyClassesOperator(r.classes));
        // Without members, the group can only be found as an item in its own right.
        AddGroup(op.get(), {}, true);
        MenuWindow win(op.get());
        std::vector<DMGroup*> groups = GroupScene::GroupItemsOf(win.map());
        ASSERT_EQ(groups.size(), 1u);
        std::vector<ui::MenuItemDescription> added;
        GroupLines(groups[0], win.map(), &added);
        ASSERT_EQ(added.size(), r.entries) << r.classes;
        EXPECT_EQ(added.front().id, 100u);
        EXPECT_EQ(added.back().id, r.lastId) << r.classes;
        EXPECT_EQ(added.back().text, "Class " + std::to_string(r.entries - 1));
        // The class without a name still takes its place, so later entries keep 100 plus their
        // index as id.
        EXPECT_EQ(added[1].id, 101u);
        EXPECT_EQ(added[1].text, "") << "a missing name gives an empty entry";
    }
}

TEST_F(MenuTables, MenusWithoutAnItemOrWithABadMemberAreNotBuilt) {
    OperatorPtr op = MakeDataOperator();
    MenuWindow win(op.get());
    DMSubopMenu subop(nullptr, win.map(), POINT{0, 0});
    DMBlockMenu block(nullptr, win.map(), POINT{0, 0});
    DMGroupMenu group(nullptr, win.map(), POINT{0, 0});
    EXPECT_FALSE(subop.Build(-1));
    // The missing item is enough for a refusal, even with a member index that a block could have.
    EXPECT_FALSE(block.Build(0));
    EXPECT_FALSE(group.Build(-1)) << "no group: nothing is shown, not an empty menu";
    EXPECT_EQ(ui::DescribeMenu(group.m_hMenu).size(), 0u);
}

}  // namespace
}  // namespace dataview_test
