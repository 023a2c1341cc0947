// A step of a graph that runs unchanged over a container whose particles keep
// their count reuses the storage of the step before: its outputs' channels,
// the Function's result, the operator's lists of the step. The first steps
// may allocate (channels are created, storage grows to the particle count);
// from then on a step allocates nothing. Allocations are counted by this
// program's own global operator new, which every module the program loads
// uses; the host's tables and channels allocate through it too.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "tests/integration/speed/SpeedGraph.h"

namespace {

std::atomic<bool> gSteadyCounting{false};
std::atomic<long> gSteadyAllocations{0};

void* SteadyCountedAllocation(std::size_t size, std::size_t alignment) {
    if (gSteadyCounting.load(std::memory_order_relaxed)) gSteadyAllocations.fetch_add(1, std::memory_order_relaxed);
    if (size == 0) size = 1;
    void* p = nullptr;
    if (alignment <= alignof(std::max_align_t)) {
        p = std::malloc(size);
    } else {
        std::size_t rounded = (size + alignment - 1) / alignment * alignment;
        p = std::aligned_alloc(alignment, rounded);
    }
    return p;
}

// The allocations made while fn runs.
template <class Fn>
long AllocationsDuring(Fn fn) {
    gSteadyAllocations.store(0);
    gSteadyCounting.store(true);
    fn();
    gSteadyCounting.store(false);
    return gSteadyAllocations.load();
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* p = SteadyCountedAllocation(size, 0)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = SteadyCountedAllocation(size, 0)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    if (void* p = SteadyCountedAllocation(size, std::size_t(alignment))) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    if (void* p = SteadyCountedAllocation(size, std::size_t(alignment))) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return SteadyCountedAllocation(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return SteadyCountedAllocation(size, 0); }
// The replaced operator new above hands out malloc memory, so freeing it is
// right; GCC cannot see that once both are inlined into one caller.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

// What the second operand reads for particle i, given the positions before the step.
using SecondOperand = std::function<Point3(const std::vector<Point3>& before, int i)>;

Point3 SpeedOperand(const std::vector<Point3>&, int i) { return StartSpeed(i); }

class SteadyStep : public SpeedGraphTest {
protected:
    // Takes `count` steps of the run and answers the allocations of each;
    // every step must compute position + second operand x factor.
    static std::vector<long> StepAllocations(GraphRun& run, int count, float factor,
                                             const SecondOperand& second = SpeedOperand) {
        std::vector<long> allocations;
        for (int s = 0; s < count; ++s) {
            const std::vector<Point3> before = run.Positions();
            bool ok = false;
            allocations.push_back(AllocationsDuring([&] { ok = run.Step(); }));
            EXPECT_TRUE(ok);
            const std::vector<Point3> after = run.Positions();
            EXPECT_EQ(after.size(), std::size_t(kCount));
            for (int i = 0; i < kCount && i < int(after.size()) && i < int(before.size()); ++i)
                EXPECT_EQ(after[std::size_t(i)], before[std::size_t(i)] + second(before, i) * factor) << i;
        }
        return allocations;
    }
};

TEST_F(SteadyStep, AStepAfterTheFirstTwoAllocatesNothing) {
    GraphRun run;
    // The first step makes the output's channel and the Function's result:
    // the counter sees the modules' allocations.
    const std::vector<long> warmUp = StepAllocations(run, 2, float(kStep));
    EXPECT_GT(warmUp[0], 0);
    EXPECT_EQ(StepAllocations(run, 6, float(kStep)), std::vector<long>(6, 0));
}

// A change may make the next steps allocate again (settings are read anew,
// a new container gets its channels); the steps after them are steady again
// and compute what the change asks for. The channels kept from before the
// change must not be written while anything still reads them (the sanitizer
// build watches the replaced container).
TEST_F(SteadyStep, AfterAChangeTheStepsAreSteadyAgain) {
    struct Case {
        const char* what;
        std::function<void(GraphRun&)> change;
        float factor;
        SecondOperand second;
    };
    const std::vector<Case> cases = {
        {"the factor changed",
         [](GraphRun& r) { r.add->GetParamBlock(0)->SetValue(kSecondFactor, 0, 2.0f * float(kStep)); },
         2.0f * float(kStep), SpeedOperand},
        {"the second operand's wire moved to a position input",
         [](GraphRun& r) { ItemOf(r.add)->SetInputNode(1, r.other); }, float(kStep),
         [](const std::vector<Point3>& before, int i) { return before[std::size_t(i)]; }},
        {"the container replaced by a new one",
         [](GraphRun& r) {
             static_cast<IPFAction*>(r.object->GetInterface(PFACTION_INTERFACE))->Release(r.container);
             r.container->ReleaseIObject();
             r.container = nullptr;
             r.Attach();
             r.steps = 0;
         },
         float(kStep), SpeedOperand},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            GraphRun run;
            StepAllocations(run, 3, float(kStep));
            c.change(run);
            StepAllocations(run, 2, c.factor, c.second);
            EXPECT_EQ(StepAllocations(run, 3, c.factor, c.second), std::vector<long>(3, 0));
        }
        GetCOREInterface()->ResetScene();
    }
}

}  // namespace
