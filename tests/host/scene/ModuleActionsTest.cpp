// The action tables the modules' descriptors hand to the host, their default
// shortcuts from the module's accelerator resource, and the host keyboard
// that runs them through injected keys.
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "host/base/Log.h"
#include "host/base/Resources.h"
#include "host/object/ClassDesc.h"
#include "host/object/ClassDirectory.h"
#include "host/scene/HostServices.h"
#include "host/scene/Interface.h"
#include "host/scene/ModuleActions.h"
#include "host/ui/Menu.h"
#include "host/ui/Window.h"

namespace {

// Follows a shortcut from a module's descriptor to an executed command: tables are gathered from
// the class directory, registered with the action manager, given keys from an accelerator
// resource, activated with a callback and run by injected key presses. Small fakes count the
// tables and record the commands. The keyboard tests add a focused window behind the translator,
// so a key that was not eaten shows up in that window's record. The manager and the directory
// outlive a single test, so a registered table has to be released or unregistered before it is
// destroyed.
constexpr ActionTableId kTableId = 0x7ab1e001;
constexpr ActionContextId kContextId = 0x7ab1e0c0;
constexpr int kAccelId = 179;

const ActionDescription kOps[] = {{501, 0, 0, 0}, {502, 0, 0, 0}, {503, 0, 0, 0}};

// Counts the live tables, so that the test sees the host delete them.
int g_liveTables = 0;
// Instances differ only in table id and module; they share the context, the accelerator id and the
// three operations, so the module alone decides whether shortcuts are found.
class CountedTable : public ActionTable {
public:
    CountedTable(ActionTableId id, HINSTANCE module)
        : ActionTable(id, kContextId, "Test", kAccelId, int(std::size(kOps)), kOps, module) {
        ++g_liveTables;
    }
    ~CountedTable() override { --g_liveTables; }
};

// A descriptor handing out a new table on every call, as modules do.
class TableDesc : public ClassDesc {
public:
    // Inside the initializer, id is the parameter, not the member: 1 gives Class_ID(0x7ab1e101,
    // 0x55) and 2 gives Class_ID(0x7ab1e102, 0x55). The two descriptors thus have distinct classes
    // even when their table ids collide.
    TableDesc(unsigned id, ActionTableId tableId, HINSTANCE module) : id(0x7ab1e100 + id, 0x55), tableId(tableId), module(module) {}
    int IsPublic() override { return 0; }
    void* Create(BOOL) override { return nullptr; }
    const TCHAR* ClassName() override { return "Table Owner"; }
    SClass_ID SuperClassID() override { return 0x7ab1e; }
    Class_ID ClassID() override { return id; }
    const TCHAR* Category() override { return ""; }
    // Promises two tables although index 1 yields null, so gathering also has to cope with a null
    // entry.
    int NumActionTables() override { return 2; }
    ActionTable* GetActionTable(int i) override {
        // Counts requests, including the one answered with null, so a repeated query shows even if
        // no table results.
        ++asked;
        return i == 0 ? new CountedTable(tableId, module) : nullptr;
    }
    Class_ID id;
    ActionTableId tableId;
    HINSTANCE module;
    int asked = 0;
};

class ShortcutRecorder : public ActionCallback {
public:
    BOOL ExecuteAction(int id) override {
        ran.push_back(id);
        return TRUE;
    }
    std::vector<int> ran;
};

// Accelerator resource of this test program: two virtual-key entries with
// modifiers, a character entry and an entry for a command the table lacks
// (neither gives a shortcut).
const ACCEL kAccel[] = {
    {FVIRTKEY | FCONTROL, 'A', 501},
    {FVIRTKEY | FSHIFT | FALT, 'S', 502},
    {FVIRTKEY, VK_F2, 503},
    {0, '?', 501},
    {FVIRTKEY, 'Q', 999},
};

// The address of a static in this program identifies its module. The static initializer registers
// the resource on the first call only, so every test can call this freely.
HINSTANCE TestModule() {
    static int anchor;
    static HINSTANCE module = [] {
        HINSTANCE m = ModuleHandleOf(&anchor);
        RegisterResource(m, ResourceEntry{RT_ACCELERATOR, kAccelId, kAccel, std::size(kAccel)});
        return m;
    }();
    return module;
}

}  // namespace

TEST(ModuleActionTables, GatheredOnceRegisteredWithShortcutsAndDeletedAtStop) {
    IActionManager* manager = GetCOREInterface()->GetActionManager();
    // Static because the directory is given the descriptors' addresses and this test does not take
    // them out again.
    static TableDesc owner(1, kTableId, TestModule());
    static TableDesc clash(2, kTableId, TestModule());  // hands out a table with a taken id
    ASSERT_TRUE(GetClassDirectory().AddClass(&owner, -1, true));
    ASSERT_TRUE(GetClassDirectory().AddClass(&clash, -1, true));
    const size_t logged = GetHostLog().Entries().size();

    // Four requests give one registration: the owner and the clash each offer one table with the
    // same id, and both index 1 answers are null.
    EXPECT_EQ(GatherModuleActionTables(), 1);
    EXPECT_EQ(NumModuleActionTables(), 1);
    EXPECT_EQ(g_liveTables, 1) << "the refused table is deleted at once";
    EXPECT_GT(GetHostLog().Entries().size(), logged) << "the refusal is logged";
    ActionTable* table = manager->FindTable(kTableId);
    ASSERT_NE(table, nullptr);

    // Modifier bits: shift 1, control 2, alt 4.
    EXPECT_EQ(table->CommandForShortcut({'A', 2}), 501);
    EXPECT_EQ(table->CommandForShortcut({'A', 0}), 0);
    // Shift 1 plus alt 4 makes 5, so the modifiers of one entry are combined into a single value.
    EXPECT_EQ(table->CommandForShortcut({'S', 5}), 502);
    EXPECT_EQ(table->CommandForShortcut({VK_F2, 0}), 503);
    // The '?' entry has no FVIRTKEY flag, and 'Q' names command 999, which is not in kOps; both
    // look up as 0, meaning no command.
    EXPECT_EQ(table->CommandForShortcut({'?', 0}), 0);
    EXPECT_EQ(table->CommandForShortcut({'Q', 0}), 0);

    // A second gathering (more modules loaded) asks no descriptor twice.
    const int asked = owner.asked;
    // The result counts newly registered tables, so it is 0 here while the table from the first
    // gathering stays registered.
    EXPECT_EQ(GatherModuleActionTables(), 0);
    EXPECT_EQ(owner.asked, asked);

    ShortcutRecorder cb;
    // The table is activated first so that the release has to deal with one still in use. The
    // callback is a local, so the manager must not keep it afterwards.
    ASSERT_TRUE(manager->ActivateActionTable(&cb, kTableId));
    ReleaseModuleActionTables();
    EXPECT_EQ(g_liveTables, 0);
    EXPECT_EQ(manager->FindTable(kTableId), nullptr);
    EXPECT_EQ(manager->GetActiveCallback(kTableId), nullptr) << "a released table is no longer active";
    EXPECT_FALSE(manager->ExecuteShortcut({'A', 2}));
    EXPECT_TRUE(cb.ran.empty());

    // After the release the next start asks again.
    EXPECT_EQ(StartModuleServices(), 0);
    EXPECT_EQ(NumModuleActionTables(), 1);
    StopModuleServices();
    EXPECT_EQ(NumModuleActionTables(), 0);
    EXPECT_EQ(g_liveTables, 0);
}

// The tables here are never registered: loading shortcuts needs only the table itself. A null
// module and a null table both give 0, while the real resource gives 3, its five entries less the
// character entry and the unknown command.
TEST(ModuleActionTables, MissingResourceGivesNoShortcuts) {
    CountedTable table(0x7ab1e0ff, nullptr);
    EXPECT_EQ(LoadDefaultShortcuts(&table), 0);
    EXPECT_EQ(LoadDefaultShortcuts(nullptr), 0);
    CountedTable own(0x7ab1e0fe, TestModule());
    EXPECT_EQ(LoadDefaultShortcuts(&own), 3);
}

namespace {

// The window procedure is a plain function without access to the fixture, so it reaches the
// running test's record through this pointer; null means nothing is recorded.
std::vector<std::pair<UINT, WPARAM>>* g_keys = nullptr;

LRESULT KeyProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if ((m == WM_KEYDOWN || m == WM_SYSKEYDOWN) && g_keys) g_keys->push_back({m, w});
    return DefWindowProc(h, m, w, l);
}

class KeyTranslator : public ::testing::Test {
protected:
    void SetUp() override {
        ui::ResetForTests();
        g_keys = &windowKeys;
        WNDCLASSEX wc;
        wc.lpfnWndProc = KeyProc;
        wc.lpszClassName = "KeyTarget";
        ASSERT_NE(RegisterClassEx(&wc), 0);
        window = CreateWindowEx(0, "KeyTarget", "", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr,
                                nullptr);
        ASSERT_NE(window, nullptr);
        // Injected keys go to the window with the focus, so without this the record would stay
        // empty.
        SetFocus(window);
    }
    void TearDown() override {
        // Cleared before the reset, so that a late message cannot write to a record about to be
        // destroyed.
        g_keys = nullptr;
        // Accelerators are switched on the shared interface; a test that stops early while they
        // are disabled must not affect the next one.
        GetCOREInterface()->EnableAccelerators();
        ui::ResetForTests();
    }
    void Press(int vk) {
        ui::KeyDown(vk);
        ui::KeyUp(vk);
    }
    HWND window = nullptr;
    std::vector<std::pair<UINT, WPARAM>> windowKeys;
};

}  // namespace

TEST_F(KeyTranslator, SeesEveryKeyDownFirstAndEatsWhatItAnswers) {
    std::vector<std::pair<UINT, int>> seen;
    // Returning true eats the key. The lambda refers to a local, so it has to be removed before
    // the test ends.
    ui::SetKeyTranslator([&seen](UINT message, int vk) {
        seen.push_back({message, vk});
        return vk == 'Q';
    });
    Press('Q');
    Press('W');
    // While Alt is held, keys arrive as WM_SYSKEYDOWN, including Alt's own press. Releases appear
    // in neither record.
    ui::KeyDown(VK_MENU);
    Press('X');
    ui::KeyUp(VK_MENU);
    EXPECT_EQ(seen, (std::vector<std::pair<UINT, int>>{
                        {WM_KEYDOWN, 'Q'}, {WM_KEYDOWN, 'W'}, {WM_SYSKEYDOWN, VK_MENU}, {WM_SYSKEYDOWN, 'X'}}));
    EXPECT_EQ(windowKeys, (std::vector<std::pair<UINT, WPARAM>>{
                              {WM_KEYDOWN, 'W'}, {WM_SYSKEYDOWN, VK_MENU}, {WM_SYSKEYDOWN, 'X'}}));

    // Removed, the window gets every key again.
    ui::SetKeyTranslator(nullptr);
    windowKeys.clear();
    Press('Q');
    EXPECT_EQ(windowKeys, (std::vector<std::pair<UINT, WPARAM>>{{WM_KEYDOWN, 'Q'}}));
}

// A field with the keyboard keeps the keys it uses from the translator (the
// host's shortcuts); other keys, and every key once the field has given the
// keyboard back, reach the translator.
TEST_F(KeyTranslator, AFieldWithTheKeyboardKeepsTheKeysItUses) {
    HWND edit = CreateWindowEx(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 0, 0, 40, 12, window, nullptr, nullptr, nullptr);
    HWND list = CreateWindowEx(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE, 0, 14, 40, 30, window, nullptr, nullptr, nullptr);
    HWND button = CreateWindowEx(0, "BUTTON", "", WS_CHILD | WS_VISIBLE, 0, 46, 40, 4, window, nullptr, nullptr, nullptr);
    ASSERT_TRUE(edit && list && button);
    struct Case {
        HWND focus;
        int modifier;  // 0, VK_CONTROL or VK_MENU
        int key;
        bool translated;
    };
    // The same key can go either way: in the edit Ctrl+X is kept but Alt+X is translated, and
    // Delete is kept by the edit but not by the list. The last row returns the focus to the plain
    // window, where Ctrl+A is translated again.
    const Case cases[] = {
        {edit, 0, 'D', false},          {edit, 0, '5', false},         {edit, 0, VK_SPACE, false},
        {edit, 0, VK_DELETE, false},    {edit, 0, VK_BACK, false},     {edit, 0, VK_LEFT, false},
        {edit, 0, VK_HOME, false},      {edit, 0, VK_END, false},      {edit, 0, VK_RETURN, false},
        {edit, 0, VK_ESCAPE, false},    {edit, VK_CONTROL, 'A', false}, {edit, VK_CONTROL, 'C', false},
        {edit, VK_CONTROL, 'V', false}, {edit, VK_CONTROL, 'X', false}, {edit, VK_CONTROL, 'Z', false},
        {edit, VK_CONTROL, 'S', true},  {edit, VK_CONTROL, 'Y', true},  {edit, 0, VK_F2, true},
        {edit, VK_MENU, 'X', true},     {list, 0, 'D', false},         {list, 0, VK_DOWN, false},
        {list, 0, VK_DELETE, true},     {list, VK_CONTROL, 'A', true}, {button, 0, 'D', true},
        {button, 0, VK_DELETE, true},   {window, VK_CONTROL, 'A', true}};
    for (const Case& c : cases) {
        SetFocus(c.focus);
        bool seen = false;
        // Set anew in each round because it refers to that round's locals. Comparing with c.key
        // ignores the modifier's own press, and returning false lets the key travel on.
        ui::SetKeyTranslator([&seen, &c](UINT, int vk) {
            seen = seen || vk == c.key;
            return false;
        });
        if (c.modifier) ui::KeyDown(c.modifier);
        Press(c.key);
        if (c.modifier) ui::KeyUp(c.modifier);
        EXPECT_EQ(seen, c.translated) << "key " << c.key << " with " << c.modifier << " in "
                                      << (c.focus == edit ? "the edit" : c.focus == list ? "the list" : "a window");
    }
    ui::SetKeyTranslator(nullptr);
}

TEST_F(KeyTranslator, HostKeyboardRunsActiveShortcutsWhileAcceleratorsAreEnabled) {
    IActionManager* manager = GetCOREInterface()->GetActionManager();
    CountedTable table(0x7ab1e0fd, TestModule());
    ASSERT_TRUE(manager->RegisterActionTable(&table));
    ASSERT_EQ(LoadDefaultShortcuts(&table), 3);
    InstallHostKeyboard();
    ShortcutRecorder cb;

    auto ctrlA = [this] {
        ui::KeyDown(VK_CONTROL);
        Press('A');
        ui::KeyUp(VK_CONTROL);
    };
    // Loaded shortcuts are not enough: the table is registered, but without an active callback
    // Ctrl+A runs nothing.
    ctrlA();  // the table is not active: the window gets the key
    EXPECT_TRUE(cb.ran.empty());
    ASSERT_TRUE(manager->ActivateActionTable(&cb, table.GetId()));
    // Drops the keys of the first Ctrl+A, which reached the window because nothing ran.
    windowKeys.clear();
    ctrlA();
    Press('A');  // without Control no shortcut
    EXPECT_EQ(cb.ran, (std::vector<int>{501}));
    // Control from the chord and the later plain 'A' arrive; the 'A' pressed with Control is
    // missing because it ran 501.
    EXPECT_EQ(windowKeys, (std::vector<std::pair<UINT, WPARAM>>{{WM_KEYDOWN, VK_CONTROL}, {WM_KEYDOWN, 'A'}}))
        << "the key that ran an action is eaten";

    GetCOREInterface()->DisableAccelerators();
    ctrlA();
    EXPECT_EQ(cb.ran.size(), 1u);
    GetCOREInterface()->EnableAccelerators();
    Press(VK_F2);
    EXPECT_EQ(cb.ran, (std::vector<int>{501, 503}));
    // The table is a local, so the manager has to let go of it before it is destroyed.
    manager->UnregisterActionTable(&table);
}
