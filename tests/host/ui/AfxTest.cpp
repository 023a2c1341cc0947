// The framework classes over the window layer: run-time classes passed as
// values, message maps that route messages, command ranges, private messages
// and reflected notifications, Default() reaching the original procedure of a
// subclassed control, drawing through CDC and its objects, menus delivering
// commands to a CWnd, and drag and drop through the OLE classes with the
// begin-drag test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/ui/AfxOle.h"
#include "host/ui/Modal.h"

namespace {

// ---- run-time classes ----

class Item : public CObject {
    // Needs a default constructor, since the macro adds a factory that CreateObject calls, besides
    // the run-time class record.
    DECLARE_DYNCREATE(Item)
};
// The second argument links the record to its base; IsKindOf and IsDerivedFrom walk these links.
IMPLEMENT_DYNCREATE(Item, CObject)
class Block : public Item {
    DECLARE_DYNCREATE(Block)
};
IMPLEMENT_DYNCREATE(Block, Item)
class Wire : public CObject {
    // Gives type information without a factory, so CreateObject on Wire answers null.
    DECLARE_DYNAMIC(Wire)
};
IMPLEMENT_DYNAMIC(Wire, CObject)

// A visitor filter as the editor uses one: a run-time class passed by value.
int CountKindOf(const std::vector<CObject*>& objects, const CRuntimeClass* filter)
{
    int n = 0;
    for (CObject* o : objects)
        n += o->IsKindOf(filter) ? 1 : 0;
    return n;
}

TEST(Afx, RunTimeClassesChainToTheirBasesAndCreateObjects)
{
    Item item;
    Block block;
    Wire wire;
    std::vector<CObject*> all{&item, &block, &wire};
    // The Block counts as an Item too, which makes 2; the Wire joins them only under CObject,
    // which makes 3.
    EXPECT_EQ(CountKindOf(all, RUNTIME_CLASS(Item)), 2);
    EXPECT_EQ(CountKindOf(all, RUNTIME_CLASS(Block)), 1);
    EXPECT_EQ(CountKindOf(all, RUNTIME_CLASS(CObject)), 3);
    EXPECT_STREQ(wire.GetRuntimeClass()->m_lpszClassName, "Wire");
    EXPECT_TRUE(RUNTIME_CLASS(Block)->IsDerivedFrom(RUNTIME_CLASS(Item)));
    EXPECT_FALSE(RUNTIME_CLASS(Item)->IsDerivedFrom(RUNTIME_CLASS(Block)));
    // No link in the chain matches a null class, so the answer is false.
    EXPECT_FALSE(RUNTIME_CLASS(Item)->IsDerivedFrom(nullptr));
    CObject* made = RUNTIME_CLASS(Block)->CreateObject();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(Block)));
    delete made;
    EXPECT_EQ(RUNTIME_CLASS(Wire)->CreateObject(), nullptr);
    EXPECT_TRUE(CWnd().IsKindOf(RUNTIME_CLASS(CCmdTarget)));
}

// ---- windows and message maps ----

std::vector<std::string> gLog;

class DragList : public CListCtrl {
public:
    // Stays -1 until a drag begins, because 0 is a valid item index.
    int begun = -1;

protected:
    void OnBeginDrag(NMHDR* hdr, LRESULT* result)
    {
        // The NMHDR is the first member of NMLISTVIEW, so the header's address is also that of the
        // whole structure.
        begun = reinterpret_cast<NMLISTVIEW*>(hdr)->iItem;
        *result = 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(DragList, CListCtrl)
ON_NOTIFY_REFLECT(LVN_BEGINDRAG, OnBeginDrag)
END_MESSAGE_MAP()

// An edit that lets the control insert the character first.
class NameEdit : public CEdit {
public:
    std::string firstLine;

protected:
    void OnChar(UINT ch, UINT repeat, UINT flags)
    {
        // The base call inserts the character. Reading the line before it would lag one behind:
        // after typing "Ab", firstLine would hold "A".
        CEdit::OnChar(ch, repeat, flags);
        firstLine = GetLineString(0);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(NameEdit, CEdit)
ON_WM_CHAR()
END_MESSAGE_MAP()

class View : public CWnd {
public:
    bool created = false, destroyedAfter = false;
    CPoint lastDown;
    UINT lastKey = 0, lastSysKey = 0, lastCommand = 0;
    int changed = -1;
    DragList list;
    NameEdit edit;

protected:
    int OnCreate(LPCREATESTRUCT cs)
    {
        // A result of -1 from WM_CREATE makes the window's creation fail, so the children are made
        // only once the base has succeeded.
        if (CWnd::OnCreate(cs) == -1)
            return -1;
        created = true;
        // Id 7 is the one the ON_NOTIFY entries of the map below look for.
        list.Create(WS_VISIBLE | LVS_LIST | LVS_SINGLESEL, CRect(0, 0, 120, 60), this, 7);
        edit.Create(WS_VISIBLE | WS_BORDER | ES_MULTILINE | ES_AUTOHSCROLL, CRect(0, 70, 120, 90), this, 1);
        return 0;
    }
    void OnPaint()
    {
        // The constructor begins painting and the destructor ends it, which also marks the
        // window's invalid area as painted.
        CPaintDC dc(this);
        CBrush brush(RGB(10, 200, 30));
        CPen pen(PS_SOLID, 1, RGB(200, 0, 0));
        // The old objects are kept because brush and pen are destroyed before dc, and a GDI object
        // must not be deleted while it is selected.
        CBrush* oldBrush = dc.SelectObject(&brush);
        CPen* oldPen = dc.SelectObject(&pen);
        // Right and bottom are exclusive: the pen draws columns 130 and 149, and the brush fills
        // 131 to 148. The test samples x = 130 for the pen and x = 140 for the brush.
        dc.Rectangle(130, 10, 150, 30);
        dc.SelectObject(oldPen);
        dc.SelectObject(oldBrush);
    }
    void OnLButtonDown(UINT flags, CPoint p)
    {
        lastDown = p;
        gLog.push_back("down " + std::to_string(flags));
    }
    void OnKeyDown(UINT key, UINT, UINT) { lastKey = key; }
    void OnSysKeyDown(UINT key, UINT, UINT) { lastSysKey = key; }
    void OnNew(UINT id) { lastCommand = id; }
    void OnItemCommand(UINT id) { lastCommand = id; }
    LRESULT OnRebuild(WPARAM w, LPARAM) { return LRESULT(w) * 2; }
    void OnItemChanged(NMHDR* hdr, LRESULT*) { changed = reinterpret_cast<NMLISTVIEW*>(hdr)->iItem; }
    // Runs as the last step of the window's destruction. The view lives on the test's stack, so it
    // must not delete itself here.
    void PostNcDestroy() override { destroyedAfter = true; }
    DECLARE_MESSAGE_MAP()
};
// Both ends of a command range are included: 150 falls in the first range and reaches OnNew, 532
// in the second and reaches OnItemCommand.
BEGIN_MESSAGE_MAP(View, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_KEYDOWN()
ON_WM_SYSKEYDOWN()
ON_COMMAND_RANGE(100, 355, OnNew)
ON_COMMAND_RANGE(401, 536, OnItemCommand)
ON_MESSAGE(0x466, OnRebuild)
ON_NOTIFY(LVN_ITEMCHANGED, 7, OnItemChanged)
ON_NOTIFY(LVN_BEGINDRAG, 7, OnItemChanged)
END_MESSAGE_MAP()

// A derived view: its own map first, the base's entries still reached.
class SubView : public View {
public:
    int downs = 0;

protected:
    void OnLButtonDown(UINT flags, CPoint p)
    {
        ++downs;
        // The search of the maps stops at SubView's entry, so without this call View would neither
        // store the point nor log the press.
        View::OnLButtonDown(flags, p);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(SubView, View)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

class AfxWindows : public ::testing::Test {
protected:
    void SetUp() override { gLog.clear(); }
    // Runs after the test body has returned, so the windows and device contexts held as its locals
    // are already gone.
    void TearDown() override { ui::ResetForTests(); }
};

TEST_F(AfxWindows, MessageMapsRouteMessagesCommandsAndReflectedNotifications)
{
    SubView view;
    const char* cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW));
    ASSERT_NE(cls, nullptr);
    ASSERT_TRUE(view.CreateEx(0, cls, "View", WS_POPUP | WS_VISIBLE | WS_CAPTION, 100, 100, 220, 140, nullptr,
                              nullptr));
    EXPECT_TRUE(view.created) << "attached before WM_CREATE";
    EXPECT_EQ(CWnd::FromHandlePermanent(view.m_hWnd), &view);

    // The point lies below the list, which ends at y = 60, and the edit, which ends at y = 90, so
    // the view itself gets the click.
    ui::Click(view.m_hWnd, POINT{40, 100});
    EXPECT_EQ(view.downs, 1);
    EXPECT_EQ(view.lastDown, CPoint(40, 100));
    // The 1 is MK_LBUTTON, and the single entry shows that the press passed through View's handler
    // once.
    EXPECT_EQ(gLog, (std::vector<std::string>{"down 1"}));
    // Key messages go to the window with the focus, so the view has to take it from its children.
    view.SetFocus();
    ui::KeyDown(VK_SHIFT);
    ui::KeyUp(VK_SHIFT);
    // Alt arrives as WM_SYSKEYDOWN, not WM_KEYDOWN, so lastKey still holds VK_SHIFT afterwards.
    ui::KeyDown(VK_MENU);
    ui::KeyUp(VK_MENU);
    EXPECT_EQ(view.lastKey, UINT(VK_SHIFT));
    EXPECT_EQ(view.lastSysKey, UINT(VK_MENU));
    EXPECT_EQ(view.SendMessage(0x466, 21), 42);
    // The low word of wParam is the command id; the high word is 0, as for a menu choice.
    view.SendMessage(WM_COMMAND, 150);
    EXPECT_EQ(view.lastCommand, 150u);

    // A popup menu's choice arrives as a command of the range.
    ui::SetMenuResponder([](const ui::PopupMenuRequest& r) {
        // The responder stands in for the user: it sees the items in the order they were appended,
        // and the id it returns is the choice.
        EXPECT_EQ(r.items.size(), 2u);
        EXPECT_TRUE(r.items[1].grayed);
        return UINT(532);
    });
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, 532, "Paste");
    menu.AppendMenu(MF_STRING, 533, "Paste Instanced");
    // Without MF_BYPOSITION the number is taken as a command id, so this greys "Paste Instanced".
    menu.EnableMenuItem(533, MF_GRAYED);
    menu.TrackPopupMenu(TPM_RIGHTBUTTON, 150, 150, &view);
    EXPECT_EQ(view.lastCommand, 532u);

    // The list's begin-drag goes to the list (reflected); other notifications to the parent.
    view.list.InsertItem(0, "Alpha");
    view.list.InsertItem(1, "Beta");
    CRect r;
    view.list.GetItemRect(1, &r, LVIR_LABEL);
    POINT screen = r.CenterPoint();
    // MouseEvent takes screen coordinates, while the item rectangle is in the list's client area.
    view.list.ClientToScreen(&screen);
    ui::MouseEvent(WM_LBUTTONDOWN, screen, MK_LBUTTON);
    // Pressing on "Beta" selects it, and the list reports the change to its parent, which moves
    // changed from -1 to 1.
    EXPECT_EQ(view.changed, 1);
    // Ten pixels with the button held is far enough for the list to take the move as a drag.
    ui::MouseEvent(WM_MOUSEMOVE, POINT{screen.x + 10, screen.y}, MK_LBUTTON);
    ui::MouseEvent(WM_LBUTTONUP, POINT{screen.x + 10, screen.y}, 0);
    EXPECT_EQ(view.list.begun, 1);
    EXPECT_EQ(view.changed, 1) << "the reflected notification does not reach the parent";
    EXPECT_EQ(view.list.GetSelectionMark(), 1);

    // Default() reaches the edit's own procedure before the handler reads the line.
    view.edit.SetFocus();
    ui::TypeText("Ab");
    EXPECT_EQ(view.edit.firstLine, "Ab");
    EXPECT_TRUE(view.edit.IsKindOf(RUNTIME_CLASS(CEdit)));
    EXPECT_EQ(CWnd::FromHandle(view.edit.m_hWnd), &view.edit);

    // Painting through CPaintDC with pens and brushes.
    view.UpdateWindow();
    ui::PaintAll();
    EXPECT_EQ(ui::WindowPixel(view.m_hWnd, 140, 20), RGB(10, 200, 30));
    EXPECT_EQ(ui::WindowPixel(view.m_hWnd, 130, 20), RGB(200, 0, 0));

    // A window that is not attached gets a temporary object, which never destroys it.
    HWND plain = CreateWindowEx(0, WC_STATIC, "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // FromHandle wraps a foreign handle when needed, while FromHandlePermanent finds only attached
    // objects and so answers null. The test does not delete the wrapper.
    CWnd* temp = CWnd::FromHandle(plain);
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(plain), nullptr);
    EXPECT_EQ(temp->m_hWnd, plain);

    EXPECT_TRUE(view.DestroyWindow());
    EXPECT_TRUE(view.destroyedAfter);
    EXPECT_EQ(view.m_hWnd, nullptr);
    // The plain window is no child of the view, so it outlives it and has to be destroyed by hand.
    EXPECT_TRUE(IsWindow(plain));
    DestroyWindow(plain);
}

TEST_F(AfxWindows, ScrollLimitIsTheLastPositionAtWhichAWholePageFits)
{
    CWnd w;
    ASSERT_TRUE(w.CreateEx(0, AfxRegisterWndClass(0), "w", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = 99;
    si.nPage = 30;
    w.SetScrollInfo(SB_HORZ, &si);
    // The limit is nMax - (nPage - 1) = 99 - 29 = 70, and the position 90 set next is held to it.
    EXPECT_EQ(w.GetScrollLimit(SB_HORZ), 70);
    w.SetScrollPos(SB_HORZ, 90);
    EXPECT_EQ(w.GetScrollPos(SB_HORZ), 70);
    EXPECT_TRUE(w.ModifyStyleEx(0, WS_EX_CLIENTEDGE, SWP_FRAMECHANGED));
    EXPECT_TRUE(w.GetExStyle() & WS_EX_CLIENTEDGE);
    // The style bit is already set, and a call that changes nothing answers false.
    EXPECT_FALSE(w.ModifyStyleEx(0, WS_EX_CLIENTEDGE));
}

TEST_F(AfxWindows, DeviceContextsAndDrawingObjects)
{
    CDC screen;
    // The context is only borrowed: Detach takes it back out before ReleaseDC, since the CDC
    // destructor would otherwise delete it.
    screen.Attach(::GetDC(nullptr));
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(&screen));
    CBitmap bitmap;
    // Made compatible with the screen, not with dc: a fresh memory context holds a monochrome
    // bitmap under Windows, and a bitmap compatible with it would be monochrome too.
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&screen, 40, 30));
    ::ReleaseDC(nullptr, screen.Detach());
    BITMAP info;
    ASSERT_TRUE(bitmap.GetBitmap(&info));
    EXPECT_EQ(info.bmWidth, 40);
    // The previous bitmap is kept to be selected again at the end, because bitmap is destroyed
    // before dc.
    CBitmap* old = dc.SelectObject(&bitmap);
    ASSERT_NE(old, nullptr);
    EXPECT_NE(old->m_hObject, bitmap.m_hObject);
    CRect all(0, 0, 40, 30);
    dc.FillSolidRect(&all, RGB(255, 255, 255));
    // The null pen fills one column and one row less.
    dc.SelectStockObject(NULL_PEN);
    CBrush blue(RGB(0, 0, 255));
    CBrush* oldBrush = dc.SelectObject(&blue);
    // With an outline the shape would cover 2 to 9. The null pen leaves the fill at 2 to 8, so (8,
    // 8) is blue and (9, 9) keeps the white ground.
    dc.Rectangle(2, 2, 10, 10);
    EXPECT_EQ(dc.GetPixel(8, 8), RGB(0, 0, 255));
    EXPECT_EQ(dc.GetPixel(9, 9), RGB(255, 255, 255));
    dc.SelectObject(oldBrush);
    // MoveTo/LineTo leave out the end pixel.
    CPen red(PS_SOLID, 1, RGB(255, 0, 0));
    dc.SelectObject(&red);
    dc.MoveTo(12, 20);
    dc.LineTo(20, 20);
    EXPECT_EQ(dc.GetPixel(19, 20), RGB(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(20, 20), RGB(255, 255, 255));
    CRgn a, b, both;
    a.CreateRectRgn(0, 0, 10, 10);
    b.CreateEllipticRgn(20, 0, 30, 10);
    // CombineRgn writes into an existing region, so an empty one is created first to receive the
    // union.
    both.CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(both.CombineRgn(&a, &b, RGN_OR), COMPLEXREGION);
    EXPECT_TRUE(both.PtInRegion(25, 5));
    EXPECT_FALSE(both.PtInRegion(15, 5));
    CRect box;
    EXPECT_EQ(both.GetRgnBox(&box), COMPLEXREGION);
    // The box spans the gap between the parts, although (15, 5) inside that gap belongs to
    // neither.
    EXPECT_EQ(box, CRect(0, 0, 30, 10));
    EXPECT_GT(dc.GetTextExtent("Speed").cx, 0);
    dc.SelectObject(old);
}

// ---- drag and drop ----

class RecordingTarget : public COleDropTarget {
public:
    explicit RecordingTarget(CLIPFORMAT f) : format(f) {}
    DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD, CPoint) override
    {
        steps.push_back("enter");
        // The returned effect tells the source whether a drop would be accepted; it is a copy only
        // if the data holds the expected format.
        return data->IsDataAvailable(format) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    DROPEFFECT OnDragOver(CWnd*, COleDataObject* data, DWORD, CPoint p) override
    {
        steps.push_back("over");
        last = p;
        return data->IsDataAvailable(format) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    void OnDragLeave(CWnd*) override { steps.push_back("leave"); }
    BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, CPoint) override
    {
        steps.push_back("drop");
        // The handle is a copy that belongs to the caller, so it is freed here once the value has
        // been read and the lock released.
        HGLOBAL copy = data->GetGlobalData(format);
        if (copy) {
            value = *static_cast<uint64_t*>(GlobalLock(copy));
            GlobalUnlock(copy);
            GlobalFree(copy);
        }
        return TRUE;
    }
    CLIPFORMAT format;
    std::vector<std::string> steps;
    CPoint last;
    uint64_t value = 0;
};

TEST_F(AfxWindows, DragAndDropStartsPastTheStartRectangleAndDropsOnTheTarget)
{
    CLIPFORMAT format = CLIPFORMAT(RegisterClipboardFormat("CVNSubOperatorToDropClipboardFormat"));
    CWnd target;
    ASSERT_TRUE(target.CreateEx(0, AfxRegisterWndClass(0), "t", WS_POPUP | WS_VISIBLE, 300, 300, 100, 100, nullptr,
                                nullptr));
    RecordingTarget drop(format);
    ASSERT_TRUE(drop.Register(&target));
    int drags = 0;
    // Plays the user during a drag. The first move enters the target and counts as a move over it,
    // the second only moves over it, which gives enter, over, over, drop.
    ui::SetDragResponder([&](ui::DragSession& s) {
        ++drags;
        s.MoveTo(POINT{350, 350});
        s.MoveTo(POINT{360, 355});
        s.Drop();
    });
    auto source = [&] {
        auto* data = new COleDataSource;
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 8);
        *static_cast<uint64_t*>(GlobalLock(block)) = 0x1234;
        GlobalUnlock(block);
        // The data source takes over the block, so it is not freed here. Each call of source makes
        // a fresh one, which lives until the end of the statement using it.
        data->CacheGlobalData(format, block);
        return std::unique_ptr<COleDataSource>(data);
    };
    CRect start(95, 95, 105, 105);

    // Pressed and still inside the start rectangle: no drag.
    ui::MouseEvent(WM_LBUTTONDOWN, POINT{100, 100}, MK_LBUTTON);
    EXPECT_EQ(source()->DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE, &start), DROPEFFECT_NONE);
    EXPECT_EQ(drags, 0);
    // Released before leaving it: no drag either.
    ui::MouseEvent(WM_MOUSEMOVE, POINT{120, 100}, MK_LBUTTON);
    ui::MouseEvent(WM_LBUTTONUP, POINT{120, 100}, 0);
    EXPECT_EQ(source()->DoDragDrop(DROPEFFECT_COPY, &start), DROPEFFECT_NONE);
    EXPECT_EQ(drags, 0);

    // Held outside the rectangle: the drag runs and the target takes the data.
    ui::MouseEvent(WM_LBUTTONDOWN, POINT{100, 100}, MK_LBUTTON);
    // x = 110 is past the rectangle's right edge at 105 and the button is still down, so
    // DoDragDrop starts the drag.
    ui::MouseEvent(WM_MOUSEMOVE, POINT{110, 100}, MK_LBUTTON);
    COleDropSource test;
    EXPECT_EQ(source()->DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE, &start, &test), DROPEFFECT_COPY);
    EXPECT_TRUE(test.m_bDragStarted);
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(drop.steps, (std::vector<std::string>{"enter", "over", "over", "drop"}));
    // The target sees client coordinates: the last move to (360, 355) less the window's origin
    // (300, 300) gives (60, 55).
    EXPECT_EQ(drop.last, CPoint(60, 55));
    EXPECT_EQ(drop.value, 0x1234u);
    ui::MouseEvent(WM_LBUTTONUP, POINT{360, 355}, 0);
    // Escape cancels even while the button is held; without Escape, a released button means drop.
    EXPECT_EQ(test.QueryContinueDrag(TRUE, MK_LBUTTON), DRAGDROP_S_CANCEL);
    EXPECT_EQ(test.QueryContinueDrag(FALSE, 0), DRAGDROP_S_DROP);
    drop.Revoke();
}

} // namespace
