// The drop target of depot drags (COleListDropTarget.h): over the graph
// window a recognised drag shows the outline of the box it would create and
// the drop creates it; over any other window it answers "copy" and does
// nothing, so the pointer does not flicker between the depot and the graph.
#include "dataoperator/dataview/depot/COleListDropTarget.h"

#include <cstdint>
#include <cstring>

#include "core/ICVNDataOperator.h"
#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "host/object/ClassDesc.h"

namespace RADudeda {

namespace {

DataMap* GraphWindowOf(CWnd* window) {
    return window && window->IsKindOf(RUNTIME_CLASS(DataMap)) ? static_cast<DataMap*>(window) : nullptr;
}

}  // namespace

ClassDesc* OfferedClassOfDragData(ICVNDataOperator* op, COleDataObject* data, CLIPFORMAT format) {
    if (!op || !data || format == 0 || !data->IsDataAvailable(format)) return nullptr;
    HGLOBAL block = data->GetGlobalData(format);
    if (!block) return nullptr;
    std::uintptr_t value = 0;
    if (GlobalSize(block) >= sizeof(std::uint64_t)) {
        if (const void* bytes = GlobalLock(block)) {
            std::uint64_t stored = 0;
            std::memcpy(&stored, bytes, sizeof stored);
            value = std::uintptr_t(stored);
            GlobalUnlock(block);
        }
    }
    GlobalFree(block);
    if (value == 0) return nullptr;
    // The value is compared with the offered classes and never followed
    // before it matched one of them.
    for (int i = 0; i < op->NumSubOperatorClasses(); ++i)
        if (ClassDesc* offered = op->SubOperatorClass(i); offered && std::uintptr_t(offered) == value) return offered;
    return nullptr;
}

COleListDropTarget::COleListDropTarget() { m_bitmap = LoadBitmap(ModuleHandle(), MAKEINTRESOURCE(kDropBitmap)); }

COleListDropTarget::~COleListDropTarget() {
    Revoke();
    if (m_bitmap) DeleteObject(m_bitmap);
}

DROPEFFECT COleListDropTarget::OnDragEnter(CWnd* window, COleDataObject* data, DWORD, CPoint) {
    DataMap* map = GraphWindowOf(window);
    if (!map) return DROPEFFECT_COPY;
    m_valid = false;
    m_class = OfferedClassOfDragData(map->GetDataOperator(), data, CLIPFORMAT(map->GetClipboardFormat()));
    if (!m_class) return DROPEFFECT_NONE;
    const char* name = m_class->ClassName();
    m_label = name ? name : "";
    m_valid = true;
    return DROPEFFECT_COPY;
}

DROPEFFECT COleListDropTarget::OnDragOver(CWnd* window, COleDataObject*, DWORD, CPoint point) {
    DataMap* map = GraphWindowOf(window);
    if (!map) return DROPEFFECT_COPY;
    if (!m_valid) return DROPEFFECT_NONE;
    map->TrackDrop(m_label.c_str(), m_bitmap,
                   RECT{point.x, point.y, point.x + kDropBoxWidth, point.y + kDropBoxHeight});
    return DROPEFFECT_COPY;
}

void COleListDropTarget::OnDragLeave(CWnd* window) {
    DataMap* map = GraphWindowOf(window);
    if (m_valid && map) {
        map->ClearDropOutline();
        m_valid = false;
    }
    COleDropTarget::OnDragLeave(window);
}

BOOL COleListDropTarget::OnDrop(CWnd* window, COleDataObject* data, DROPEFFECT, CPoint point) {
    DataMap* map = GraphWindowOf(window);
    if (!map) return FALSE;
    ICVNDataOperator* op = map->GetDataOperator();
    ClassDesc* dropped = OfferedClassOfDragData(op, data, CLIPFORMAT(map->GetClipboardFormat()));
    if (!dropped) return FALSE;
    const POINT at{point.x + op->GetPDViewScrollX(), point.y + op->GetPDViewScrollY()};
    // The outline goes first: the new box is painted where it stood.
    map->ClearDropOutline();
    if (!map->CreateSubopAt(dropped, at, SIZE{kDropBoxWidth, kDropBoxHeight})) return FALSE;
    if (map->m_hWnd) {
        map->Invalidate(FALSE);
        map->SendMessage(kDataMapUpdateScrollRanges);
    }
    return TRUE;
}

}  // namespace RADudeda
