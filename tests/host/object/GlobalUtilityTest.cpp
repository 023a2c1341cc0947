// Global utilities: one instance per class starts when the host has loaded its
// modules; those that ask to stay are stopped last-started-first at the end,
// the others are deleted at once, and an abort ends the start-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/base/ClassID.h"
#include "host/object/ClassDesc.h"
#include "host/object/ClassDirectory.h"
#include "host/object/GlobalUtility.h"

namespace {

std::vector<std::string> g_events;

class TestUtility : public GUP {
public:
    TestUtility(std::string name, DWORD answer) : name(std::move(name)), answer(answer) {}
    ~TestUtility() override { g_events.push_back("delete " + name); }
    DWORD Start() override {
        g_events.push_back("start " + name);
        return answer;
    }
    void Stop() override { g_events.push_back("stop " + name); }
    std::string name;
    DWORD answer;
};

class TestUtilityDesc : public ClassDesc {
public:
    TestUtilityDesc(const char* name, unsigned id, DWORD answer, bool creates = true)
        : name(name), id(0x7a61e000 + id, 0x55), answer(answer), creates(creates) {}
    int IsPublic() override { return 0; }
    void* Create(BOOL) override { return creates ? new TestUtility(name, answer) : nullptr; }
    const TCHAR* ClassName() override { return name; }
    SClass_ID SuperClassID() override { return GUP_CLASS_ID; }
    Class_ID ClassID() override { return id; }
    const TCHAR* Category() override { return ""; }
    const char* name;
    Class_ID id;
    DWORD answer;
    bool creates;
};

TEST(GlobalUtility, KeptOnesRunUntilTheHostStopsAndAnAbortEndsTheStartUp) {
    static TestUtilityDesc keepA("A", 1, GUPRESULT_KEEP), leave("B", 2, GUPRESULT_NOKEEP),
        broken("Broken", 3, GUPRESULT_KEEP, false), keepC("C", 4, GUPRESULT_KEEP), abort("Abort", 5, GUPRESULT_ABORT),
        never("Never", 6, GUPRESULT_KEEP);
    for (TestUtilityDesc* d : {&keepA, &leave, &broken, &keepC, &abort, &never})
        ASSERT_TRUE(GetClassDirectory().AddClass(d, -1, true));

    EXPECT_EQ(StartGlobalUtilities(), 2);
    EXPECT_EQ(g_events,
              (std::vector<std::string>{"start A", "start B", "delete B", "start C", "start Abort", "delete Abort"}));

    // A second start-up (after more modules load) starts none twice.
    g_events.clear();
    EXPECT_EQ(StartGlobalUtilities(), 2);
    EXPECT_EQ(g_events, (std::vector<std::string>{"start B", "delete B", "start Abort", "delete Abort"}));

    g_events.clear();
    StopGlobalUtilities();
    EXPECT_EQ(g_events, (std::vector<std::string>{"stop C", "delete C", "stop A", "delete A"}));
    EXPECT_EQ(NumRunningGlobalUtilities(), 0);
}

}  // namespace
