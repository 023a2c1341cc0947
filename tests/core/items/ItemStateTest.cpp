// Data View item state: defaults, chunk layouts, the setters' undo records and
// messages, text properties, flipping, the script names and functions.
#include <cstdlib>
#include <cstring>

#include "../CoreTestSupport.h"
#include "host/params/IParamMap2.h"

namespace {
// theHold is global, so records left by one test would be seen by the next. Resetting in the
// destructor as well covers tests that an ASSERT ends early.
struct HoldReset {
    HoldReset() { theHold.Reset(); }
    ~HoldReset() { theHold.Reset(); }
};
IPDViewItem* StateItemOf(ReferenceTarget* t) { return static_cast<IPDViewItem*>(t->GetInterface(PDVIEWITEM_INTERFACE)); }
// Reads the stored bytes directly, past the item's getters and their cache. The class ids come
// from the item itself, so the key is the one used for its own chunks.
AppDataChunk* Chunk(TestSubOp* item, DWORD sub) {
    return item->GetAppDataChunk(item->ClassID(), item->SuperClassID(), sub);
}
// Writes a chunk past the setters, which lets a test store lengths and values the setters would
// not produce. The buffer comes from malloc and is not freed here; it is handed over with the
// call.
void PutChunk(TestSubOp* item, DWORD sub, std::vector<unsigned char> bytes) {
    void* data = std::malloc(bytes.size());
    std::memcpy(data, bytes.data(), bytes.size());
    item->AddAppDataChunk(item->ClassID(), item->SuperClassID(), sub, DWORD(bytes.size()), data);
}
}  // namespace

// The variables start at -1, a value none of the defaults has, so a getter that leaves its
// arguments untouched is noticed.
TEST(ItemState, NewItemDefaults) {
    Owned own;
    IPDViewItem* item = StateItemOf(own(new TestSubOp(3)));
    int x = -1, y = -1, c = -1;
    item->GetLocation(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(item->GetZOrder(), 0);
    EXPECT_EQ(item->GetWidth(), 120);
    EXPECT_TRUE(item->GetOpen());
    EXPECT_FALSE(item->GetLocked());
    EXPECT_TRUE(item->IsActive());
    EXPECT_TRUE(item->IsUsingDynamicName());
    EXPECT_FALSE(item->IsFlipped());
    EXPECT_FALSE(item->GetInGroup());
    // Zero stands for no handle yet; one is made only on request or when properties are copied.
    EXPECT_EQ(item->GetHandle(), 0u);
    item->GetFilterLocation(x, y, c);
    EXPECT_EQ((std::vector<int>{x, y, c}), (std::vector<int>{8, 0, 8}));
    item->GetOutputLocation(x, y);
    EXPECT_EQ((std::vector<int>{x, y}), (std::vector<int>{8, 0}));
    // Default socket places are derived from the index. Socket 0 lies at 8, as the test of short
    // chunks shows, and socket 2 at 44, which fits a step of 18: 8 + 2 * 18 = 44.
    item->GetInputLocation(2, x, y, c);
    EXPECT_EQ((std::vector<int>{x, y, c}), (std::vector<int>{44, 0, 44}));
    EXPECT_FALSE(item->HasComments());
    EXPECT_EQ(std::string(item->GetName().data()), "");
}

TEST(ItemState, ChunkLayoutsAreLittleEndianAndShortChunksReadAsAbsent) {
    Owned own;
    auto* sub = own(new TestSubOp(1));
    IPDViewItem* item = StateItemOf(sub);
    // The four bytes of x all differ, so their order in the chunk can be read off: 4, 3, 2, 1. As
    // a 32-bit value, -2 is 0xfffffffe, so the fifth byte, the lowest of y, is 0xfe.
    item->SetLocation(0x01020304, -2);
    AppDataChunk* chunk = Chunk(sub, PDViewItemChunk::kLocation);
    // These two are ASSERTs because the bytes are read right after; going on with a null or short
    // chunk would read invalid memory.
    ASSERT_NE(chunk, nullptr);
    ASSERT_EQ(chunk->length, 8u);
    auto* bytes = static_cast<unsigned char*>(chunk->data);
    EXPECT_EQ((std::vector<int>{bytes[0], bytes[1], bytes[2], bytes[3], bytes[4]}),
              (std::vector<int>{4, 3, 2, 1, 0xfe}));

    // Foreign chunks: a width chunk of two bytes and an input location of
    // four bytes are shorter than their layouts and read as defaults; a
    // longer chunk's leading bytes hold the value.
    auto* fresh = own(new TestSubOp(1));
    // Were two bytes accepted, the width would read as 7; it has to be the default 120.
    PutChunk(fresh, PDViewItemChunk::kWidth, {7, 0});
    // The full layout holds three values. A partial read would give 1 for the first, whereas the
    // default for socket 0 is 8.
    PutChunk(fresh, PDViewItemChunk::kInputLocationBase, {1, 0, 0, 0});
    // The first four bytes give 9, and the two 0xff bytes behind them must not affect the result.
    PutChunk(fresh, PDViewItemChunk::kZOrder, {9, 0, 0, 0, 0xff, 0xff});
    int a, b, c;
    StateItemOf(fresh)->GetInputLocation(0, a, b, c);
    EXPECT_EQ(StateItemOf(fresh)->GetWidth(), 120);
    EXPECT_EQ(a, 8);
    EXPECT_EQ(StateItemOf(fresh)->GetZOrder(), 9);
}

// Valid indices run from 0 to 15, whatever number of inputs the item has. The loop tries the
// nearest value on either side and one far off.
TEST(ItemState, SocketIndicesOutsideTheSixteenAreRefused) {
    Owned own;
    auto* sub = own(new TestSubOp(1));
    IPDViewItem* item = StateItemOf(sub);
    MessageListener listener(sub);
    for (int socket : {-1, 16, 1000}) {
        item->SetInputLocation(socket, 1, 2, 3);
        item->SetInputWireSelected(socket, true);
        EXPECT_FALSE(item->GetInputWireSelected(socket));
    }
    // Refused calls must do nothing at all: no message and no stored chunk.
    EXPECT_TRUE(listener.OwnMessages().empty());
    // The AppData may not exist when nothing was ever written, so a null pointer counts as zero
    // chunks.
    EXPECT_EQ(sub->GetAppData() ? sub->GetAppData()->Count() : 0, 0);
}

TEST(ItemState, CacheFollowsAppDataAttachedAfterARead) {
    // An object being loaded may be asked for its state before the loader
    // attaches the AppData it read; the values must come from the chunks
    // once they are there.
    Owned own;
    auto* sub = own(new TestSubOp(1));
    IPDViewItem* item = StateItemOf(sub);
    // These two reads come first on purpose, so the defaults are already cached when the chunks
    // arrive. Values of 120 and false further down would show a stale cache.
    EXPECT_EQ(item->GetWidth(), 120);
    EXPECT_FALSE(item->GetLocked());
    PutChunk(sub, PDViewItemChunk::kWidth, {200, 0, 0, 0});
    PutChunk(sub, PDViewItemChunk::kLocked, {1});
    EXPECT_EQ(item->GetWidth(), 200);
    EXPECT_TRUE(item->GetLocked());
}

// One row of the table below. The reader returns a vector so that states of one, two or three
// values can be compared by the same code.
struct SetterCase {
    const char* name;
    std::function<void(IPDViewItem*)> set;
    std::function<std::vector<int>(IPDViewItem*)> read;
    RefMessage message;  // 0: none
};

// Runs each setter through the same steps on a fresh item: set a new value, set it again, undo,
// redo. A new setter needs only another row in the table.
TEST(ItemState, EverySetterRecordsUndoAndNotifiesOnlyOnChange) {
    auto loc = [](IPDViewItem* i) {
        int x, y;
        i->GetLocation(x, y);
        return std::vector<int>{x, y};
    };
    // Turns a getter with three output arguments into a reader. The getter is captured by value,
    // since the returned closure outlives this call.
    auto triple = [](auto get) {
        return [get](IPDViewItem* i) {
            int a, b, c;
            get(i, a, b, c);
            return std::vector<int>{a, b, c};
        };
    };
    // Each value must differ from the default of a new item, or the comparison of before and after
    // fails. That is why open, activity and the dynamic name are switched off while the other
    // flags are switched on. Socket 15 is the last valid index.
    const SetterCase cases[] = {
        {"location", [](IPDViewItem* i) { i->SetLocation(5, 6); }, loc, kMsgItemChanged},
        {"z-order", [](IPDViewItem* i) { i->SetZOrder(3); },
         [](IPDViewItem* i) { return std::vector<int>{i->GetZOrder()}; }, kMsgItemChanged},
        {"width", [](IPDViewItem* i) { i->SetWidth(90); },
         [](IPDViewItem* i) { return std::vector<int>{i->GetWidth()}; }, kMsgItemChanged},
        {"selected", [](IPDViewItem* i) { i->SetSelected(true); },
         [](IPDViewItem* i) { return std::vector<int>{i->GetSelected()}; }, kMsgItemSelectionChanged},
        {"block-selected", [](IPDViewItem* i) { i->SetBlockSelected(true); },
         [](IPDViewItem* i) { return std::vector<int>{i->GetBlockSelected()}; }, kMsgItemSelectionChanged},
        {"box-selected", [](IPDViewItem* i) { i->SetBoxSelected(true); },
         [](IPDViewItem* i) { return std::vector<int>{i->GetBoxSelected()}; }, kMsgItemSelectionChanged},
        {"open", [](IPDViewItem* i) { i->SetOpen(false); },
         [](IPDViewItem* i) { return std::vector<int>{i->GetOpen()}; }, kMsgItemChanged},
        {"locked", [](IPDViewItem* i) { i->SetLocked(true); },
         [](IPDViewItem* i) { return std::vector<int>{i->GetLocked()}; }, kMsgItemChanged},
        {"filter location", [](IPDViewItem* i) { i->SetFilterLocation(1, 2, 3); },
         triple([](IPDViewItem* i, int& a, int& b, int& c) { i->GetFilterLocation(a, b, c); }), kMsgItemChanged},
        {"filter wire", [](IPDViewItem* i) { i->SetFilterWireSelected(true); },
         [](IPDViewItem* i) { return std::vector<int>{i->GetFilterWireSelected()}; }, kMsgItemChanged},
        {"output location", [](IPDViewItem* i) { i->SetOutputLocation(4, 5); },
         [](IPDViewItem* i) {
             int a, b;
             i->GetOutputLocation(a, b);
             return std::vector<int>{a, b};
         },
         kMsgItemChanged},
        {"input location", [](IPDViewItem* i) { i->SetInputLocation(15, 1, 2, 3); },
         triple([](IPDViewItem* i, int& a, int& b, int& c) { i->GetInputLocation(15, a, b, c); }), kMsgItemChanged},
        {"input wire", [](IPDViewItem* i) { i->SetInputWireSelected(3, true); },
         [](IPDViewItem* i) { return std::vector<int>{i->GetInputWireSelected(3)}; }, kMsgItemChanged},
        {"flip", [](IPDViewItem* i) { i->Flip(true); }, [](IPDViewItem* i) { return std::vector<int>{i->IsFlipped()}; },
         kMsgItemChanged},
        {"in group", [](IPDViewItem* i) { i->SetInGroup(true); },
         [](IPDViewItem* i) { return std::vector<int>{i->GetInGroup()}; }, 0},
        {"dynamic name", [](IPDViewItem* i) { i->UseDynamicName(false, true); },
         [](IPDViewItem* i) { return std::vector<int>{i->IsUsingDynamicName()}; }, kMsgItemBoxChanged},
        {"activity", [](IPDViewItem* i) { i->Activate(false, nullptr, true); },
         [](IPDViewItem* i) { return std::vector<int>{i->IsActive()}; }, kMsgItemActivityChanged},
    };
    for (const SetterCase& sc : cases) {
        SCOPED_TRACE(sc.name);
        // Declared before the item and the listener, so it is destroyed after them and also clears
        // what was recorded up to then.
        HoldReset reset;
        Owned own;
        auto* sub = own(new TestSubOp(4));
        IPDViewItem* item = StateItemOf(sub);
        MessageListener listener(sub);
        std::vector<int> before = sc.read(item);

        // Setters record only while a hold is open. The pending count has to be read before
        // Accept, which closes the hold.
        theHold.Begin();
        sc.set(item);
        // One record per call, so that one undo step takes the whole change back, even for setters
        // that store three values.
        EXPECT_EQ(theHold.NumPendingRecords(), 1);
        theHold.Accept("set");
        std::vector<int> after = sc.read(item);
        EXPECT_NE(after, before);
        // With a message given, just that kind is counted and others may be sent too; with 0,
        // nothing at all may be heard.
        if (sc.message)
            EXPECT_EQ(listener.Count(sc.message), 1);
        else
            EXPECT_TRUE(listener.OwnMessages().empty());

        // The same value again: no record, no message.
        listener.heard.clear();
        theHold.Begin();
        sc.set(item);
        EXPECT_EQ(theHold.NumPendingRecords(), 0);
        // Cancel closes the empty hold without adding an undo step, so the Undo below still
        // applies to the first change.
        theHold.Cancel();
        EXPECT_TRUE(listener.OwnMessages().empty());

        // Undo must bring back the value read before the change, which for a new item is a default
        // with no chunk behind it. Redo must then restore the new value.
        ASSERT_TRUE(theHold.Undo());
        EXPECT_EQ(sc.read(item), before);
        ASSERT_TRUE(theHold.Redo());
        EXPECT_EQ(sc.read(item), after);
    }
}

// A hold is open during the call, so a record would be counted if the setter made one. The
// bookmark therefore cannot be undone.
TEST(ItemState, BookmarkIsStoredWithoutRecordOrMessage) {
    HoldReset reset;
    Owned own;
    auto* sub = own(new TestSubOp(1));
    MessageListener listener(sub);
    theHold.Begin();
    StateItemOf(sub)->SetBookmark(true);
    EXPECT_EQ(theHold.NumPendingRecords(), 0);
    theHold.Accept("bookmark");
    EXPECT_TRUE(StateItemOf(sub)->IsBookmark());
    EXPECT_TRUE(listener.OwnMessages().empty());
}

TEST(ItemState, CommentsNotifyOnlyWhenTheyAppearOrVanish) {
    Owned own;
    auto* sub = own(new TestSubOp(1));
    IPDViewItem* item = StateItemOf(sub);
    MessageListener listener(sub);
    item->SetComments("abc");
    EXPECT_EQ(listener.Count(kMsgItemChanged), 1);
    EXPECT_TRUE(item->HasComments());
    // The text changes from abc to abd, but an item with comments stays an item with comments, so
    // the count remains 1.
    item->SetComments("abd");
    EXPECT_EQ(listener.Count(kMsgItemChanged), 1);
    EXPECT_EQ(std::string(item->GetComments().data()), "abd");
    AppDataChunk* chunk = Chunk(sub, PDViewItemChunk::kComments);
    ASSERT_NE(chunk, nullptr);
    // Three letters and the terminating zero.
    EXPECT_EQ(chunk->length, 4u);
    item->SetComments("");
    EXPECT_EQ(listener.Count(kMsgItemChanged), 2);
    EXPECT_FALSE(item->HasComments());
    EXPECT_EQ(Chunk(sub, PDViewItemChunk::kComments), nullptr);
}

// Unlike the other setters, the name is not compared with the old one: the same text set twice
// sends each of the three messages twice. kMsgOutputChanged comes in because the item is an
// output.
TEST(ItemState, NamesAlwaysNotifyAndOutputsSayTheyChanged) {
    Owned own;
    auto* output = own(new TestOutputSubOp(1));
    IPDViewItem* item = StateItemOf(output);
    MessageListener listener(output);
    item->SetName("Speed");
    item->SetName("Speed");
    EXPECT_EQ(listener.Count(kMsgItemChanged), 2);
    EXPECT_EQ(listener.Count(REFMSG_NODE_NAMECHANGE), 2);
    EXPECT_EQ(listener.Count(kMsgOutputChanged), 2);
    // Clearing the name removes its chunk, and the getter then gives an empty text.
    item->SetName("");
    EXPECT_EQ(Chunk(output, PDViewItemChunk::kName), nullptr);
    EXPECT_EQ(std::string(item->GetName().data()), "");
    item->SetBlockName("Block");
    EXPECT_EQ(std::string(item->GetBlockName().data()), "Block");
}

TEST(ItemState, ItemsThatCannotFlipIgnoreFlipping) {
    Owned own;
    auto* output = own(new TestOutputSubOp(1));
    // The flag is stored directly, as though it had come with a file, to show that an item that
    // cannot flip ignores even a stored flag.
    PutChunk(output, PDViewItemChunk::kFlipped, {1});
    IPDViewItem* item = StateItemOf(output);
    EXPECT_FALSE(item->IsFlipped());
    item->Flip(true);
    // The call without an argument toggles and returns the new state, which stays false here.
    EXPECT_FALSE(item->Flip());
    EXPECT_FALSE(item->IsFlipped());

    auto* flippable = own(new TestSubOp(1));
    // For an item that can flip, the first toggle writes the chunk and the second removes it, so
    // the unflipped state is stored as no chunk rather than as a zero.
    EXPECT_TRUE(StateItemOf(flippable)->Flip());
    EXPECT_NE(Chunk(flippable, PDViewItemChunk::kFlipped), nullptr);
    EXPECT_FALSE(StateItemOf(flippable)->Flip());
    EXPECT_EQ(Chunk(flippable, PDViewItemChunk::kFlipped), nullptr);
}

// The script name is the dynamic one when the item uses and can supply it, and otherwise the name
// the user gave. The script functions are called by number and must agree with the direct methods.
TEST(ItemState, ScriptNamesAndFunctions) {
    Owned own;
    auto* sub = own(new TestSubOp(1));
    IPDViewItem* item = StateItemOf(sub);
    item->SetName("User");
    EXPECT_EQ(std::string(item->GetScriptName().data()), "User");  // no dynamic name available
    sub->hasDynamicName = true;
    EXPECT_EQ(std::string(item->GetScriptName().data()), "Dynamic");

    FPValue result;
    // Function 3 returns the script name.
    EXPECT_EQ(item->Invoke(3, result), FPS_OK);
    EXPECT_EQ(std::string(result.AsString()), "Dynamic");
    FPParams args{FPValue::String("Scripted")};
    // Attached only now, so the earlier naming is not counted.
    MessageListener listener(sub);
    // Function 4 sets the name and also turns the dynamic name off; otherwise Dynamic would go on
    // hiding the new text. The switch reports the changed box once.
    EXPECT_EQ(item->Invoke(4, result, &args), FPS_OK);
    EXPECT_FALSE(item->IsUsingDynamicName());
    EXPECT_EQ(listener.Count(kMsgItemBoxChanged), 1);
    EXPECT_EQ(std::string(item->GetName().data()), "Scripted");
    FPParams comment{FPValue::String("note")};
    // Function 2 sets the comments, function 0 tells whether there are some, and function 1
    // returns the text, so the order of these calls matters.
    EXPECT_EQ(item->Invoke(2, result, &comment), FPS_OK);
    EXPECT_EQ(item->Invoke(0, result), FPS_OK);
    EXPECT_TRUE(result.AsBool());
    EXPECT_EQ(item->Invoke(1, result), FPS_OK);
    EXPECT_EQ(std::string(result.AsString()), "note");
    // A number that belongs to no function must give an error code.
    EXPECT_NE(item->Invoke(9, result), FPS_OK);
}

TEST(ItemState, ParameterMapList) {
    Owned own;
    auto* sub = own(new TestSubOp(1));
    IPDViewItem* item = StateItemOf(sub);
    IParamMap2 first(0, sub->m_pblock, nullptr, nullptr);
    IParamMap2 second(1, sub->m_pblock, nullptr, nullptr);
    item->AddPDViewParamMap(&first);
    // Adding the same map again must not make a second entry, so three calls leave two maps.
    item->AddPDViewParamMap(&first);
    item->AddPDViewParamMap(&second);
    EXPECT_EQ(item->NumPDViewParamMaps(), 2);
    EXPECT_EQ(item->GetPDViewParamMap(1), &second);
    EXPECT_EQ(item->GetPDViewParamMap(2), nullptr);
    // Removal closes the gap: second moves from index 1 to index 0.
    item->RemovePDViewParamMap(&first);
    EXPECT_EQ(item->NumPDViewParamMaps(), 1);
    EXPECT_EQ(item->GetPDViewParamMap(0), &second);
    // The list holds plain pointers, and both maps are destroyed before the item because they are
    // declared after its owner. Taking out the last one leaves no pointer to a destroyed map.
    item->RemovePDViewParamMap(&second);
}
