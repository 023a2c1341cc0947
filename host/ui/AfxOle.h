// The framework's drag-and-drop classes over the window layer's in-process
// drag and drop: a data source that caches global blocks by clipboard format
// and starts a drag, a drop source with the standard begin-drag test, a drop
// target registered on a window with its four virtual steps, and a data
// object through which a target reads the dragged data.
//
// The begin-drag test (COleDropSource::OnBeginDrag) starts a drag once the
// pointer has left the start rectangle with the left button held; a release
// inside it, or Escape, starts nothing. With an interactive backend it waits
// for that (or for the drag delay, DD_DEFDRAGDELAY ms); headless it decides
// from the pointer as it is, since injected input has already happened.
#pragma once

#include <memory>

#include "host/ui/AfxWin.h"
#include "host/ui/DragDrop.h"

typedef long SCODE;
inline constexpr SCODE S_OK = 0;
inline constexpr SCODE DRAGDROP_S_DROP = 0x40100;
inline constexpr SCODE DRAGDROP_S_CANCEL = 0x40101;
inline constexpr SCODE DRAGDROP_S_USEDEFAULTCURSORS = 0x40102;

class COleDataObject {
public:
    COleDataObject() = default;
    explicit COleDataObject(const ui::DragData* data) : m_data(data) {}
    void Attach(const ui::DragData* data) { m_data = data; }
    BOOL IsDataAvailable(CLIPFORMAT format) const { return m_data && m_data->HasFormat(format); }
    // A copy of the block under the format, which the caller frees (GlobalFree); null when absent.
    HGLOBAL GetGlobalData(CLIPFORMAT format) const;

private:
    const ui::DragData* m_data = nullptr;
};

class COleDropSource : public CCmdTarget {
    DECLARE_DYNAMIC(COleDropSource)
public:
    // Whether a drag starts (see the file comment); `window` is the window the
    // press happened in (may be null).
    virtual BOOL OnBeginDrag(CWnd* window);
    virtual SCODE QueryContinueDrag(BOOL escapePressed, DWORD keyState);
    virtual SCODE GiveFeedback(DROPEFFECT effect);
    // The rectangle the pointer must leave (screen coordinates); empty: at once.
    CRect m_rectStartDrag;
    BOOL m_bDragStarted = FALSE;
};

class COleDataSource : public CCmdTarget {
    DECLARE_DYNAMIC(COleDataSource)
public:
    ~COleDataSource() override = default;
    // Takes the block; it is freed with the source.
    void CacheGlobalData(CLIPFORMAT format, HGLOBAL block);
    void Empty();
    // Runs the begin-drag test with `source` (a standard one when null) and,
    // when it passes, the drag; answers the effect of the drop.
    DROPEFFECT DoDragDrop(DROPEFFECT effects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK,
                          LPCRECT startDrag = nullptr, COleDropSource* source = nullptr);
    const ui::DragData& Data() const { return *m_data; }

private:
    std::unique_ptr<ui::DragData> m_data = std::make_unique<ui::DragData>();
};

class COleDropTarget : public CCmdTarget {
    DECLARE_DYNAMIC(COleDropTarget)
public:
    COleDropTarget();
    ~COleDropTarget() override;
    BOOL Register(CWnd* window);
    void Revoke();
    // Points are client coordinates of the target window.
    virtual DROPEFFECT OnDragEnter(CWnd* window, COleDataObject* data, DWORD keyState, CPoint point);
    virtual DROPEFFECT OnDragOver(CWnd* window, COleDataObject* data, DWORD keyState, CPoint point);
    virtual BOOL OnDrop(CWnd* window, COleDataObject* data, DROPEFFECT effect, CPoint point);
    virtual DROPEFFECT OnDropEx(CWnd* window, COleDataObject* data, DROPEFFECT effect, DROPEFFECT list, CPoint point);
    virtual void OnDragLeave(CWnd* window);
    virtual DROPEFFECT OnDragScroll(CWnd* window, DWORD keyState, CPoint point);

private:
    class Adapter;
    std::unique_ptr<Adapter> m_adapter;
    HWND m_hWnd = nullptr;
};

// OLE needs no set-up in process; kept for the modules' start-up code.
inline BOOL AfxOleInit() { return TRUE; }
