// The comments windows of items and groups on the headless backend: opening
// with the stored comment, one window per owner brought forward, OK and the
// close box storing the edited text (however long), Cancel keeping the old
// one, the host's shortcuts off while the edit has the focus, and the window
// closing with its owner. A screenshot goes to the build folder
// (core-comments.png).
#include <functional>
#include <memory>
#include <string>

#include "../CoreTestSupport.h"
#include "core/CVNCoreResources.h"
#include "core/IPDViewGroup.h"
#include "host/scene/Interface.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "tests/support/TestFolder.h"

namespace {

// A group reduced to what the comments window needs: a name and comments from ReferenceTarget, the
// group interface, and itself as the owning node. The layout and membership calls return fixed
// answers and store nothing, so no test here may depend on them.
class TestGroup : public ReferenceTarget, public IPDViewGroup {
public:
    using ReferenceTarget::GetInterface;
    // The cast picks the IPDViewGroup part of the object, whose address can differ from that of
    // the whole. Other ids go on to the base class.
    BaseInterface* GetInterface(Interface_ID id) override {
        if (id == PDVIEWGROUP_INTERFACE) return static_cast<IPDViewGroup*>(this);
        return ReferenceTarget::GetInterface(id);
    }
    Class_ID ClassID() override { return Class_ID(0x64995986, 0x661d41f2); }
    SClass_ID SuperClassID() override { return 0x200; }
    void GetLocation(int& x, int& y) override { x = y = 0; }
    void SetLocation(int, int) override {}
    int GetZOrder() override { return 0; }
    void SetZOrder(int) override {}
    int GetWidth() override { return 100; }
    void SetWidth(int) override {}
    int GetHeight() override { return 100; }
    void SetHeight(int) override {}
    void SetSize(int, int) override {}
    bool GetSelected() override { return false; }
    void SetSelected(bool, bool) override {}
    bool IsClosed() override { return false; }
    void Open() override {}
    void Close() override {}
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
    int NumItems() override { return 0; }
    ReferenceTarget* GetItem(int) override { return nullptr; }
    bool Contains(ReferenceTarget*, bool) override { return false; }
    bool AddItem(ReferenceTarget*) override { return false; }
    bool RemoveItem(ReferenceTarget*) override { return false; }
    float GetTransparency() override { return 1.0f; }
    void SetTransparency(float) override {}
    bool IsBookmark() override { return false; }
    void SetBookmark(bool) override {}
    // Lets code that holds only the IPDViewGroup pointer get back to the object that carries the
    // name and the comments.
    ReferenceTarget* GetSelfNode() override { return this; }
};

// An item or a group behind the same few calls.
struct Owner {
    const char* kind;
    const char* windowClass;
    std::function<void(const char*)> setName;
    std::function<void(const char*)> setComments;
    std::function<std::string()> comments;
    std::function<void(long, long)> edit;
    std::function<HWND()> window;
    std::function<void()> destroy;
};

// The functions copy the raw pointer, so they stay usable after this function returns, but only
// until `destroy` has been called. KeepAlive() holds the item for that whole time, since no other
// object refers to it.
Owner ItemOwner() {
    auto* item = new TestSubOp(0);
    item->KeepAlive();
    return {"item",
            "Corvane Sub-Operator Comments Dialog",
            [=](const char* s) { item->SetName(s); },
            [=](const char* s) { item->SetComments(s); },
            [=] { return item->GetComments().str(); },
            [=](long x, long y) { item->EditComments(ui::HostMainWindow(), x, y); },
            [=] { return item->GetCommentsWindow(); },
            [=] {
                // The references in both directions go first and the keep-alive last, because the
                // two calls before it still work on the item.
                HoldSuspendGuard guard;
                item->DeleteAllRefsFromMe();
                item->DeleteAllRefsToMe();
                item->ReleaseKeepAlive();
            }};
}

Owner GroupOwner() {
    auto* group = new TestGroup;
    return {"group",
            "Corvane Group Comments Dialog",
            [=](const char* s) { group->SetName(s); },
            [=](const char* s) { group->SetComments(s); },
            [=] { return group->GetComments().str(); },
            [=](long x, long y) { group->EditComments(ui::HostMainWindow(), x, y); },
            [=] { return group->GetCommentsWindow(); },
            [=] { delete group; }};
}

// GetTopWindow() returns the first child in z-order, which here is the panel holding the edit and
// the buttons. Controls have to be looked up in the panel, as GetDlgItem() searches direct
// children only.
HWND Panel(HWND frame) { return GetTopWindow(frame); }
HWND Edit(HWND frame) { return GetDlgItem(Panel(frame), kIdcCommentsEdit); }

class CommentsWindow : public ::testing::Test {
protected:
    void TearDown() override { ui::ResetForTests(); }
    // Runs a check against an item and a group.
    void ForEachOwner(const std::function<void(Owner&)>& check) {
        Owner item = ItemOwner();
        {
            SCOPED_TRACE("item");
            check(item);
        }
        // A check that destroys its owner sets `deleted`, so that it is not destroyed twice. The
        // flag is cleared before the group's turn. A failed ASSERT inside a check returns from
        // that check alone, so this cleanup still runs.
        if (!deleted) item.destroy();
        deleted = false;
        Owner group = GroupOwner();
        SCOPED_TRACE("group");
        check(group);
        if (!deleted) group.destroy();
        deleted = false;
    }
    bool deleted = false;
};

int TopLevelCount() { return ui::TopLevelWindows(nullptr, 0); }

TEST_F(CommentsWindow, OpensWithTheCommentOnceAndOkStoresTheEditedText) {
    ForEachOwner([&](Owner& o) {
        o.setName("Velocity");
        o.setComments("first note");
        o.edit(300, 200);
        HWND frame = o.window();
        ASSERT_NE(frame, nullptr);
        char cls[64];
        GetClassName(frame, cls, sizeof cls);
        EXPECT_STREQ(cls, o.windowClass);
        EXPECT_EQ(GetWindowTextString(frame), "Velocity");
        EXPECT_EQ(GetWindowTextString(Edit(frame)), "first note");
        EXPECT_EQ(GetFocus(), Edit(frame));
        EXPECT_FALSE(GetCOREInterface()->GetAcceleratorsEnabled());
        RECT wr;
        GetWindowRect(frame, &wr);
        EXPECT_EQ(wr.left, 300);
        EXPECT_EQ(wr.top, 200);

        // A second request brings the same window forward, restored.
        int windows = TopLevelCount();
        // Minimising first gives the second request something to restore. The count of top-level
        // windows was taken before it, so a second window opened by mistake would show up.
        ShowWindow(frame, SW_MINIMIZE);
        o.edit(10, 10);
        EXPECT_EQ(o.window(), frame);
        EXPECT_EQ(TopLevelCount(), windows);
        EXPECT_FALSE(IsIconic(frame));

        SetFocus(Edit(frame));
        // The range from 0 to -1 selects the whole text, so the typed word replaces "first note"
        // instead of being added to it.
        SendMessage(Edit(frame), EM_SETSEL, 0, -1);
        ui::TypeText("second");
        // The check runs once per kind of owner, and the picture is written in the item's turn
        // only.
        if (std::string(o.kind) == "item") {
            EXPECT_TRUE(ui::WriteWindowPng(frame, TestFolder::InProcess("core-comments.png")));
        }
        HWND ok = GetDlgItem(Panel(frame), IDOK);
        RECT r;
        // A client rectangle starts at 0,0, so half of its right and bottom values is the middle
        // of the button.
        GetClientRect(ok, &r);
        ui::Click(ok, POINT{r.right / 2, r.bottom / 2});
        EXPECT_FALSE(IsWindow(frame));
        EXPECT_EQ(o.window(), nullptr);
        EXPECT_EQ(o.comments(), "second");
        // The shortcuts were off while the edit had the focus, and closing the window must turn
        // them on again, or the host would stay without them.
        EXPECT_TRUE(GetCOREInterface()->GetAcceleratorsEnabled());
    });
}

TEST_F(CommentsWindow, CancelKeepsTheCommentAndTheCloseBoxStoresItWhole) {
    ForEachOwner([&](Owner& o) {
        o.setComments("keep");
        o.edit(0, 0);
        HWND frame = o.window();
        // The edit now differs from the stored comment, so finding "keep" after Cancel proves that
        // the text was not written back.
        SetWindowText(Edit(frame), "dropped");
        HWND cancel = GetDlgItem(Panel(frame), IDCANCEL);
        ui::Click(cancel, POINT{3, 3});
        EXPECT_FALSE(IsWindow(frame));
        EXPECT_EQ(o.comments(), "keep");

        // A long comment goes through the close box without being cut.
        std::string longText;
        // Adds whole lines until the text has at least 10000 characters. The lines end in CR LF,
        // the line break of a multi-line edit, and the comparison below expects each of them back
        // unchanged.
        for (int i = 0; longText.size() < 10000; ++i) longText += "line " + std::to_string(i) + "\r\n";
        o.edit(0, 0);
        frame = o.window();
        SetWindowText(Edit(frame), longText.c_str());
        // Sends the system command that the close box produces. The handler has to mask the low
        // four bits before comparing with SC_CLOSE, and this path stores the text as OK does.
        SendMessage(frame, WM_SYSCOMMAND, SC_CLOSE | 0x3, 0);  // the low bits do not matter
        EXPECT_FALSE(IsWindow(frame));
        EXPECT_EQ(o.window(), nullptr);
        EXPECT_EQ(o.comments(), longText);
        EXPECT_EQ(o.comments().size(), longText.size());
    });
}

TEST_F(CommentsWindow, AnOpenWindowClosesWithItsOwner) {
    ForEachOwner([&](Owner& o) {
        o.setComments("before");
        o.edit(0, 0);
        // The handle is fetched while the owner is alive. After destroy(), `o.window()` would call
        // into a freed object, so the checks below use this copy.
        HWND frame = o.window();
        ASSERT_TRUE(IsWindow(frame));
        SetWindowText(Edit(frame), "never stored");
        o.destroy();
        // Tells ForEachOwner() that the owner is already gone.
        deleted = true;
        EXPECT_FALSE(IsWindow(frame));
        EXPECT_TRUE(GetCOREInterface()->GetAcceleratorsEnabled());
        // Nothing of the window is left to call into the freed owner.
        ui::PumpMessages();
    });
}

}  // namespace
