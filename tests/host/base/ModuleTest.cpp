// Module resources keyed by (module, type, id), LoadString's buffer rules,
// debug output capture and the idle-task queue.
#include "host/base/DebugPrint.h"
#include "host/base/IdleQueue.h"
#include "host/base/Resources.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <thread>

namespace {
// This test program's own string table, registered as a module would.
const ResourceEntry kProgramResources[] = {
    StringResource(102, "Riredove Zava"),
    StringResource(200, "Riredove Zava Data Presets\\"),
    StringResource(300, "\xC2\xB1 Scalar"),
    {RT_BITMAP, 102, "bitmap-bytes", 12},
};
const ModuleResources kProgramTable(kProgramResources, std::size(kProgramResources));
}  // namespace

TEST(ResourcesTest, SameNumberInTwoModulesAndTwoTypesIsFourResources) {
    HINSTANCE program = ProgramModuleHandle();
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(kProgramTable.Module(), program);  // a static table knows its module
    EXPECT_EQ(ModuleHandleOf(&kProgramResources), program);
    HINSTANCE host = ModuleHandleOf(reinterpret_cast<const void*>(&LoadString));
    ASSERT_NE(host, nullptr);
    EXPECT_NE(host, program);  // the host library is a module of its own

    RegisterResource(host, StringResource(102, "module description"));
    RegisterResource(host, {RT_BITMAP, 102, "other", 5});
    EXPECT_STREQ(FindResourceString(program, 102), "Riredove Zava");
    EXPECT_STREQ(FindResourceString(host, 102), "module description");
    EXPECT_STREQ(static_cast<const char*>(FindModuleResource(program, RT_BITMAP, 102)->data), "bitmap-bytes");
    EXPECT_STREQ(static_cast<const char*>(FindModuleResource(host, RT_BITMAP, 102)->data), "other");
    EXPECT_EQ(FindModuleResource(host, RT_DIALOG, 102), nullptr);
    EXPECT_EQ(UnregisterModuleResources(host), 2);
    EXPECT_EQ(FindResourceString(host, 102), nullptr);
    EXPECT_STREQ(FindResourceString(program, 102), "Riredove Zava");  // other modules keep theirs
    EXPECT_FALSE(RegisterResource(nullptr, StringResource(1, "x")));
}

TEST(ResourcesTest, LoadedModuleTableIsKeyedByItsLoaderHandle) {
    std::string path = std::string(ZAVA_BUILD_DIR) + "/tests/base-modules/ZavaTestResourceModule.so";
    ASSERT_TRUE(std::filesystem::exists(path));
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto handleOf = reinterpret_cast<HINSTANCE (*)()>(dlsym(library, "ResourceModuleHandle"));
    ASSERT_NE(handleOf, nullptr);
    HINSTANCE module = reinterpret_cast<HINSTANCE>(library);
    EXPECT_EQ(handleOf(), module);  // the handle the loader holds finds the module's table

    char buffer[64];
    EXPECT_EQ(LoadString(module, 102, buffer, sizeof buffer), 18);
    EXPECT_STREQ(buffer, "module description");
    EXPECT_STREQ(FindResourceString(ProgramModuleHandle(), 102), "Riredove Zava");
    EXPECT_STREQ(FindResourceString(module, 13), "Corvane Data Preset");

    ASSERT_EQ(dlclose(library), 0);
    EXPECT_EQ(FindResourceString(module, 102), nullptr);  // unloading removes the table
}

TEST(ResourcesTest, LoadStringCopiesTruncatesAndAnswersZeroWhenMissing) {
    HINSTANCE program = ProgramModuleHandle();
    char buffer[64];
    EXPECT_EQ(LoadString(program, 200, buffer, sizeof buffer), 27);
    EXPECT_STREQ(buffer, "Riredove Zava Data Presets\\");
    EXPECT_EQ(LoadString(program, 102, buffer, 5), 4);
    EXPECT_STREQ(buffer, "Rire");
    EXPECT_EQ(LoadString(program, 300, buffer, 2), 0);  // "±" is two bytes: nothing fits
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(LoadString(program, 300, buffer, 3), 2);
    EXPECT_EQ(LoadString(program, 999, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(LoadString(program, 102, buffer, 0), 0);
}

TEST(DebugPrintTest, CapturedOnlyWhileCapturing) {
    DebugPrint("dropped %i\n", 1);
    StartDebugCapture();
    DebugPrint("add entry, total: %i\n", 3);
    DebugPrint("in_group_item #%i num_in_groups: %i\n", 2, 1);
    EXPECT_EQ(StopDebugCapture(), "add entry, total: 3\nin_group_item #2 num_in_groups: 1\n");
    DebugPrint("remove entry, total: %i\n", 2);
    StartDebugCapture();
    EXPECT_EQ(StopDebugCapture(), "");
}

TEST(IdleQueueTest, RunsReadyTasksInOrderAndWaitsForTheRest) {
    ClearIdleTasks();
    std::string log;
    bool suspended = true;
    PostIdleTask([&] { log += "a"; });
    PostIdleTask([&] { log += "w"; }, [&] { return !suspended; });
    PostIdleTask([&] {
        log += "b";
        PostIdleTask([&] { log += "n"; });  // posted during a pass: runs on the next
    });
    EXPECT_EQ(RunIdleTasks(), 2);
    EXPECT_EQ(log, "ab");
    EXPECT_EQ(PendingIdleTasks(), 2u);
    suspended = false;
    EXPECT_EQ(RunIdleTasks(), 2);
    EXPECT_EQ(log, "abwn");  // the waiting task keeps its place
    EXPECT_EQ(RunIdleTasks(), 0);

    // Posting from another thread; the task runs on the thread that drains.
    std::thread::id ranOn;
    std::thread poster([&] { PostIdleTask([&] { ranOn = std::this_thread::get_id(); }); });
    poster.join();
    EXPECT_EQ(RunIdleTasks(), 1);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    PostIdleTask([&] { log += "x"; });
    ClearIdleTasks();
    EXPECT_EQ(RunIdleTasks(), 0);
    EXPECT_EQ(log, "abwn");
}
