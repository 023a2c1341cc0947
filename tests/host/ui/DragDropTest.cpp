// Drag and drop between two windows: the enter/over/leave/drop order each
// target sees, acceptance decided by the data (only a known pointer is taken),
// cancel, the registered clipboard format and the 8-byte global block.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/ui/DragDrop.h"
#include "host/ui/Window.h"

namespace {

// Both targets append to this one list, so it keeps the order of events across windows. A test
// that runs a second drag has to clear it in between, since SetUp clears it just once per test.
std::vector<std::string> gDragEvents;

// Accepts a drag only when its block holds the one pointer it knows.
struct Target : ui::DropTarget {
    std::string name;
    UINT format;
    const void* accepted;
    // Stays null until Drop runs, so a null after a drag shows that no drop was delivered.
    const void* dropped = nullptr;
    Target(std::string n, UINT f, const void* a) : name(std::move(n)), format(f), accepted(a) {}
    // Shared by DragEnter and DragOver, so the answer is worked out from the data again on each of
    // them. The size test comes before the read because sizeof p bytes, 8 in a 64-bit build, are
    // copied out of the block.
    DROPEFFECT Decide(const ui::DragData& data)
    {
        if (!data.HasFormat(CLIPFORMAT(format)) || GlobalSize(data.GetGlobal(CLIPFORMAT(format))) != 8)
            return DROPEFFECT_NONE;
        const void* p = nullptr;
        std::memcpy(&p, GlobalLock(data.GetGlobal(CLIPFORMAT(format))), sizeof p);
        GlobalUnlock(data.GetGlobal(CLIPFORMAT(format)));
        return p == accepted ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    DROPEFFECT DragEnter(HWND, const ui::DragData& d, DWORD, POINT) override
    {
        gDragEvents.push_back(name + " enter");
        return Decide(d);
    }
    DROPEFFECT DragOver(HWND, const ui::DragData& d, DWORD, POINT) override
    {
        gDragEvents.push_back(name + " over");
        return Decide(d);
    }
    void DragLeave(HWND) override { gDragEvents.push_back(name + " leave"); }
    // Reads the block without Decide's checks, so it relies on being called after an accepted
    // enter or over.
    bool Drop(HWND, const ui::DragData& d, DROPEFFECT, POINT) override
    {
        gDragEvents.push_back(name + " drop");
        std::memcpy(&dropped, GlobalLock(d.GetGlobal(CLIPFORMAT(format))), sizeof dropped);
        GlobalUnlock(d.GetGlobal(CLIPFORMAT(format)));
        return true;
    }
};

class DragDrop : public ::testing::Test {
protected:
    void SetUp() override
    {
        gDragEvents.clear();
        format = RegisterClipboardFormat("CVNSubOperatorToDropClipboardFormat");
        // A covers x 0 to 99 and B covers x 200 to 299, which leaves a gap for a point that
        // belongs to neither. The child sits inside B at screen x 210 to 239, y 10 to 39.
        a = CreateWindowEx(0, "ZavaHostMain", "A", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                           nullptr);
        b = CreateWindowEx(0, "ZavaHostMain", "B", WS_POPUP | WS_VISIBLE, 200, 0, 100, 100, nullptr, nullptr, nullptr,
                           nullptr);
        child = CreateWindowEx(0, "ZavaHostMain", "", WS_CHILD | WS_VISIBLE, 10, 10, 30, 30, b, nullptr, nullptr,
                               nullptr);
    }
    void TearDown() override { ui::ResetForTests(); }
    // The block carries the address itself, not the object behind it. The caller owns the returned
    // object; the tests hold it in a unique_ptr.
    ui::DragData* MakeData(const void* pointer)
    {
        auto* d = new ui::DragData;
        HGLOBAL block = GlobalAlloc(GHND, 8);
        std::memcpy(GlobalLock(block), &pointer, sizeof pointer);
        GlobalUnlock(block);
        d->SetGlobal(CLIPFORMAT(format), block);
        return d;
    }
    UINT format = 0;
    HWND a = nullptr, b = nullptr, child = nullptr;
    // Only the addresses of these two matter: they are two distinct pointers, one the targets
    // accept and one they do not.
    int knownClass = 0, otherClass = 0;
};

TEST_F(DragDrop, ClipboardFormatsAndGlobalBlocks)
{
    EXPECT_GE(format, 0xC000u);
    // The same name gives the same number again, which is how a source and a target can agree on a
    // format by name alone.
    EXPECT_EQ(RegisterClipboardFormat("CVNSubOperatorToDropClipboardFormat"), format);
    EXPECT_NE(RegisterClipboardFormat("Other"), format);
    EXPECT_EQ(RegisterClipboardFormat(""), 0u);
    HGLOBAL g = GlobalAlloc(GHND, 8);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(GlobalSize(g), 8u);
    const unsigned char* p = static_cast<const unsigned char*>(GlobalLock(g));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(p[i], 0); // zero-initialised
    GlobalUnlock(g);
    EXPECT_EQ(GlobalFree(g), nullptr);
    EXPECT_EQ(GlobalLock(g), nullptr); // freed blocks are gone
}

TEST_F(DragDrop, TargetsSeeEnterOverLeaveAndDropInOrder)
{
    // Both targets accept the same pointer, so the pointer's position alone decides who gets which
    // event.
    Target ta("A", format, &knownClass), tb("B", format, &knownClass);
    ASSERT_TRUE(RegisterDragDrop(a, &ta));
    ASSERT_TRUE(RegisterDragDrop(b, &tb));
    EXPECT_FALSE(RegisterDragDrop(b, &ta)); // one target per window
    std::unique_ptr<ui::DragData> data(MakeData(&knownClass));
    // The responder plays the user's mouse while DoDragDrop runs. The first move into a window
    // gives an enter, and a further move inside it gives an over.
    ui::SetDragResponder([](ui::DragSession& s) {
        EXPECT_EQ(s.allowed(), DROPEFFECT_COPY | DROPEFFECT_MOVE);
        s.MoveTo(POINT{50, 50});
        s.MoveTo(POINT{60, 50});
        s.MoveTo(POINT{150, 50}); // between the windows
        s.MoveTo(POINT{220, 20}); // over B's child: B's target takes it
        s.MoveTo(POINT{250, 80});
        s.Drop();
    });
    // Moving is allowed as well, but the result is the effect the target chose.
    EXPECT_EQ(DoDragDrop(*data, DROPEFFECT_COPY | DROPEFFECT_MOVE), DROPEFFECT_COPY);
    // Five moves and a drop make seven events, because Drop sends one more over before the drop
    // itself. That is the second "B over".
    std::vector<std::string> expected{"A enter", "A over", "A leave", "B enter", "B over", "B over", "B drop"};
    EXPECT_EQ(gDragEvents, expected);
    EXPECT_EQ(tb.dropped, &knownClass);
}

TEST_F(DragDrop, UnknownDataIsRefusedWithLeaveAndEscapeCancels)
{
    // The target knows one pointer and the data carries the other, so Decide answers
    // DROPEFFECT_NONE although format and size fit.
    Target tb("B", format, &knownClass);
    ASSERT_TRUE(RegisterDragDrop(b, &tb));
    std::unique_ptr<ui::DragData> data(MakeData(&otherClass));
    ui::SetDragResponder([](ui::DragSession& s) {
        s.MoveTo(POINT{250, 50});
        s.Drop();
    });
    EXPECT_EQ(DoDragDrop(*data, DROPEFFECT_COPY), DROPEFFECT_NONE);
    // The button release still asks once more with an over. The refusal then turns the drop into a
    // leave, so the target can undo what it did on enter.
    std::vector<std::string> refused{"B enter", "B over", "B leave"};
    EXPECT_EQ(gDragEvents, refused);
    EXPECT_EQ(tb.dropped, nullptr);

    gDragEvents.clear();
    std::unique_ptr<ui::DragData> good(MakeData(&knownClass));
    ui::SetDragResponder([](ui::DragSession& s) {
        s.MoveTo(POINT{250, 50});
        s.Cancel();
        s.Drop(); // ignored after a cancel
    });
    // The target answered copy on enter, so the empty result comes from the cancel and not from a
    // refusal.
    EXPECT_EQ(DoDragDrop(*good, DROPEFFECT_COPY), DROPEFFECT_NONE);
    std::vector<std::string> cancelled{"B enter", "B leave"};
    EXPECT_EQ(gDragEvents, cancelled);

    // A destroyed window's target is gone with it.
    DestroyWindow(b);
    // The target object is still alive and the data is still acceptable, so an empty log can only
    // come from the window being gone.
    gDragEvents.clear();
    ui::SetDragResponder([](ui::DragSession& s) {
        s.MoveTo(POINT{250, 50});
        s.Drop();
    });
    EXPECT_EQ(DoDragDrop(*good, DROPEFFECT_COPY), DROPEFFECT_NONE);
    EXPECT_TRUE(gDragEvents.empty());
}

} // namespace
