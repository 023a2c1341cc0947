// The framework's drag-and-drop classes (see AfxOle.h).
#include "host/ui/AfxOle.h"

#include <cstring>

#include "host/ui/WindowImpl.h"

// Wraps the window layer's drag and drop in overridable classes. A data source holds the blocks;
// its DoDragDrop first asks a drop source whether the press has become a drag and then runs the
// layer's drag. On the receiving side a private adapter turns the layer's callbacks into calls on
// the drop target's virtual methods, wrapping the dragged data and converting screen points to
// client ones. A target has to be registered on a window before callbacks reach it, and takes one
// window at a time.
IMPLEMENT_DYNAMIC(COleDropSource, CCmdTarget)
IMPLEMENT_DYNAMIC(COleDataSource, CCmdTarget)
IMPLEMENT_DYNAMIC(COleDropTarget, CCmdTarget)

HGLOBAL COleDataObject::GetGlobalData(CLIPFORMAT format) const
{
    HGLOBAL block = m_data ? m_data->GetGlobal(format) : nullptr;
    if (!block)
        return nullptr;
    size_t size = GlobalSize(block);
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!copy)
        return nullptr;
    void* from = GlobalLock(block);
    void* to = GlobalLock(copy);
    if (from && to && size)
        std::memcpy(to, from, size);
    GlobalUnlock(copy);
    GlobalUnlock(block);
    return copy;
}

// ---- drop source ----

BOOL COleDropSource::OnBeginDrag(CWnd*)
{
    m_bDragStarted = FALSE;
    auto outside = [&] {
        POINT p;
        GetCursorPos(&p);
        // An empty start rectangle counts as already left, so the wait below is skipped and only
        // the button and Escape decide.
        return m_rectStartDrag.IsRectEmpty() || !m_rectStartDrag.PtInRect(p);
    };
    auto held = [] { return GetKeyState(VK_LBUTTON) < 0; };
    auto escaped = [] { return GetKeyState(VK_ESCAPE) < 0; };
    if (ui::detail::BackendInteractive() && !outside() && held()) {
        DWORD start = GetTickCount();
        ui::detail::BackendRunUntil([&] {
            // Unsigned subtraction keeps the delay right when the tick counter wraps: from
            // 0xFFFFFFF0 to 0x10 is 32 ms.
            return outside() || !held() || escaped() || GetTickCount() - start >= DD_DEFDRAGDELAY;
        });
        // The wait also ends on release or Escape, so both are tested again; leaving the rectangle
        // and outlasting the delay both start the drag.
        if (held() && !escaped())
            m_bDragStarted = TRUE;
        return m_bDragStarted;
    }
    m_bDragStarted = outside() && held() && !escaped();
    return m_bDragStarted;
}

SCODE COleDropSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState)
{
    if (escapePressed)
        return DRAGDROP_S_CANCEL;
    if (!(keyState & MK_LBUTTON))
        return DRAGDROP_S_DROP;
    return S_OK;
}

SCODE COleDropSource::GiveFeedback(DROPEFFECT) { return DRAGDROP_S_USEDEFAULTCURSORS; }

// ---- data source ----

void COleDataSource::CacheGlobalData(CLIPFORMAT format, HGLOBAL block) { m_data->SetGlobal(format, block); }

// A fresh container takes the place of the old one, rather than null, because Data and DoDragDrop
// dereference m_data.
void COleDataSource::Empty() { m_data = std::make_unique<ui::DragData>(); }

DROPEFFECT COleDataSource::DoDragDrop(DROPEFFECT effects, LPCRECT startDrag, COleDropSource* source)
{
    COleDropSource standard;
    COleDropSource* test = source ? source : &standard;
    if (startDrag)
        test->m_rectStartDrag = *startDrag;
    else
        test->m_rectStartDrag.SetRectEmpty();
    if (!test->OnBeginDrag(CWnd::FromHandle(GetCapture())))
        return DROPEFFECT_NONE;
    return ::DoDragDrop(*m_data, effects);
}

// ---- drop target ----

class COleDropTarget::Adapter : public ui::DropTarget {
public:
    explicit Adapter(COleDropTarget* owner) : owner_(owner) {}
    DROPEFFECT DragEnter(HWND hwnd, const ui::DragData& data, DWORD keys, POINT screen) override
    {
        COleDataObject object(&data);
        return owner_->OnDragEnter(CWnd::FromHandle(hwnd), &object, keys, Client(hwnd, screen));
    }
    DROPEFFECT DragOver(HWND hwnd, const ui::DragData& data, DWORD keys, POINT screen) override
    {
        COleDataObject object(&data);
        return owner_->OnDragOver(CWnd::FromHandle(hwnd), &object, keys, Client(hwnd, screen));
    }
    void DragLeave(HWND hwnd) override { owner_->OnDragLeave(CWnd::FromHandle(hwnd)); }
    bool Drop(HWND hwnd, const ui::DragData& data, DROPEFFECT effect, POINT screen) override
    {
        COleDataObject object(&data);
        CWnd* window = CWnd::FromHandle(hwnd);
        CPoint point = Client(hwnd, screen);
        // OnDropEx first; -1 means "not handled": then OnDrop.
        DROPEFFECT ex = owner_->OnDropEx(window, &object, effect, effect, point);
        // Any other answer from OnDropEx is final: DROPEFFECT_NONE reports a refused drop and
        // OnDrop is not asked.
        if (ex != DROPEFFECT(-1))
            return ex != DROPEFFECT_NONE;
        return owner_->OnDrop(window, &object, effect, point) != FALSE;
    }

private:
    static CPoint Client(HWND hwnd, POINT screen)
    {
        ScreenToClient(hwnd, &screen);
        return CPoint(screen);
    }
    COleDropTarget* owner_;
};

COleDropTarget::COleDropTarget() : m_adapter(std::make_unique<Adapter>(this)) {}

// Revoking in the destructor body unhooks the adapter while it still exists; m_adapter is
// destroyed afterwards.
COleDropTarget::~COleDropTarget() { Revoke(); }

BOOL COleDropTarget::Register(CWnd* window)
{
    if (!window || !window->m_hWnd || m_hWnd)
        return FALSE;
    if (!RegisterDragDrop(window->m_hWnd, m_adapter.get()))
        return FALSE;
    // The handle is set only once registration succeeds, so Revoke leaves alone a window this
    // target was refused on.
    m_hWnd = window->m_hWnd;
    return TRUE;
}

void COleDropTarget::Revoke()
{
    // The window may be gone already; then just the handle is forgotten, which lets the target
    // register again.
    if (m_hWnd && IsWindow(m_hWnd))
        RevokeDragDrop(m_hWnd);
    m_hWnd = nullptr;
}

DROPEFFECT COleDropTarget::OnDragEnter(CWnd*, COleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }
DROPEFFECT COleDropTarget::OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }
BOOL COleDropTarget::OnDrop(CWnd*, COleDataObject*, DROPEFFECT, CPoint) { return FALSE; }
DROPEFFECT COleDropTarget::OnDropEx(CWnd*, COleDataObject*, DROPEFFECT, DROPEFFECT, CPoint) { return DROPEFFECT(-1); }
void COleDropTarget::OnDragLeave(CWnd*) {}
DROPEFFECT COleDropTarget::OnDragScroll(CWnd*, DWORD, CPoint) { return DROPEFFECT_NONE; }
