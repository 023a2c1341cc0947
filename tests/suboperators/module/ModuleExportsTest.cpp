// The sub-operator module's exports and string loader, through the module's
// objects linked into this program.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/object/ClassDesc.h"
#include "host/object/Control.h"
#include "host/object/PluginExports.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"
#include "suboperators/module/SubOperators_Strings.h"

extern "C" {
// Declared by hand with C linkage, so the names match the exports unmangled; a changed signature
// would not be caught by the linker and must be changed here too.
const TCHAR* LibDescription();
int LibNumberClasses();
ClassDesc* LibClassDesc(int i);
ULONG LibVersion();
}

namespace {

TEST(ModuleExports, VersionDescriptionAndClassRange) {
    EXPECT_EQ(LibVersion(), 0x23281500u);
    const char* description = LibDescription();
    // Stops here on null, because strstr needs a real string.
    ASSERT_NE(description, nullptr);
    EXPECT_NE(std::strstr(description, "1.03"), nullptr);
    // The count is held to a range, not a fixed number; the checks below use n itself, so valid
    // indexes are 0 to n - 1 and both -1 and n must give null.
    int n = LibNumberClasses();
    EXPECT_GE(n, 0);
    EXPECT_LE(n, 27);
    EXPECT_EQ(LibClassDesc(-1), nullptr);
    EXPECT_EQ(LibClassDesc(n), nullptr);
    EXPECT_EQ(LibClassDesc(27), nullptr);
    for (int i = 0; i < n; ++i) {
        ClassDesc* cd = LibClassDesc(i);
        ASSERT_NE(cd, nullptr) << i;
        EXPECT_EQ(cd->SuperClassID(), 0x200u) << i;
        EXPECT_EQ(cd->InitialRollupPageState(), 0x7fffffffu) << i;
    }
}

// Four buffers used in turn: a text stays valid for four more requests, and a
// missing id still takes its turn.
TEST(ModuleStrings, RingOfFourBuffers) {
    using SubOperators::GetString;
    // The pointer is kept, not a copy of the text, so later checks through it see what the buffer
    // holds then. Category takes the first buffer, Parameters the second, the missing id the
    // third, Inputs the fourth, and Filter comes round to the first.
    char* first = GetString(SubOperators::IDS_CATEGORY);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "Riredove Zava");
    EXPECT_STREQ(GetString(SubOperators::IDS_PARAMETERS), "Parameters");
    EXPECT_EQ(GetString(999999), nullptr);  // missing, still advances
    EXPECT_STREQ(GetString(SubOperators::IDS_INPUTS), "Inputs");
    EXPECT_STREQ(first, "Riredove Zava");  // four requests later: still intact
    char* fifth = GetString(SubOperators::IDS_FILTER);
    EXPECT_EQ(fifth, first);  // the fifth request reuses the first buffer
    // The old pointer now reads the new text, so a caller that needs a string for longer must copy
    // it.
    EXPECT_STREQ(first, "Filter");
    EXPECT_EQ(GetString(-3), nullptr);
}

TEST(ModuleStrings, NoModuleHandleMeansNoText) {
    // The handle is shared by the whole program, so it is put back before the last check;
    // otherwise later tests would find no strings. The check between uses EXPECT, which does not
    // return early and skip that.
    HINSTANCE kept = SubOperators::PluginModuleHandle();
    CorvaneShared::SetPluginModuleHandle(nullptr);
    EXPECT_EQ(SubOperators::GetString(SubOperators::IDS_CATEGORY), nullptr);
    CorvaneShared::SetPluginModuleHandle(kept);
    EXPECT_STREQ(SubOperators::GetString(SubOperators::IDS_CATEGORY), "Riredove Zava");
}

// Animated means exactly 1 from the controller.
class CountingControl : public Control {
public:
    explicit CountingControl(BOOL answer) : answer(answer) {}
    void GetValue(TimeValue, void*, Interval&, GetSetMethod) override {}
    void SetValue(TimeValue, void*, int, GetSetMethod) override {}
    BOOL IsAnimated() override { return answer; }
    // Fits only an object made with new; the test's controls stand on the stack, so nothing may
    // call this on them.
    void DeleteThis() override { delete this; }
    BOOL answer;
};

TEST(ModuleHelpers, AnimatedControllerAnswersExactlyOne) {
    EXPECT_FALSE(SubOperators::IsAnimatedController(nullptr));
    // The value 2 is the telling case: it is true as a plain BOOL, yet must not count as animated.
    CountingControl one(1), two(2), none(0);
    EXPECT_TRUE(SubOperators::IsAnimatedController(&one));
    EXPECT_FALSE(SubOperators::IsAnimatedController(&two));
    EXPECT_FALSE(SubOperators::IsAnimatedController(&none));
    EXPECT_EQ(SubOperators::GetSubOperatorInterface(nullptr), nullptr);
    // A real object without the interface answers null, just as the null pointers around it do.
    EXPECT_EQ(SubOperators::GetPDViewItemInterface(&one), nullptr);
    EXPECT_EQ(SubOperators::GetParticleGroupInterface(nullptr), nullptr);
}

}  // namespace
