// Pull evaluation of the sub-operator base: caching per container, collapse of
// uniform outputs, the default filter combination, and release along the
// wired graph.
#include <cmath>

#include "../CoreTestSupport.h"
#include "host/base/Assert.h"

namespace {

// Wires `source` into input socket i of `item`.
void Wire(TestSubOp* item, int i, TestSubOp* source) { item->SetInputNode(i, source); }

// Runs one evaluation over a container with as many particles as there are values, and tells
// whether the stored channel came back global. `type` is what the item declares as its output and
// may deliberately disagree with the channel built from T. A null output also reads as false, so a
// negative expectation does not by itself prove that a channel was produced.
template <class T>
bool CollapsesTo(CVNRawDataType type, ULONG classWord, ULONG word, const std::vector<T>& values) {
    Owned own;
    TestContainer container(int(values.size()));
    auto* item = own(new TestSubOp(0));
    item->outputType = type;
    item->make = [&](IObject*) { return MakeChannel<T>(classWord, word, values); };
    IObject* out = item->GetData(container, nullptr);
    return out && ReadOf<T>(out, word)->IsGlobal();
}

}  // namespace

TEST(Collapse, UniformOutputsBecomeGlobalPerType) {
    const float nan = std::nanf("");
    Matrix3 m(1);
    // `near` and `far` differ from `m` only in the x of the translation row, by 1e-7 and 1e-3. The
    // first must count as equal and the second must not, so the matrix tolerance has to lie
    // between them.
    Matrix3 near = m;
    near.SetRow(3, Point3(1e-7f, 0, 0));
    Matrix3 far = m;
    far.SetRow(3, Point3(1e-3f, 0, 0));
    // Same tick and different fractions, 0.25 and 0.3, so a comparison of whole ticks alone would
    // collapse them wrongly.
    PreciseTimeValue t1(10, 0.25f), t2(10, 0.3f);

    EXPECT_TRUE(CollapsesTo<int>(CVNRawDataType::Int, kIntChannelClassWord, kIntChannelWord, {4, 4, 4}));
    EXPECT_FALSE(CollapsesTo<int>(CVNRawDataType::Int, kIntChannelClassWord, kIntChannelWord, {4, 4, 5}));
    // The two zeros differ in their sign bit but compare equal, so the check has to compare values
    // and not bytes.
    EXPECT_TRUE(CollapsesTo<float>(CVNRawDataType::Real, kFloatChannelClassWord, kFloatChannelWord, {0.0f, -0.0f}));
    // NaN is not equal to itself, so even a channel filled with the same NaN keeps its
    // per-particle values.
    EXPECT_FALSE(CollapsesTo<float>(CVNRawDataType::Real, kFloatChannelClassWord, kFloatChannelWord, {nan, nan}));
    EXPECT_FALSE(CollapsesTo<float>(CVNRawDataType::Real, kFloatChannelClassWord, kFloatChannelWord, {1.0f, nan}));
    // One particle is never collapsed.
    EXPECT_FALSE(CollapsesTo<float>(CVNRawDataType::Real, kFloatChannelClassWord, kFloatChannelWord, {1.0f}));
    EXPECT_TRUE(CollapsesTo<PreciseTimeValue>(CVNRawDataType::Time, kPTVChannelClassWord, kPTVChannelWord, {t1, t1}));
    EXPECT_FALSE(CollapsesTo<PreciseTimeValue>(CVNRawDataType::Time, kPTVChannelClassWord, kPTVChannelWord, {t1, t2}));
    EXPECT_TRUE(CollapsesTo<Point3>(CVNRawDataType::Vector, kPoint3ChannelClassWord, kPoint3ChannelWord,
                                    {Point3(1, 2, 3), Point3(1, 2, 3), Point3(1, 2, 3)}));
    EXPECT_FALSE(CollapsesTo<Point3>(CVNRawDataType::Vector, kPoint3ChannelClassWord, kPoint3ChannelWord,
                                     {Point3(1, 2, 3), Point3(1, 2, 4)}));
    EXPECT_TRUE(CollapsesTo<Quat>(CVNRawDataType::Quat, kQuatChannelClassWord, kQuatChannelWord,
                                  {Quat(0, 0, 0, 1), Quat(0, 0, 0, 1)}));
    EXPECT_TRUE(CollapsesTo<Matrix3>(CVNRawDataType::Matrix, kMatrix3ChannelClassWord, kMatrix3ChannelWord, {m, near}));
    EXPECT_FALSE(CollapsesTo<Matrix3>(CVNRawDataType::Matrix, kMatrix3ChannelClassWord, kMatrix3ChannelWord, {m, far}));
    // A type without a channel (Object) is left alone even when uniform.
    EXPECT_FALSE(CollapsesTo<int>(CVNRawDataType::Object, kIntChannelClassWord, kIntChannelWord, {4, 4}));
}

TEST(GetData, ComputesOncePerContainerUntilReleased) {
    Owned own;
    TestContainer a(3), b(3);
    auto* item = own(new TestSubOp(0));
    item->make = [](IObject*) { return MakeChannel<float>(kFloatChannelClassWord, kFloatChannelWord, {1, 2, 3}); };
    IObject* first = item->GetData(a, nullptr);
    // The same pointer and an unchanged counter show that the stored object is handed out again
    // rather than an equal new one.
    EXPECT_EQ(item->GetData(a, nullptr), first);
    EXPECT_EQ(item->calculations, 1);
    item->GetData(b, nullptr);
    EXPECT_EQ(item->calculations, 2);
    // Releasing one container must leave the entry of the other alone: `b` stays valid, and only
    // `a` is computed again below, which makes the third calculation.
    item->ReleaseData(a);
    EXPECT_FALSE(item->StoredValid(a));
    EXPECT_EQ(item->StoredOutput(a), nullptr);
    EXPECT_TRUE(item->StoredValid(b));
    item->GetData(a, nullptr);
    EXPECT_EQ(item->calculations, 3);
}

TEST(GetData, WithoutValidFlagRecomputesAndReleasesTheStaleOutput) {
    Owned own;
    TestContainer c(2);
    auto* item = own(new TestSubOp(0));
    // The item stores its output but leaves the valid flag unset, so the next GetData() cannot
    // trust the store. It has to drop the old object before it stores the new one, or that
    // reference would leak.
    item->setsValid = false;
    IObject* kept = nullptr;
    item->make = [&](IObject*) {
        IObject* made = MakeChannel<int>(kIntChannelClassWord, kIntChannelWord, {1, 2});
        if (!kept) {
            kept = made;
            // Keeps the first output alive after the item lets go of it, so that its use count can
            // still be read.
            kept->AcquireIObject();  // the test's own reference
        }
        return made;
    };
    item->GetData(c, nullptr);
    ASSERT_NE(kept, nullptr);
    // One reference belongs to the test and one to the item's store. After the second GetData()
    // the store's reference is gone and the count is 1.
    EXPECT_EQ(kept->UseCount(), 2);
    item->GetData(c, nullptr);
    EXPECT_EQ(item->calculations, 2);
    // The stale output was released before the new one was computed.
    EXPECT_EQ(kept->UseCount(), 1);
    kept->ReleaseIObject();
}

TEST(GetData, NullOutputAndReleaseOfAnUnknownContainer) {
    Owned own;
    TestContainer c(2), never(1);
    auto* item = own(new TestSubOp(0));
    // The item has no `make` function, and a null output is a legal result of GetData().
    EXPECT_EQ(item->GetData(c, nullptr), nullptr);
    // Releasing a container that was never evaluated succeeds and must not create an entry for it.
    // The final count of 0 covers that, along with the entry made for `c`.
    EXPECT_TRUE(item->Release(never));
    EXPECT_TRUE(item->Release(c));
    EXPECT_EQ(item->StoreEntries(), 0u);
}

// One row of the combination table. The values are listed per particle even where a global result
// is expected, because the reading loop asks for each index in both cases.
struct FilterCase {
    const char* name;
    std::vector<int> sources;  // per input: -1 none, 0 global false, 1 global true, 2-4 per particle (see below)
    bool expectNull;
    bool expectGlobal;
    std::vector<bool> expectValues;
};

TEST(Filter, CombinesTheSourcesOfTheInputs) {
    const FilterCase cases[] = {
        {"no source", {-1, -1}, true, false, {}},
        {"one per-particle source is shared", {2, -1}, false, false, {true, false, true}},
        {"true then false", {1, 0}, false, true, {false, false, false}},
        {"false then true", {0, 1}, false, true, {false, false, false}},
        {"two true", {1, 1}, false, true, {true, true, true}},
        {"global false and per particle", {0, 2}, false, true, {false, false, false}},
        {"global true and per particle", {1, 2}, false, false, {true, false, true}},
        {"two per particle", {2, 3}, false, false, {true, false, false}},
        {"two per particle passing none", {2, 4}, false, true, {false, false, false}},
    };
    for (const FilterCase& fc : cases) {
        SCOPED_TRACE(fc.name);
        Owned own;
        TestContainer c(3);
        auto* item = own(new TestSubOp(int(fc.sources.size())));
        // The filter is not wired to `item` itself. Each used input gets an upstream item whose
        // filter node supplies the booleans, so GetFilterData() on `item` has to collect them
        // through its inputs. A source of -1 leaves the socket empty.
        for (std::size_t i = 0; i < fc.sources.size(); ++i) {
            if (fc.sources[i] < 0) continue;
            auto* upstream = own(new TestSubOp(1));
            auto* filterSource = own(new TestSubOp(0));
            filterSource->outputType = CVNRawDataType::Bool;
            int kind = fc.sources[i];
            // The function runs later, in GetFilterData(), when this pass of the loop is over.
            // `kind` is therefore captured by value, as a reference to it would dangle.
            filterSource->make = [kind](IObject*) {
                if (kind == 2) return MakeBools({true, false, true});
                if (kind == 3) return MakeBools({true, true, false});
                if (kind == 4) return MakeBools({false, true, false});
                return MakeGlobalBool(kind == 1, 3);
            };
            upstream->SetFilterNode(filterSource);
            Wire(item, int(i), upstream);
        }
        IObject* filter = item->GetFilterData(c, nullptr);
        // The flag must be set even when no input has a filter. A null filter is a finished answer
        // here, not a sign that the work is still to be done.
        EXPECT_TRUE(item->StoredFilterValid(c));
        if (fc.expectNull) {
            EXPECT_EQ(filter, nullptr);
            continue;
        }
        ASSERT_NE(filter, nullptr);
        auto* read = ReadOf<bool>(filter, kBoolChannelWord);
        // Per-particle sources are combined with a logical and. Kinds 2 and 3 give {1,0,1} and
        // {1,1,0}, hence {1,0,0}, which stays per particle. Kinds 2 and 4 give {1,0,1} and
        // {0,1,0}, hence all false, which is collapsed to a global.
        EXPECT_EQ(read->IsGlobal(), fc.expectGlobal);
        for (std::size_t j = 0; j < fc.expectValues.size(); ++j) EXPECT_EQ(read->GetValue(int(j)), fc.expectValues[j]);
    }
}

TEST(Filter, IsNotRecomputedUntilReleasedAndAssertsOnAStaleStore) {
    Owned own;
    TestContainer c(3);
    auto* item = own(new TestSubOp(1));
    EXPECT_EQ(item->GetFilterData(c, nullptr), nullptr);
    EXPECT_EQ(item->GetFilterData(c, nullptr), nullptr);
    // Two requests cost one calculation although the result is null, so the valid flag decides and
    // not the pointer.
    EXPECT_EQ(item->filterCalculations, 1);
    // The assertion count runs on across tests, so only the difference from this point means
    // anything.
    int before = AssertionCount();
    item->CalculateFilter(c, nullptr);  // the flag is still valid: a broken invariant
    EXPECT_EQ(AssertionCount(), before + 1);
    // The reported line is pinned to a fixed number, which has to be kept in step with the place
    // that raises the assertion.
    EXPECT_EQ(LastAssertion().line, 1001);
    item->ReleaseData(c);
    item->GetFilterData(c, nullptr);
    // The three calculations are the first request, the direct call to CalculateFilter() above,
    // and the request after the release.
    EXPECT_EQ(item->filterCalculations, 3);
}

TEST(Filter, AFailedCombinationLetsNoParticlePass) {
    Owned own;
    TestContainer empty(0);
    auto* item = own(new TestSubOp(2));
    // Both inputs need a per-particle source. A single source would be shared as it is, and
    // nothing would have to be combined.
    for (int i = 0; i < 2; ++i) {
        auto* upstream = own(new TestSubOp(0));
        auto* source = own(new TestSubOp(0));
        source->outputType = CVNRawDataType::Bool;
        source->make = [](IObject*) { return MakeBools({true, false, true}); };
        upstream->SetFilterNode(source);
        Wire(item, i, upstream);
    }
    // The container has no particle count to combine per-particle sources
    // over: the combination fails, and the filter must close, not open.
    EXPECT_FALSE(item->CalculateFilter(empty, nullptr));
    IObject* filter = item->StoredFilter(empty);
    // Although the calculation reports failure, a filter is still stored. Null would mean that
    // there is no filter and let the particles through; a global false stops them.
    ASSERT_NE(filter, nullptr);
    auto* read = ReadOf<bool>(filter, kBoolChannelWord);
    EXPECT_TRUE(read->IsGlobal());
    EXPECT_FALSE(read->GetValue());
}

TEST(ReleaseData, ClearsTheUpstreamGraphOnceInADiamondLadder) {
    // Thirty stacked diamonds: released once per path this would take 2^30
    // visits; once per item it is immediate.
    Owned own;
    TestContainer c(2);
    auto make = [](IObject*) { return MakeChannel<float>(kFloatChannelClassWord, kFloatChannelWord, {1, 2}); };
    auto* bottom = own(new TestSubOp(0));
    bottom->make = make;
    TestSubOp* top = bottom;
    std::vector<TestSubOp*> all{bottom};
    for (int level = 0; level < 30; ++level) {
        auto* left = own(new TestSubOp(1));
        auto* right = own(new TestSubOp(1));
        auto* join = own(new TestSubOp(2));
        // The outputs hold two different values, so none of them collapses. Each join reads the
        // same `top` through two items, which doubles the number of paths per level while adding
        // just three items.
        for (TestSubOp* t : {left, right, join}) t->make = make;
        Wire(left, 0, top);
        Wire(right, 0, top);
        Wire(join, 0, left);
        Wire(join, 1, right);
        all.insert(all.end(), {left, right, join});
        top = join;
    }
    top->GetData(c, nullptr);
    // Pulling the last join evaluates the 91 items once each, because the second path into an item
    // finds its stored output.
    for (TestSubOp* t : all) EXPECT_EQ(t->calculations, 1);
    top->ReleaseData(c);
    for (TestSubOp* t : all) {
        EXPECT_FALSE(t->StoredValid(c));
        EXPECT_EQ(t->StoredOutput(c), nullptr);
    }
    // A second pull computes each item exactly once more, which shows that the release reached
    // them all and left no flag behind.
    top->GetData(c, nullptr);
    for (TestSubOp* t : all) EXPECT_EQ(t->calculations, 2);
}

TEST(ReleaseData, AnItemInTwoSocketsOfOneUserIsReleasedWithoutHarm) {
    Owned own;
    TestContainer c(2);
    auto* source = own(new TestSubOp(0));
    source->make = [](IObject*) { return MakeChannel<float>(kFloatChannelClassWord, kFloatChannelWord, {1, 2}); };
    auto* user = own(new TestSubOp(2));
    Wire(user, 0, source);
    // The release walks the inputs and meets `source` twice. The second visit finds nothing stored
    // and must not release the object again.
    Wire(user, 1, source);
    user->GetData(c, nullptr);
    user->ReleaseData(c);
    EXPECT_FALSE(source->StoredValid(c));
    EXPECT_EQ(source->GetData(c, nullptr) != nullptr, true);
}

TEST(InvalidateData, ReleasesStoredObjectsButNotUpstream) {
    Owned own;
    TestContainer c(2);
    auto* source = own(new TestSubOp(0));
    source->make = [](IObject*) { return MakeChannel<float>(kFloatChannelClassWord, kFloatChannelWord, {1, 2}); };
    auto* user = own(new TestSubOp(1));
    user->make = source->make;
    Wire(user, 0, source);
    user->GetData(c, nullptr);
    // The return value tells whether there was anything to drop: true the first time, false below
    // when the store is already empty. The source keeps its output, unlike after ReleaseData().
    EXPECT_TRUE(user->InvalidateData());
    EXPECT_FALSE(user->StoredValid(c));
    EXPECT_TRUE(source->StoredValid(c));
    EXPECT_FALSE(user->InvalidateData());
}

TEST(RandomState, PerContainerGeneratorsAndTheirSnapshots) {
    Owned own;
    TestContainer c(1), other(1);
    auto* item = own(new TestSubOp(0));
    item->supportRand = true;
    item->seed = 77;
    EXPECT_EQ(item->GetCurrentState(c), nullptr);
    EXPECT_TRUE(item->Init(c, nullptr, nullptr));
    // The snapshot is taken before any draw, so restoring it after two draws must make the
    // generator repeat `first`.
    IObject* state = item->GetCurrentState(c);
    ASSERT_NE(state, nullptr);
    RandGenerator* generator = item->m_randLinker.GetRandGenerator(c);
    int first = generator->rand();
    generator->rand();
    item->SetCurrentState(state, c);
    EXPECT_EQ(item->m_randLinker.GetRandGenerator(c)->rand(), first);
    item->SetCurrentState(state, other);  // no generator there: nothing happens
    EXPECT_EQ(item->m_randLinker.GetRandGenerator(other), nullptr);
    // The caller owns a reference to the snapshot and has to give it back. SetCurrentState() does
    // not use it up, as the two calls above show.
    state->ReleaseIObject();
    EXPECT_TRUE(item->Release(c));
    EXPECT_EQ(item->m_randLinker.GetRandGenerator(c), nullptr);
}
