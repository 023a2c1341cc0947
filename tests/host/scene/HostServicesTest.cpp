// Broadcast notifications, the action manager, the name maker and the macro
// recorder of the core interface.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/base/Resources.h"
#include "host/scene/HostServices.h"
#include "host/scene/Interface.h"
#include "host/scene/Object.h"

namespace {

// Each test feeds one service and compares the full record of what came out, so a missing, extra
// or misordered call fails as surely as a wrong value. Notification callbacks append to a log that
// several listeners share through a pointer, and the action callback keeps its own list of command
// ids. Notification registrations and the sent state of the shutdown notice outlive a single call,
// so the tests remove their callbacks by hand. The recorder test also resets the shared scene
// before and after its work.
struct Listener {
    std::vector<std::string>* log;
    std::string name;
    int unregisterCode = -1;  // unregister this listener's proc for that code when called
    Listener* unregisterOther = nullptr;
};

// Logs the listener's name, the code and, when there is one, the parameter: "a:20:frame", or
// "c:21" without it. The parameter is read as a C string, so a broadcast that reaches this
// callback must pass null or terminated text.
void Record(void* param, NotifyInfo* info) {
    auto* l = static_cast<Listener*>(param);
    std::string entry = l->name + ":" + std::to_string(info->intcode);
    if (info->callParam) entry.append(":").append(static_cast<const char*>(info->callParam));
    l->log->push_back(entry);
    // The entry is logged before any removal, so the call that unregisters a listener still shows
    // in the log. Codes from 0 up trigger the removal; the default of -1 turns it off.
    if (l->unregisterCode >= 0) UnRegisterNotification(Record, l, l->unregisterCode);
    if (l->unregisterOther) UnRegisterNotification(Record, l->unregisterOther);
}

}  // namespace

TEST(Notifications, BroadcastReachesRegisteredCallbacksInOrder) {
    std::vector<std::string> log;
    Listener a{&log, "a"}, b{&log, "b"}, c{&log, "c"};
    RegisterNotification(Record, &a, NOTIFY_PRE_RENDER);
    RegisterNotification(Record, &a, NOTIFY_PRE_RENDER);  // once only
    RegisterNotification(Record, &b, NOTIFY_PRE_RENDER);
    RegisterNotification(Record, &c, NOTIFY_POST_RENDER);
    // Three registrations were made for this code, but the repeated one for a adds nothing, which
    // leaves a and b.
    EXPECT_EQ(NotificationRegistrationCount(NOTIFY_PRE_RENDER), 2);
    char param[] = "frame";
    BroadcastNotification(NOTIFY_PRE_RENDER, param);
    BroadcastNotification(NOTIFY_POST_RENDER);
    EXPECT_EQ(log, (std::vector<std::string>{"a:20:frame", "b:20:frame", "c:21"}));

    // A callback that unregisters itself is not called again; one that
    // unregisters a later callback during the broadcast keeps it from running.
    log.clear();
    // In the first broadcast a logs itself, drops its own registration and then b's before b has
    // its turn. The second broadcast finds neither, so two broadcasts leave a single entry.
    a.unregisterCode = NOTIFY_PRE_RENDER;
    a.unregisterOther = &b;
    BroadcastNotification(NOTIFY_PRE_RENDER);
    BroadcastNotification(NOTIFY_PRE_RENDER);
    EXPECT_EQ(log, (std::vector<std::string>{"a:20"}));
    // The removals above concerned the other code, so c is still registered here. The second
    // attempt finds nothing left and answers false.
    EXPECT_TRUE(UnRegisterNotification(Record, &c, NOTIFY_POST_RENDER));
    EXPECT_FALSE(UnRegisterNotification(Record, &c, NOTIFY_POST_RENDER));
    EXPECT_EQ(NotificationRegistrationCount(NOTIFY_PRE_RENDER), 0);
}

namespace {
// A global, because CountShutdown is registered with a null parameter and has no object to count
// in.
int g_shutdownsHeard = 0;
void CountShutdown(void*, NotifyInfo* info) {
    if (info->intcode == NOTIFY_SYSTEM_SHUTDOWN) ++g_shutdownsHeard;
}
// Writes to stderr because the death test matches its pattern against the child's stderr.
void SayShutdown(void*, NotifyInfo*) { std::fputs("[heard]", stderr); }
struct SaysWhenItEnds {
    ~SaysWhenItEnds() { std::fputs("[ended]", stderr); }
};
}  // namespace

// The shutdown notification is sent once however often it is asked for; a
// process that ends through exit() sends it before the statics that existed
// when the at-exit sender was armed end.
TEST(Shutdown, SentOnceAndBeforeStaticsEndAtExit) {
    // In this style the child process runs the test binary afresh, so it does not inherit the
    // threads or state of the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The static is constructed before the sender is armed. Exit work runs in reverse order, so
    // the notice is heard first and the destructor runs after it; arming first would swap the two
    // marks.
    EXPECT_EXIT(
        {
            static SaysWhenItEnds module;  // stands for a loaded module's statics
            (void)module;
            RegisterNotification(SayShutdown, nullptr, NOTIFY_SYSTEM_SHUTDOWN);
            SendShutdownNotificationAtExit();
            SendShutdownNotificationAtExit();  // armed twice, sent once
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "\\[heard\\]\\[ended\\]");

    RegisterNotification(CountShutdown, nullptr, NOTIFY_SYSTEM_SHUTDOWN);
    // The exit above happened in the child process, so this process has not sent anything yet.
    // Sending here earlier would break this check, as the sent state stays set.
    EXPECT_FALSE(ShutdownNotificationSent());
    SendShutdownNotification();
    SendShutdownNotification();
    EXPECT_EQ(g_shutdownsHeard, 1);
    EXPECT_TRUE(ShutdownNotificationSent());
    UnRegisterNotification(CountShutdown, nullptr);
}

namespace {
// The id is stored before the answer is given, so a command the callback declines still appears in
// the list.
struct RecordingCallback : ActionCallback {
    std::vector<int> ran;
    BOOL handles = TRUE;
    BOOL ExecuteAction(int id) override {
        ran.push_back(id);
        return handles;
    }
};
}  // namespace

TEST(ActionManager, TablesRunCommandsOnlyWhileActive) {
    IActionManager manager;
    constexpr ActionContextId kContext = 0x40a27298;
    constexpr ActionTableId kTable = 0x30b96b0f;
    EXPECT_TRUE(manager.RegisterActionContext(kContext, "Data View"));
    EXPECT_FALSE(manager.RegisterActionContext(kContext, "again"));
    EXPECT_STREQ(manager.GetActionContextName(kContext), "Data View");

    // The texts come from the string table of the module that made the table.
    static const ResourceEntry strings[] = {StringResource(500, "Delete Selected"), StringResource(501, "Delete"),
                                            StringResource(502, "Data View"), StringResource(510, "Group Selected")};
    static ModuleResources resources(strings, std::size(strings));
    // Each row holds a command id, then the string ids of its description, button and category
    // texts. String 511 is left out of the string table on purpose, to test a failed lookup.
    const ActionDescription ops[] = {{1, 500, 501, 502}, {2, 510, 511, 502}};
    ActionTable table(kTable, kContext, "Data View", 179, 2, ops, resources.Module());
    // It shares only its id and context with the first table, which shows that the table id alone
    // is enough for a refusal.
    ActionTable duplicate(kTable, kContext, "other", 0, 0, nullptr, nullptr);
    ASSERT_TRUE(manager.RegisterActionTable(&table));
    EXPECT_FALSE(manager.RegisterActionTable(&duplicate));
    EXPECT_EQ(manager.FindTable(kTable), &table);
    EXPECT_EQ(table.GetAction(2)->mDescriptionResourceID, 510);
    EXPECT_EQ(table.GetAction(3), nullptr);
    TSTR text;
    EXPECT_TRUE(table.GetDescriptionText(1, text));
    EXPECT_STREQ(text.data(), "Delete Selected");
    EXPECT_TRUE(table.GetButtonText(1, text));
    EXPECT_STREQ(text.data(), "Delete");
    EXPECT_TRUE(table.GetCategoryText(2, text));
    EXPECT_STREQ(text.data(), "Data View");
    // The buffer still held "Data View" from the call before; a failed lookup empties it instead
    // of leaving the old text.
    EXPECT_FALSE(table.GetButtonText(2, text));  // string 511 is missing
    EXPECT_STREQ(text.data(), "");
    EXPECT_FALSE(table.GetDescriptionText(3, text));  // no such command
    table.SetShortcut(2, ActionShortcut{'X', 2});

    RecordingCallback cb;
    EXPECT_FALSE(manager.ExecuteAction(kTable, 1));  // not active yet
    ASSERT_TRUE(manager.ActivateActionTable(&cb, kTable));
    EXPECT_TRUE(manager.ExecuteAction(kTable, 1));
    EXPECT_FALSE(manager.ExecuteAction(kTable, 7));  // not a command of the table
    EXPECT_TRUE(manager.ExecuteShortcut(ActionShortcut{'X', 2}));
    EXPECT_FALSE(manager.ExecuteShortcut(ActionShortcut{'X', 0}));
    // The callback still runs, but its FALSE becomes the manager's answer.
    cb.handles = FALSE;
    EXPECT_FALSE(manager.ExecuteAction(kTable, 1));
    EXPECT_TRUE(manager.DeactivateActionTable(&cb, kTable));
    EXPECT_FALSE(manager.ExecuteAction(kTable, 2));
    // The entries are the direct call, the shortcut for command 2 and the declined call. Calls
    // made while inactive, the unknown id 7 and the unmatched shortcut never reached the callback.
    EXPECT_EQ(cb.ran, (std::vector<int>{1, 2, 1}));
}

TEST(NameMaker, TakenNamesGetTheSmallestFreeSuffix) {
    NameMaker maker;
    maker.AddName(std::string("Group"));
    maker.AddName(std::string("Group001"));
    struct Case {
        std::string given, expected;
    };
    // Order matters, since each result is itself taken from then on. Group002 is in use by the
    // third case, so its number is replaced and gives Group004, not a second suffix. Fresh passes
    // unchanged once and then counts as taken.
    const Case cases[] = {{"Group", "Group002"},
                          {"Group", "Group003"},
                          {"Group002", "Group004"},
                          {"Fresh", "Fresh"},
                          {"Fresh", "Fresh001"}};
    for (const Case& c : cases) {
        std::string name = c.given;
        maker.MakeUniqueName(name);
        EXPECT_EQ(name, c.expected) << c.given;
    }
}

TEST(MacroRecorder, RecordsEmittedLinesUnlessDisabledOrSuspended) {
    GetCOREInterface()->ResetScene();
    auto* dummy = new DummyObject;
    GetCOREInterface()->CreateObjectNode(dummy, "Icon01");
    MacroRecorder rec;
    rec.SetProperty(dummy, "length", mr_float, MacroValue::Float(10.0f));
    rec.EmitScript();
    rec.Suspend();
    rec.ScriptString("lost while suspended");
    rec.Resume();
    rec.SetProperty(dummy, "width", mr_float, MacroValue::Float(5.0f));
    // Drops the pending width, so the EmitScript that follows has nothing to write.
    rec.Cancel();
    rec.EmitScript();
    rec.Disable();
    rec.ScriptString("lost while disabled");
    rec.SetProperty(dummy, "width", mr_float, MacroValue::Float(5.0f));
    rec.EmitScript();
    rec.Enable();
    // ScriptString adds its line at once, with no EmitScript needed.
    rec.ScriptString("select $Icon01");
    EXPECT_EQ(rec.Lines(), (std::vector<std::string>{"$Icon01.length = 10.0", "select $Icon01"}));
    GetCOREInterface()->ResetScene();
}
