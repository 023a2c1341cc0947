// The module loader with real shared objects built for the tests: modules in
// file-name order, a class id taken by an earlier module refuses the later
// module as a whole, and each kind of broken module is refused with its reason
// while the others still load.
#include "host/base/Log.h"
#include "host/base/Version.h"
#include "host/object/ClassDesc.h"
#include "host/object/DllDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

const std::filesystem::path kPlugins = std::filesystem::path(ZAVA_BUILD_DIR) / "tests" / "plugins";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(DllDir, SecondModuleRegisteringATakenClassIdIsRefusedWhole) {
    DllDir dlls;
    GetHostLog().Clear();
    EXPECT_EQ(dlls.LoadDllsFromDir(kPlugins / "duplicate"), 1);

    ASSERT_EQ(dlls.Count(), 1);
    const DllDesc& a = dlls[0];
    EXPECT_EQ(a.FileName(), "ZavaTestDuplicateA.so");  // file-name order: A before B
    EXPECT_STREQ(a.Description(), "Duplicate test module A");
    EXPECT_EQ(a.Version(), kHostPluginApiVersion);
    ASSERT_EQ(a.NumberOfClasses(), 1);
    // The module's handle reached it through DllMain and its descriptors answer it.
    EXPECT_NE(a.Handle(), nullptr);
    EXPECT_EQ(a[0]->HInstance(), a.Handle());
    EXPECT_EQ(dlls.FindByHandle(a.Handle()), &a);

    ClassEntry* taken = dlls.ClassDir().FindClassEntry(REF_TARGET_CLASS_ID, Class_ID(0x5a7a0d01, 0x5a7a));
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->ClassName(), CStr("DuplicateA"));
    EXPECT_EQ(taken->DllNumber(), 0);
    // B's other class was not registered: a module registers all or nothing.
    EXPECT_EQ(dlls.ClassDir().FindClassEntry(REF_TARGET_CLASS_ID, Class_ID(0x5a7a0d02, 0x5a7a)), nullptr);

    ASSERT_EQ(dlls.Failures().size(), 1u);
    const ModuleLoadFailure& f = dlls.Failures()[0];
    EXPECT_TRUE(Contains(f.path, "ZavaTestDuplicateB.so"));
    EXPECT_TRUE(Contains(f.reason, "(0x5A7A0D01,0x5A7A)")) << f.reason;
    EXPECT_TRUE(Contains(f.reason, "ZavaTestDuplicateA.so")) << f.reason;
    ASSERT_FALSE(GetHostLog().Entries().empty());
    EXPECT_EQ(GetHostLog().Entries().back().type, SYSLOG_ERROR);
    EXPECT_TRUE(Contains(GetHostLog().Entries().back().text, f.reason));

    dlls.UnloadAll();
    EXPECT_EQ(dlls.Count(), 0);
    EXPECT_EQ(dlls.ClassDir().Count(), 0);
}

TEST(DllDir, BrokenModulesAreRefusedWithTheirReasons) {
    DllDir dlls;
    EXPECT_EQ(dlls.LoadDllsFromDir(kPlugins / "refused"), 0);
    EXPECT_EQ(dlls.Count(), 0);
    EXPECT_EQ(dlls.ClassDir().Count(), 0);

    struct Case {
        const char* file;
        std::string reason;
    };
    const Case cases[] = {
        {"NotAModule.so", "cannot be opened"},
        {"ZavaTestBadVersion.so", "LibVersion answers 0x23281400; this host needs 0x23281500"},
        {"ZavaTestNoClassDesc.so", "missing export LibClassDesc"},
    };
    ASSERT_EQ(dlls.Failures().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_TRUE(Contains(dlls.Failures()[i].path, cases[i].file)) << dlls.Failures()[i].path;
        EXPECT_TRUE(Contains(dlls.Failures()[i].reason, cases[i].reason)) << dlls.Failures()[i].reason;
    }
}

TEST(DllDir, RefusalsDoNotStopTheOtherModules) {
    DllDir dlls;
    EXPECT_FALSE(dlls.LoadADll((kPlugins / "refused" / "ZavaTestBadVersion.so").c_str()));
    EXPECT_TRUE(dlls.LoadADll((kPlugins / "duplicate" / "ZavaTestDuplicateB.so").c_str()));
    EXPECT_FALSE(dlls.LoadADll((kPlugins / "duplicate" / "ZavaTestDuplicateB.so").c_str()));  // already loaded
    EXPECT_EQ(dlls.LoadDllsFromDir(kPlugins / "no-such-folder"), 0);
    EXPECT_EQ(dlls.Count(), 1);
    EXPECT_EQ(dlls[0].NumberOfClasses(), 2);
    ASSERT_EQ(dlls.Failures().size(), 3u);
    EXPECT_TRUE(Contains(dlls.Failures()[1].reason, "already loaded"));
    EXPECT_TRUE(Contains(dlls.Failures()[2].reason, "folder not found"));
}

}  // namespace
