// Item operations across the graph: activation, moves, block heads, input
// checks, copying onto a clone, handles; and the group mixin's names,
// comments and moves.
#include "../CoreTestSupport.h"
#include "core/IPDViewGroup.h"

namespace {
// The cast is unchecked, so it holds only for targets that answer PDVIEWITEM_INTERFACE with an
// IPDViewItem.
IPDViewItem* ItemOf(ReferenceTarget* t) { return static_cast<IPDViewItem*>(t->GetInterface(PDVIEWITEM_INTERFACE)); }

// A sub-operator that records the Activate calls reaching it through messages
// and sockets (sender and query), in order, into a shared log.
struct ActivationLog {
    std::vector<std::pair<ReferenceTarget*, bool>> calls;
};
}  // namespace

// Puts the item in the middle of a small graph, with a filter and two inputs upstream and one user
// downstream, so a single switch has to travel both ways. The checks look at the final states and
// at message counts on the item; they do not look at the order in which the neighbours were
// reached.
TEST(Activation, SpreadsUpstreamFilterFirstThenInputsAndDownstreamByMessage) {
    Owned own;
    auto* item = own(new TestSubOp(2));
    auto* filter = own(new TestSubOp(0));
    auto* in0 = own(new TestSubOp(0));
    auto* in1 = own(new TestSubOp(0));
    auto* user = own(new TestSubOp(1));
    item->SetFilterNode(filter);
    item->SetInputNode(0, in0);
    item->SetInputNode(1, in1);
    user->SetInputNode(0, item);
    MessageListener listener(item);

    // A null sender marks a switch made by the user rather than by a neighbour. With no other
    // active user in the graph, nothing holds the upstream nodes active, so all five end up
    // inactive.
    ItemOf(item)->Activate(false, nullptr, true);
    for (TestSubOp* t : {item, filter, in0, in1, user}) EXPECT_FALSE(ItemOf(t)->IsActive());
    // Only the item switched by the user reports the change.
    EXPECT_EQ(listener.Count(kMsgItemActivityChanged), 1);
    // One change and one deactivation message must be enough, however many neighbours are
    // switched.
    EXPECT_EQ(listener.Count(kMsgItemChanged), 1);
    EXPECT_EQ(listener.Count(kMsgDeactivate), 1);

    // The log is emptied first so that the next check sees only what the repeated call sends.
    // Setting the state the item already has must end before any message goes out.
    listener.heard.clear();
    ItemOf(item)->Activate(false, nullptr, true);  // already inactive
    EXPECT_TRUE(listener.OwnMessages().empty());
}

// The listener plays the active user: with answerAnyActive set it says yes when the item asks
// around. The item has no real connections here, so the refusal can come only from that answer.
TEST(Activation, AQueriedDeactivationIsRefusedWhileAnActiveUserNeedsTheItem) {
    Owned own;
    auto* item = own(new TestSubOp(0));
    auto* other = own(new TestSubOp(0));
    MessageListener listener(item);
    listener.answerAnyActive = true;
    // A sender that is not null together with a true last argument is the combination that makes
    // the item ask before it gives way.
    ItemOf(item)->Activate(false, other, true);
    EXPECT_TRUE(ItemOf(item)->IsActive());
    EXPECT_EQ(listener.Count(kMsgDeactivate), 0);
    // A refusal must leave no trace: nothing is passed on to others, and no activity chunk is
    // written. Without that chunk the item reads as active, which is its default.
    EXPECT_EQ(item->GetAppDataChunk(item->ClassID(), item->SuperClassID(), PDViewItemChunk::kActive), nullptr);
    // Without a sender, or without the query, nobody is asked.
    listener.heard.clear();
    // The listener would still answer yes, but with the query off the item does not ask and so
    // goes inactive. The sender is kept the same, so the last argument alone makes the difference.
    ItemOf(item)->Activate(false, other, false);
    EXPECT_FALSE(ItemOf(item)->IsActive());
    EXPECT_EQ(listener.Count(kMsgQueryAnyActive), 0);
    // Switched by a neighbour: no user-level messages.
    EXPECT_EQ(listener.Count(kMsgItemActivityChanged), 0);
}

// Two users share one source. Switching userA off spreads upstream to the source, which must stay
// on because userB is active, and userB itself must not be switched off by way of the source.
TEST(Activation, AnActiveUserKeepsItsUpstreamActive) {
    Owned own;
    auto* shared = own(new TestSubOp(0));
    auto* userA = own(new TestSubOp(1));
    auto* userB = own(new TestSubOp(1));
    userA->SetInputNode(0, shared);
    userB->SetInputNode(0, shared);
    ItemOf(userA)->Activate(false, nullptr, true);
    EXPECT_FALSE(ItemOf(userA)->IsActive());
    EXPECT_TRUE(ItemOf(shared)->IsActive());  // userB still uses it
    EXPECT_TRUE(ItemOf(userB)->IsActive());
}

// An output sends its own message on top of the ordinary activity message, once per change, even
// though the switch also spreads to its source.
TEST(Activation, OutputsReportTheirChangeOnce) {
    Owned own;
    auto* output = own(new TestOutputSubOp(1));
    auto* source = own(new TestSubOp(0));
    output->SetInputNode(0, source);
    MessageListener listener(output);
    ItemOf(output)->Activate(false, nullptr, true);
    EXPECT_EQ(listener.Count(kMsgOutputChanged), 1);
    EXPECT_EQ(listener.Count(kMsgItemActivityChanged), 1);
    listener.heard.clear();
    // The second argument governs the box message: with false it is left out, but the output still
    // reports that it changed, because its name may now read differently.
    ItemOf(output)->UseDynamicName(false, false);
    EXPECT_EQ(listener.Count(kMsgOutputChanged), 1);
    EXPECT_EQ(listener.Count(kMsgItemBoxChanged), 0);
}

TEST(Move, FollowsTheMoveFlag) {
    Owned own;
    IPDViewItem* item = ItemOf(own(new TestSubOp(0)));
    // With the flag unset the call is ignored, so x stays at 0. With the flag set the arguments
    // are added to the location, giving 0 + 5 = 5.
    item->Move(5, 0);
    int x, y;
    item->GetLocation(x, y);
    EXPECT_EQ(x, 0);
    item->m_moveFlag = true;
    item->Move(5, 0);
    item->GetLocation(x, y);
    EXPECT_EQ(x, 5);
    // The item does not clear its own flag, so a second call would move it again. Whoever starts a
    // move has to reset the flags, as the group's move does.
    EXPECT_TRUE(item->m_moveFlag);
}

// Builds the chain head, middle, top, each feeding the next, plus one item that nobody uses. A
// block exists only once a user in the chain is locked, so the same head gives null before the
// locking and itself after it.
TEST(BlockHead, IsTheUnlockedItemUsedByALockedOne) {
    Owned own;
    auto* head = own(new TestSubOp(0));
    auto* middle = own(new TestSubOp(1));
    auto* top = own(new TestSubOp(1));
    auto* loose = own(new TestSubOp(0));
    auto* op = own(new TestDataOperator);
    for (TestSubOp* t : {head, middle, top, loose}) op->Add(t);
    middle->SetInputNode(0, head);
    top->SetInputNode(0, middle);
    EXPECT_EQ(ItemOf(loose)->GetBlockHead(), nullptr);
    EXPECT_EQ(ItemOf(head)->GetBlockHead(), nullptr);  // its user is not locked
    // Locking both makes the search run through more than one step: from top it passes the locked
    // middle and stops at head, the first item that is not locked. Each member of the block must
    // give the same answer.
    ItemOf(middle)->SetLocked(true);
    ItemOf(top)->SetLocked(true);
    EXPECT_EQ(ItemOf(head)->GetBlockHead(), ItemOf(head));
    EXPECT_EQ(ItemOf(top)->GetBlockHead(), ItemOf(head));
    EXPECT_EQ(ItemOf(middle)->GetBlockHead(), ItemOf(head));
}

// Of the three sockets, only the first gets a type it accepts. Having two wrong ones shows that
// each is handled, while the unlocking happens just once.
TEST(InputIntegrity, WrongSocketsUnlockOnceAndDisconnectOnRequest) {
    Owned own;
    auto* item = own(new TestSubOp(3));
    // Undef as an input type means the socket accepts no source at all, so even a source
    // delivering Real is wrong here.
    item->inputTypes[2] = CVNRawDataType::Undef;
    auto* realSource = own(new TestSubOp(0));
    auto* intSource = own(new TestSubOp(0));
    intSource->outputType = CVNRawDataType::Int;
    item->SetInputNode(0, realSource);
    item->SetInputNode(1, intSource);   // accepts Real: wrong
    item->SetInputNode(2, realSource);  // accepts nothing: wrong
    // The item is locked before the listener is attached, because locking sends kMsgItemChanged
    // too and would spoil the count of one below.
    ItemOf(item)->SetLocked(true);
    MessageListener listener(item);

    // With false the check only reports and unlocks; the wrong source stays connected. The second
    // wrong socket finds the item already unlocked, so no second message follows.
    EXPECT_FALSE(ItemOf(item)->VerifyInputIntegrity(false));
    EXPECT_FALSE(ItemOf(item)->GetLocked());
    EXPECT_EQ(item->GetInputNode(1), intSource);
    EXPECT_EQ(listener.Count(kMsgItemChanged), 1);  // one unlock

    // The result tells what was found, not what is left: the call returns false although it has
    // just removed both wrong sources. Only the next call, with nothing wrong any more, returns
    // true. The matching source in socket 0 must survive.
    EXPECT_FALSE(ItemOf(item)->VerifyInputIntegrity(true));
    EXPECT_EQ(item->GetInputNode(0), realSource);
    EXPECT_EQ(item->GetInputNode(1), nullptr);
    EXPECT_EQ(item->GetInputNode(2), nullptr);
    EXPECT_TRUE(ItemOf(item)->VerifyInputIntegrity(true));

    // A filter must deliver Booleans.
    item->SetFilterNode(intSource);
    // The filter is checked apart from the numbered sockets. The source delivers Int, so it is
    // reported and, since disconnecting was requested, removed.
    EXPECT_FALSE(ItemOf(item)->VerifyInputIntegrity(true));
    EXPECT_EQ(item->GetFilterNode(), nullptr);
}

// The source is given values that differ from the defaults, such as a width of 150 instead of 120,
// so a property that was not copied shows up as its default in the clone.
TEST(CopyProperties, TheCloneTakesLayoutNamesAndActivityButNotSelection) {
    Owned own;
    auto* source = own(new TestSubOp(2));
    IPDViewItem* s = ItemOf(source);
    s->SetLocation(10, 20);
    s->SetWidth(150);
    s->SetComments("why");
    s->SetName("Name");
    s->SetBlockName("Block");
    s->SetInputLocation(1, 3, 4, 5);
    // Selection and the bookmark belong to the one item and must not travel, while group
    // membership, set just below, must.
    s->SetSelected(true);
    s->SetBookmark(true);
    s->SetInGroup(true);
    s->UseDynamicName(false, false);
    s->Activate(false, nullptr, true);
    // The source gets a handle of its own so that the test can tell a copied handle from a new
    // one.
    s->GenerateHandle();

    auto* clone = own(new TestSubOp(2));
    IPDViewItem* c = ItemOf(clone);
    c->CopyPDViewProperties(source);
    int x, y, z;
    c->GetLocation(x, y);
    EXPECT_EQ((std::vector<int>{x, y}), (std::vector<int>{10, 20}));
    EXPECT_EQ(c->GetWidth(), 150);
    EXPECT_EQ(std::string(c->GetComments().data()), "why");
    EXPECT_EQ(std::string(c->GetName().data()), "Name");
    EXPECT_EQ(std::string(c->GetBlockName().data()), "Block");
    c->GetInputLocation(1, x, y, z);
    EXPECT_EQ((std::vector<int>{x, y, z}), (std::vector<int>{3, 4, 5}));
    EXPECT_TRUE(c->GetInGroup());
    EXPECT_FALSE(c->IsUsingDynamicName());
    EXPECT_FALSE(c->IsActive());
    EXPECT_FALSE(c->GetSelected());
    EXPECT_FALSE(c->IsBookmark());
    // The clone never asked for a handle itself, so copying has to produce one. It must not be
    // zero, which means no handle, nor equal to the source's.
    EXPECT_NE(c->GetHandle(), 0u);
    EXPECT_NE(c->GetHandle(), s->GetHandle());
    // A null source has to be accepted. Nothing is checked afterwards; the call just has to
    // return.
    c->CopyPDViewProperties(nullptr);
}

// The eight handles are drawn in quick succession, so a value taken from a clock in seconds alone
// would repeat.
TEST(Handles, DrawnInOneSecondStillDiffer) {
    Owned own;
    std::vector<unsigned long> handles;
    for (int i = 0; i < 8; ++i) {
        IPDViewItem* item = ItemOf(own(new TestSubOp(0)));
        item->GenerateHandle();
        // Bit 31 must stay clear in each handle.
        EXPECT_EQ(item->GetHandle() & 0x80000000ul, 0ul);
        handles.push_back(item->GetHandle());
    }
    // std::unique only drops equal neighbours, so the handles are sorted first. If it returns the
    // end of the range, there were no duplicates.
    std::sort(handles.begin(), handles.end());
    EXPECT_EQ(std::unique(handles.begin(), handles.end()), handles.end());
}

// ---- groups ----

namespace {
// A group kept in plain fields. It stores only what the tests look at, namely location, selection,
// closed state, transparency and members, and answers the rest with fixed values. Names, comments
// and moves are not overridden, so those calls run the mixin's own code.
class TestGroup : public ReferenceTarget, public IPDViewGroup {
public:
    using ReferenceTarget::GetInterface;
    // The cast picks the IPDViewGroup base, whose address within the object may differ from that
    // of the ReferenceTarget base. Other ids go on to the base class.
    BaseInterface* GetInterface(Interface_ID id) override {
        if (id == PDVIEWGROUP_INTERFACE) return static_cast<IPDViewGroup*>(this);
        return ReferenceTarget::GetInterface(id);
    }
    Class_ID ClassID() override { return Class_ID(0x64995986, 0x661d41f2); }
    SClass_ID SuperClassID() override { return 0x200; }
    void GetLocation(int& ox, int& oy) override { ox = x, oy = y; }
    void SetLocation(int nx, int ny) override { x = nx, y = ny; }
    int GetZOrder() override { return 0; }
    void SetZOrder(int) override {}
    int GetWidth() override { return 100; }
    void SetWidth(int) override {}
    int GetHeight() override { return 100; }
    void SetHeight(int) override {}
    void SetSize(int, int) override {}
    bool GetSelected() override { return selected; }
    void SetSelected(bool s, bool) override { selected = s; }
    bool IsClosed() override { return closed; }
    void Open() override { closed = false; }
    void Close() override { closed = true; }
    void SetItems(Tab<ReferenceTarget*>&) override {}
    bool GetInGroup() override { return false; }
    void SetInGroup(bool) override {}
    bool IsFlipped() override { return false; }
    bool Flip() override { return false; }
    void Flip(bool) override {}
    bool GetTighten() override { return false; }
    void SetTighten(bool) override {}
    int GetColor() override { return 0; }
    void SetColor(int) override {}
    int NumItems() override { return int(members.size()); }
    // An index outside the list gives null instead of reading past the vector.
    ReferenceTarget* GetItem(int i) override { return i >= 0 && i < NumItems() ? members[std::size_t(i)] : nullptr; }
    bool Contains(ReferenceTarget*, bool) override { return false; }
    // Appends without looking for duplicates and does not take ownership; the pointers must stay
    // valid as long as the group is used.
    bool AddItem(ReferenceTarget* item) override {
        members.push_back(item);
        return true;
    }
    bool RemoveItem(ReferenceTarget*) override { return false; }
    float GetTransparency() override { return transparency; }
    void SetTransparency(float t) override { transparency = t; }
    bool IsBookmark() override { return false; }
    void SetBookmark(bool) override {}
    // Gives code that holds only the IPDViewGroup side a way back to the ReferenceTarget, where
    // AppData and messages live.
    ReferenceTarget* GetSelfNode() override { return this; }

    int x = 0, y = 0;
    bool selected = false, closed = false;
    float transparency = 1.0f;
    std::vector<ReferenceTarget*> members;
};
}  // namespace

// Names and comments follow different rules: setting a name notifies even when the text is the
// same, while comments notify only when they appear or vanish.
TEST(Group, NameAndCommentChunks) {
    Owned own;
    auto* group = own(new TestGroup);
    MessageListener listener(group);
    EXPECT_EQ(std::string(group->GetName().data()), "");
    EXPECT_FALSE(group->HasComments());
    group->SetName("G");
    group->SetName("G");
    EXPECT_EQ(listener.Count(kMsgItemChanged), 2);
    // An empty text removes the chunk rather than storing a lone terminator.
    group->SetName("");
    EXPECT_EQ(group->GetAppDataChunk(group->ClassID(), 0x200, PDViewGroupChunk::kName), nullptr);
    listener.heard.clear();
    // The first text makes comments appear and sends a message; replacing abc by abd changes only
    // the text and sends none, so the count stays at 1 until the comments are cleared.
    group->SetComments("abc");
    group->SetComments("abd");
    EXPECT_EQ(listener.Count(kMsgItemChanged), 1);
    group->SetComments("");
    EXPECT_EQ(listener.Count(kMsgItemChanged), 2);
    EXPECT_EQ(group->GetAppDataChunk(group->ClassID(), 0x200, PDViewGroupChunk::kComments), nullptr);
    // A group's name lies under the item's activity sub-id, kept apart by the class id.
    group->SetName("Again");
    AppDataChunk* chunk = group->GetAppDataChunk(group->ClassID(), 0x200, PDViewGroupChunk::kName);
    ASSERT_NE(chunk, nullptr);
    // Five letters and the terminating zero make 6 bytes.
    EXPECT_EQ(chunk->length, 6u);
}

TEST(Group, TransparencyThreshold) {
    TestGroup group;
    // The limit lies at kTransparency itself, which still counts as transparent, and below 0.999.
    // The explicit std::pair fixes the element type for the two entries in bare braces.
    for (auto [value, transparent] : {std::pair{IPDViewGroup::kTransparency, true}, {0.999f, false}, {1.0f, false}}) {
        group.SetTransparency(value);
        EXPECT_EQ(group.IsTransparent(), transparent) << value;
    }
}

// The outer group holds an item and an inner group, which holds a second item, so a move has to go
// down two levels to reach b.
TEST(Group, MovesCarryMembersAtEveryDepth) {
    Owned own;
    auto* outer = own(new TestGroup);
    auto* inner = own(new TestGroup);
    auto* a = own(new TestSubOp(0));
    auto* b = own(new TestSubOp(0));
    outer->AddItem(a);
    outer->AddItem(inner);
    inner->AddItem(b);
    // The inner group is closed to show that this does not stop a move coming from the outer
    // group.
    inner->closed = true;
    for (TestSubOp* t : {a, b}) ItemOf(t)->m_moveFlag = true;

    // The flags are set beforehand so that clearing can be seen, also on b, which outer reaches
    // only through the inner group.
    outer->Move(0, 0);  // clears flags, moves nothing
    EXPECT_FALSE(ItemOf(a)->m_moveFlag);
    EXPECT_FALSE(ItemOf(b)->m_moveFlag);
    int x, y;
    ItemOf(b)->GetLocation(x, y);
    EXPECT_EQ(x, 0);

    outer->selected = true;
    // Only outer is selected, yet everything beneath it moves along. Item b must end at (3, 4),
    // not at (6, 8), although it lies within both groups.
    outer->MoveSelected(3, 4);
    ItemOf(b)->GetLocation(x, y);
    EXPECT_EQ((std::vector<int>{x, y}), (std::vector<int>{3, 4}));
    EXPECT_EQ(inner->x, 3);
    EXPECT_EQ(outer->y, 4);

    // A closed, unselected group moves nothing, even selected members.
    outer->selected = false;
    outer->closed = true;
    ItemOf(a)->m_moveFlag = true;
    outer->MoveSelected(10, 0);
    ItemOf(a)->GetLocation(x, y);
    // The 3 is left over from the earlier move; 13 would mean that the flag had been followed. The
    // flag is cleared even though nothing moved.
    EXPECT_EQ(x, 3);
    EXPECT_FALSE(ItemOf(a)->m_moveFlag);
}
