// The depot list (DDListCtrl.h): starting a drag of one of its entries.
#include "dataoperator/dataview/depot/DDListCtrl.h"

#include <cstdint>
#include <cstring>

#include "core/ICVNDataOperator.h"
#include "host/base/Assert.h"
#include "host/ui/CommonControls.h"
#include "host/ui/Window.h"

namespace RADudeda {

IMPLEMENT_DYNAMIC(DDListCtrl, CListCtrl)

BEGIN_MESSAGE_MAP(DDListCtrl, CListCtrl)
ON_NOTIFY_REFLECT(LVN_BEGINDRAG, OnBeginDrag)
END_MESSAGE_MAP()

DDListCtrl::DDListCtrl(ICVNDataOperator* op) : m_operator(op) {}

DDListCtrl::~DDListCtrl() {
    m_dropTarget.Revoke();
    if (m_hWnd) DestroyWindow();
}

void DDListCtrl::OnBeginDrag(NMHDR* header, LRESULT* result) {
    if (result) *result = 0;
    if (!m_operator || !header) return;
    const auto* notice = reinterpret_cast<const NMLISTVIEW*>(header);
    // The description panel shows the class being dragged.
    m_operator->UpdateDepotDescription();

    m_draggedItem = notice->iItem;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(std::uint64_t));
    if (!block) {
        HostAssert("DDListCtrl", __LINE__, "the drag data block");
        m_draggedItem = -1;
        return;
    }
    std::uint64_t value = 0;
    if (m_draggedItem >= 0 && m_draggedItem < m_operator->NumSubOperatorClasses())
        value = std::uint64_t(reinterpret_cast<std::uintptr_t>(m_operator->SubOperatorClass(m_draggedItem)));
    if (void* bytes = GlobalLock(block)) {
        std::memcpy(bytes, &value, sizeof value);
        GlobalUnlock(block);
    }
    // A drag that never started leaves its block behind: each drag starts
    // from an empty source.
    m_dataSource.Empty();
    m_dataSource.CacheGlobalData(CLIPFORMAT(m_clipboardFormat), block);

    POINT press = notice->ptAction;
    ::ClientToScreen(m_hWnd, &press);
    StartDrag(&m_dataSource, this, press);
    m_draggedItem = -1;
}

DROPEFFECT DDListCtrl::StartDrag(COleDataSource* source, CWnd*, POINT pressScreen) {
    if (!source) return DROPEFFECT_NONE;
    // The rectangle is the drag distance around where the press was: the
    // list has seen the pointer leave it already when it reports the drag,
    // so the drag starts at once (and a release in place never gets here).
    COleListDropSource dropSource;
    CRect start(pressScreen.x, pressScreen.y, pressScreen.x, pressScreen.y);
    start.InflateRect(GetSystemMetrics(SM_CXDRAG), GetSystemMetrics(SM_CYDRAG));
    return source->DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE, &start, &dropSource);
}

}  // namespace RADudeda
