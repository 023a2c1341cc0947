// Channel storage: the amount rules every channel shares, global channels and
// their expansion, value-initialisation of new particles, span access, and
// copies that share their values until one side writes.
#include "host/particles/ChannelMemory.h"
#include "host/particles/ChannelStorage.h"
#include "host/particles/PreciseTimeValue.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A value whose default is not all zero bytes, so that a slot left unfilled
// or zero-filled shows.
struct Marked {
    int v = 0;
    bool operator==(const Marked&) const = default;
};
template <>
struct ChannelDefault<Marked> {
    static Marked Value() { return Marked{7}; }
};

namespace {

struct Bits {
    std::vector<bool> bits;
    int GetSize() const { return static_cast<int>(bits.size()); }
    bool operator[](int i) const { return bits[static_cast<size_t>(i)]; }
};

ChannelStorage<int> Numbered(int n) {
    ChannelStorage<int> s;
    s.SetCount(n);
    auto span = s.WritableSpan();
    for (int i = 0; i < n; ++i) span[static_cast<size_t>(i)] = i;
    return s;
}

std::vector<int> Values(const ChannelStorage<int>& s) {
    auto span = s.Span();
    return {span.begin(), span.end()};
}

TEST(ChannelStorage, DeleteRangeFollowsTheAmountRules) {
    struct Case {
        int first, num;
        std::vector<int> expected;
    } cases[] = {
        {-2, 5, {3, 4, 5, 6, 7, 8, 9}},          {8, 5, {0, 1, 2, 3, 4, 5, 6, 7}},
        {12, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, {0, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {3, 2, {0, 1, 2, 5, 6, 7, 8, 9}},        {-5, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        auto s = Numbered(10);
        EXPECT_EQ(s.DeleteRange(c.first, c.num), static_cast<int>(c.expected.size())) << c.first << "," << c.num;
        EXPECT_EQ(Values(s), c.expected) << c.first << "," << c.num;
    }
}

TEST(ChannelStorage, DeleteMarkedLooksOnlyAtBitsWithinCount) {
    auto s = Numbered(10);
    EXPECT_EQ(s.DeleteMarked(Bits{{false, true, false, true}}), 8);
    EXPECT_EQ(Values(s), (std::vector<int>{0, 2, 4, 5, 6, 7, 8, 9}));
    // Bits beyond the count are ignored.
    auto small = Numbered(2);
    EXPECT_EQ(small.DeleteMarked(Bits{{false, false, true, true}}), 2);
}

TEST(ChannelStorage, SpawnRepeatsAndDropsParticles) {
    auto s = Numbered(5);
    EXPECT_TRUE(s.Spawn(std::vector<int>{2, 0, 1}.data(), 3));
    EXPECT_EQ(Values(s), (std::vector<int>{0, 0, 2}));
    auto t = Numbered(3);
    EXPECT_TRUE(t.Spawn(std::vector<int>{-1, 3, 1, 7}.data(), 4));
    EXPECT_EQ(Values(t), (std::vector<int>{1, 1, 1, 2}));
}

TEST(ChannelStorage, SplitMovesExactlyTheMarkedParticles) {
    auto s = Numbered(4);
    ChannelStorage<int> taken = s.SplitMarked(Bits{{true, false, true}});
    EXPECT_EQ(Values(taken), (std::vector<int>{0, 2}));
    EXPECT_EQ(Values(s), (std::vector<int>{1, 3}));

    ChannelStorage<int> global;
    global.SetCount(5);
    global.SetGlobal(7);
    ChannelStorage<int> part = global.SplitMarked(Bits{{true, true, false, false, true}});
    EXPECT_TRUE(part.IsGlobal());
    EXPECT_EQ(part.Count(), 3);
    EXPECT_EQ(part.Get(2), 7);
    EXPECT_EQ(global.Count(), 2);
}

TEST(ChannelStorage, GlobalChannelAnswersEveryIndexAndExpandsOnOneWrite) {
    ChannelStorage<float> s;
    s.SetCount(4);
    s.SetGlobal(-1.0f);
    EXPECT_TRUE(s.IsGlobal());
    EXPECT_EQ(s.Get(3), -1.0f);
    EXPECT_EQ(s.Get(1000), -1.0f);
    EXPECT_EQ(s.Span().size(), 4u);
    EXPECT_EQ(s.Span()[2], -1.0f);
    s.Set(2, 5.0f);
    EXPECT_FALSE(s.IsGlobal());
    EXPECT_EQ(s.Get(0), -1.0f);
    EXPECT_EQ(s.Get(2), 5.0f);
    EXPECT_EQ(s.Get(3), -1.0f);
    // Outside a per-particle channel the default is answered, not garbage.
    EXPECT_EQ(s.Get(-1), 0.0f);
    EXPECT_EQ(s.Get(4), 0.0f);
}

TEST(ChannelStorage, NewParticlesAreValueInitialised) {
    ChannelStorage<PreciseTimeValue> times;
    times.SetCount(3);
    EXPECT_EQ(times.Get(2), PreciseTimeValue(0));
    ChannelStorage<bool> flags;
    flags.SetCount(2);
    flags.Set(0, true);
    flags.AppendNum(3);
    ASSERT_EQ(flags.Count(), 5);
    EXPECT_TRUE(flags.Get(0));
    for (int i = 1; i < 5; ++i) EXPECT_FALSE(flags.Get(i));
    // Newcomers of a global channel get the default too.
    ChannelStorage<int> global;
    global.SetCount(2);
    global.SetGlobal(6);
    global.AppendNum(1);
    EXPECT_EQ(Values(global), (std::vector<int>{6, 6, 0}));
    // Shrinking and growing again does not resurrect old values.
    auto s = Numbered(5);
    s.SetCount(1);
    s.SetCount(5);
    EXPECT_EQ(Values(s), (std::vector<int>{0, 0, 0, 0, 0}));
}

TEST(ChannelStorage, GrowingFillsOnlyTheNewParticlesWithTheDefault) {
    // One particle at a time crosses several reallocations; earlier values
    // move along, every newcomer reads the default.
    ChannelStorage<Marked> s;
    for (int i = 0; i < 40; ++i) {
        s.AppendNum(1);
        s.Set(i, Marked{i * 10});
    }
    s.SetCount(45);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(s.Get(i).v, i * 10) << i;
    for (int i = 40; i < 45; ++i) EXPECT_EQ(s.Get(i).v, 7) << i;
    // Split, spawn and append write every slot they make.
    ChannelStorage<Marked> taken = s.SplitMarked(Bits{{true, false, true}});
    ASSERT_EQ(taken.Count(), 2);
    EXPECT_EQ(taken.Get(1).v, 20);
    EXPECT_TRUE(s.Spawn(std::vector<int>{0, 3}.data(), 2));
    ASSERT_EQ(s.Count(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.Get(i).v, 30);
    s.Append(taken);
    EXPECT_EQ(s.Get(3).v, 0);
    EXPECT_EQ(s.Get(4).v, 20);
}

TEST(ChannelStorage, SizingForOverwriteGivesOneWritableValuePerParticle) {
    ChannelStorage<int> s;
    s.SetCount(3);
    s.SetGlobal(5);
    // A global channel becomes per particle; the caller writes every value.
    auto span = s.SetCountForOverwrite(4);
    ASSERT_EQ(span.size(), 4u);
    EXPECT_FALSE(s.IsGlobal());
    for (size_t i = 0; i < span.size(); ++i) span[i] = int(i) + 1;
    EXPECT_EQ(Values(s), (std::vector<int>{1, 2, 3, 4}));
    // Later newcomers still get the default, not a value sized for overwrite.
    s.SetCount(6);
    EXPECT_EQ(Values(s), (std::vector<int>{1, 2, 3, 4, 0, 0}));
    EXPECT_TRUE(s.SetCountForOverwrite(-3).empty());
    EXPECT_EQ(s.Count(), 0);
}

TEST(ChannelStorage, AppendKeepsGlobalOnlyWhenBothAgree) {
    ChannelStorage<int> a, b;
    a.SetCount(2);
    a.SetGlobal(3);
    b.SetCount(2);
    b.SetGlobal(3);
    a.Append(b);
    EXPECT_TRUE(a.IsGlobal());
    EXPECT_EQ(a.Count(), 4);

    ChannelStorage<int> c;
    c.SetCount(1);
    c.SetGlobal(9);
    a.Append(c);
    EXPECT_FALSE(a.IsGlobal());
    EXPECT_EQ(Values(a), (std::vector<int>{3, 3, 3, 3, 9}));

    auto d = Numbered(2);
    a.Append(d);
    EXPECT_EQ(Values(a), (std::vector<int>{3, 3, 3, 3, 9, 0, 1}));
    ChannelStorage<int> empty;
    EXPECT_TRUE(a.Append(empty));
    EXPECT_EQ(a.Count(), 7);
}

TEST(ChannelStorage, WritableSpanExpandsAGlobalChannel) {
    ChannelStorage<int> s;
    s.SetCount(3);
    s.SetGlobal(4);
    auto span = s.WritableSpan();
    ASSERT_EQ(span.size(), 3u);
    span[1] = 8;
    EXPECT_FALSE(s.IsGlobal());
    EXPECT_EQ(Values(s), (std::vector<int>{4, 8, 4}));
}

// A copy shares the values until one side writes; whatever the write, it is
// seen only by the side that made it, and that side ends as if it had never
// shared.
TEST(ChannelStorage, ACopyNeverSeesTheOtherSidesWrites) {
    using Op = std::function<void(ChannelStorage<int>&)>;
    struct Case {
        std::string name;
        Op op;
    } cases[] = {
        {"Set", [](auto& s) { s.Set(1, 50); }},
        {"WritableSpan", [](auto& s) { s.WritableSpan()[4] = 60; }},
        {"SetGlobal", [](auto& s) { s.SetGlobal(3); }},
        {"SetCount down", [](auto& s) { s.SetCount(2); }},
        {"SetCount up", [](auto& s) { s.SetCount(7); }},
        {"ZeroCount", [](auto& s) { s.ZeroCount(); }},
        {"AppendNum", [](auto& s) { s.AppendNum(2); }},
        {"DeleteRange", [](auto& s) { s.DeleteRange(1, 2); }},
        {"DeleteMarked",
         [](auto& s) {
             s.DeleteMarked(Bits{{true, false, true}});
         }},
        {"SplitMarked",
         [](auto& s) {
             s.SplitMarked(Bits{{false, true, true}});
         }},
        {"Spawn",
         [](auto& s) {
             s.Spawn(std::vector<int>{1, 3, 0, 2}.data(), 4);
         }},
        {"Append", [](auto& s) { s.Append(Numbered(2)); }},
        {"Append itself", [](auto& s) { s.Append(ChannelStorage<int>(s)); }},
        {"SetCountForOverwrite",
         [](auto& s) {
             for (int& v : s.SetCountForOverwrite(3)) v = 9;
         }},
        {"RewritableSpans",
         [](auto& s) {
             const auto r = s.RewritableSpans();
             for (size_t i = 0; i < r.out.size(); ++i) r.out[i] = r.in[i] * 10 + 1;
         }},
    };
    const std::vector<int> original{0, 1, 2, 3, 4};
    for (const Case& c : cases) {
        ChannelStorage<int> alone = Numbered(5);
        c.op(alone);
        for (bool writeCopy : {false, true}) {
            ChannelStorage<int> a = Numbered(5);
            ChannelStorage<int> b = a;
            std::span<const int> before = (writeCopy ? a : b).Span();
            c.op(writeCopy ? b : a);
            const ChannelStorage<int>& writer = writeCopy ? b : a;
            const ChannelStorage<int>& reader = writeCopy ? a : b;
            EXPECT_EQ(Values(reader), original) << c.name << (writeCopy ? " on the copy" : " on the original");
            // A span the reader took before the write still shows its values.
            EXPECT_EQ(std::vector<int>(before.begin(), before.end()), original) << c.name;
            EXPECT_EQ(writer.IsGlobal(), alone.IsGlobal()) << c.name;
            EXPECT_EQ(Values(writer), Values(alone)) << c.name;
        }
    }
}

// Rewriting every value from itself: alone, in place; sharing with a copy,
// into new memory that is not first filled from the shared values, which
// stay readable through the answer even when the copy lets go of them.
TEST(ChannelStorage, RewritingSharedValuesNeverCopiesThemFirst) {
    ChannelStorage<int> a = Numbered(5);
    const int* own = a.Span().data();
    {
        const auto r = a.RewritableSpans();
        EXPECT_EQ(r.in.data(), own);
        EXPECT_EQ(r.out.data(), own);
        for (size_t i = 0; i < r.out.size(); ++i) r.out[i] = r.in[i] + 1;
    }
    EXPECT_EQ(Values(a), (std::vector<int>{1, 2, 3, 4, 5}));

    auto copy = std::make_unique<ChannelStorage<int>>(a);
    const auto r = a.RewritableSpans();
    EXPECT_EQ(r.in.data(), own);  // the shared values, read where they are
    EXPECT_NE(r.out.data(), own);
    EXPECT_EQ(copy->Span().data(), own);
    copy.reset();  // the copy lets go: the answer still holds what it reads
    for (size_t i = 0; i < r.out.size(); ++i) r.out[i] = r.in[i] * 2;
    EXPECT_EQ(Values(a), (std::vector<int>{2, 4, 6, 8, 10}));

    ChannelStorage<int> global;
    global.SetCount(3);
    global.SetGlobal(4);
    const auto g = global.RewritableSpans();
    EXPECT_FALSE(global.IsGlobal());
    ASSERT_EQ(g.in.size(), 3u);
    EXPECT_EQ(std::vector<int>(g.in.begin(), g.in.end()), (std::vector<int>{4, 4, 4}));
}

TEST(ChannelStorage, SharedGlobalChannelsExpandAndChangeApart) {
    ChannelStorage<int> a;
    a.SetCount(3);
    a.SetGlobal(6);
    EXPECT_EQ(Values(a), (std::vector<int>{6, 6, 6}));  // builds the expansion
    ChannelStorage<int> b = a;
    b.Set(1, 9);
    EXPECT_TRUE(a.IsGlobal());
    EXPECT_EQ(Values(a), (std::vector<int>{6, 6, 6}));
    EXPECT_EQ(Values(b), (std::vector<int>{6, 9, 6}));
    ChannelStorage<int> c = a;
    a.SetGlobal(2);
    a.AppendNum(1);
    EXPECT_EQ(Values(a), (std::vector<int>{2, 2, 2, 0}));
    EXPECT_EQ(Values(c), (std::vector<int>{6, 6, 6}));
    EXPECT_EQ(Values(b), (std::vector<int>{6, 9, 6}));
}

TEST(ChannelStorage, AWriterThatNoLongerSharesKeepsItsValuesInPlace) {
    ChannelStorage<int> a = Numbered(4);
    {
        ChannelStorage<int> b = a;
        EXPECT_EQ(b.Span().data(), a.Span().data());  // shared, not copied
    }
    const int* before = a.Span().data();
    a.WritableSpan()[0] = 5;
    a.Set(1, 6);
    EXPECT_EQ(a.Span().data(), before);
    EXPECT_EQ(Values(a), (std::vector<int>{5, 6, 2, 3}));
}

// A channel from 4 MiB up lives in whole 2 MiB pages, aligned to them; the
// values the last page holds are capacity too. Growing into that size, a
// copy detaching and shrinking keep every value.
TEST(ChannelStorage, LargeChannelsTakeWholeHugePages) {
    constexpr int kSmall = 1000;
    constexpr int kLarge = (4 << 20) / 4 + 100;  // just past 4 MiB of ints
    constexpr size_t kPage = size_t(2) << 20;
    ChannelStorage<int> a = Numbered(kSmall);
    EXPECT_LT(a.MemoryUsed(), size_t(4) << 20);
    a.SetCount(kLarge);
    {
        auto span = a.WritableSpan();
        for (int i = kSmall; i < kLarge; ++i) span[static_cast<size_t>(i)] = i;
    }
    const size_t valueBytes = a.MemoryUsed() - sizeof(ChannelStorage<int>);
    EXPECT_EQ(valueBytes, size_t(6) << 20);  // 4 MiB + 400 bytes in 2 MiB pages
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.Span().data()) % kPage, 0u);
    ChannelStorage<int> b = a;
    b.Set(3, -3);  // the copy detaches into a large block of its own
    EXPECT_NE(b.Span().data(), a.Span().data());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.Span().data()) % kPage, 0u);
    std::vector<int> expected(static_cast<size_t>(kLarge));
    for (int i = 0; i < kLarge; ++i) expected[static_cast<size_t>(i)] = i;
    EXPECT_EQ(Values(a), expected);
    expected[3] = -3;
    EXPECT_EQ(Values(b), expected);
    b.SetCount(10);
    expected.resize(10);
    EXPECT_EQ(Values(b), expected);
}

// What a cache keeps of a copy: its values and no spare room. Each row is a
// history that leaves room beyond the values; after ShrinkToContent the
// bytes held (MemoryUsed) are the bytes of the content, the values stay,
// and a buffer already of its size stays shared with the copy it came from.
TEST(ChannelStorage, ShrinkToContentHoldsTheValuesAndNoMore) {
    struct Row {
        const char* history;
        std::function<ChannelStorage<int>()> make;
        bool sharesAfter;  // the shrunk copy still reads the original's buffer
    };
    const Row rows[] = {
        {"grown by births", [] {
             ChannelStorage<int> s = Numbered(1000);
             s.SetCount(1001);  // grows by half again
             return s;
         },
         false},
        {"shortened by deaths", [] {
             ChannelStorage<int> s = Numbered(1000);
             s.DeleteRange(0, 400);
             return s;
         },
         false},
        {"a global channel read as a span", [] {
             ChannelStorage<int> s;
             s.SetGlobalCount(5, 1000);
             (void)s.Span();  // the expansion
             return s;
         },
         false},
        {"a buffer of its own size", [] { return Numbered(1000); }, true},
        {"empty after a clear", [] {
             ChannelStorage<int> s = Numbered(1000);
             s.ZeroCount();
             return s;
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.history);
        const ChannelStorage<int> original = row.make();
        ChannelStorage<int> copy = original;
        copy.ShrinkToContent();
        EXPECT_EQ(copy.MemoryUsed(), copy.ContentBytes());
        EXPECT_EQ(Values(copy), Values(original));
        EXPECT_EQ(copy.Count(), original.Count());
        if (original.Count() > 0 && !original.IsGlobal()) {
            EXPECT_EQ(copy.Span().data() == original.Span().data(), row.sharesAfter);
        }
    }
}

// A steady step frees the large buffers of the step before and asks for the
// same sizes again: a freed block comes back for its own size (not for
// another), the kept blocks never exceed their bound, and releasing them
// empties the store.
TEST(ChannelStorage, FreedLargeBlocksAreHandedOutAgainForTheirSize) {
    namespace cm = channel_memory;
    cm::ReleaseSpareBlocks();
    constexpr size_t kSix = size_t(6) << 20, kEight = size_t(8) << 20;
    void* six = cm::AllocateLargeBlock(kSix);
    cm::FreeLargeBlock(six, kSix);
    EXPECT_EQ(cm::SpareBytes(), kSix);
    void* eight = cm::AllocateLargeBlock(kEight);
    EXPECT_NE(eight, six);
    EXPECT_EQ(cm::SpareBytes(), kSix);
    void* again = cm::AllocateLargeBlock(kSix);
    EXPECT_EQ(again, six);
    EXPECT_EQ(cm::SpareBytes(), 0u);
    cm::FreeLargeBlock(again, kSix);
    cm::FreeLargeBlock(eight, kEight);
    EXPECT_EQ(cm::SpareBytes(), kSix + kEight);

    // More freed blocks than the bound allows: the oldest go back, the
    // newest stay, so a size the system still asks for is kept.
    std::vector<void*> blocks;
    for (size_t kept = 0; kept <= cm::kSpareBytes; kept += kEight) blocks.push_back(cm::AllocateLargeBlock(kEight));
    for (void* block : blocks) cm::FreeLargeBlock(block, kEight);
    EXPECT_LE(cm::SpareBytes(), cm::kSpareBytes);
    EXPECT_GT(cm::SpareBytes(), cm::kSpareBytes - kEight);
    constexpr size_t kTen = size_t(10) << 20;
    void* ten = cm::AllocateLargeBlock(kTen);
    cm::FreeLargeBlock(ten, kTen);  // the store is full of 8 MiB blocks
    EXPECT_LE(cm::SpareBytes(), cm::kSpareBytes);
    EXPECT_EQ(cm::AllocateLargeBlock(kTen), ten);
    cm::FreeLargeBlock(ten, kTen);
    EXPECT_EQ(cm::AllocateLargeBlock(kEight), blocks.back());
    cm::FreeLargeBlock(blocks.back(), kEight);

    // A channel grown past the threshold takes a kept block of its size.
    cm::ReleaseSpareBlocks();
    EXPECT_EQ(cm::SpareBytes(), 0u);
    {
        ChannelStorage<int> a = Numbered(10);
        a.SetCount((4 << 20) / 4 + 100);
    }
    EXPECT_EQ(cm::SpareBytes(), kSix);
    {
        ChannelStorage<int> b = Numbered(10);
        b.SetCount((4 << 20) / 4 + 100);
        EXPECT_EQ(cm::SpareBytes(), 0u);
        EXPECT_EQ(b.Span()[9], 9);
    }
    cm::ReleaseSpareBlocks();
}

// The bytes of [block, block + bytes) the system holds in memory now; a
// range no longer mapped holds none.
size_t ResidentBytes(const void* block, size_t bytes) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> pages((bytes + page - 1) / page);
    if (mincore(const_cast<void*>(block), bytes, pages.data()) != 0) return errno == ENOMEM ? 0 : bytes;
    size_t resident = 0;
    for (unsigned char p : pages) resident += (p & 1) ? page : 0;
    return resident;
}

// A system that grows or shrinks asks for new sizes: a kept block that two
// requests of other sizes passed by goes, while one handed out again in
// between stays. A block that goes leaves none of its pages resident, so
// the sizes nobody asks for any more do not hold memory for the rest of the
// run.
TEST(ChannelStorage, KeptBlocksOfSizesNoLongerAskedForGoWithTheirPages) {
    namespace cm = channel_memory;
    cm::ReleaseSpareBlocks();
    constexpr size_t kSix = size_t(6) << 20, kEight = size_t(8) << 20, kTen = size_t(10) << 20,
                     kTwelve = size_t(12) << 20;
    void* six = cm::AllocateLargeBlock(kSix);
    cm::FreeLargeBlock(six, kSix);
    void* eight = cm::AllocateLargeBlock(kEight);  // six: one request passed by
    cm::FreeLargeBlock(eight, kEight);
    EXPECT_EQ(cm::SpareBytes(), kSix + kEight);
    void* ten = cm::AllocateLargeBlock(kTen);  // six: two; eight: one
    EXPECT_EQ(cm::SpareBytes(), kEight);
    EXPECT_EQ(cm::AllocateLargeBlock(kEight), eight);  // handed out: its count starts again
    cm::FreeLargeBlock(eight, kEight);
    cm::FreeLargeBlock(ten, kTen);
    void* twelve = cm::AllocateLargeBlock(kTwelve);  // eight: one; ten: one
    EXPECT_EQ(cm::SpareBytes(), kEight + kTen);
    cm::FreeLargeBlock(twelve, kTwelve);
    EXPECT_EQ(cm::AllocateLargeBlock(kTen), ten);
    EXPECT_EQ(cm::AllocateLargeBlock(kEight), eight);
    cm::FreeLargeBlock(ten, kTen);
    cm::FreeLargeBlock(eight, kEight);

    // A block given back takes its pages with it; only the allocator's few
    // bytes of bookkeeping at its start may come back.
    cm::ReleaseSpareBlocks();
    void* block = cm::AllocateLargeBlock(kTen);
    std::memset(block, 1, kTen);
    ASSERT_GE(ResidentBytes(block, kTen), kTen / 2);  // the check below can see pages
    cm::FreeLargeBlock(block, kTen);
    EXPECT_EQ(cm::SpareBytes(), kTen);
    cm::ReleaseSpareBlocks();
    EXPECT_LE(ResidentBytes(block, kTen), size_t(64) << 10);
}

}  // namespace
