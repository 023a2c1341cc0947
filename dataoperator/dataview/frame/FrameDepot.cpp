// The Data View frame's depot: making the list of the operator's offered
// sub-operator classes with their pictures, and freeing it.
//
// The frame owns the depot's image list and destroys it after the list: the
// list only borrows it. Image 0 is the Data Operator's own depot picture,
// which every class without a picture of its own shows.
#include "core/ICVNDataOperator.h"
#include "dataoperator/dataview/depot/DDListCtrl.h"
#include "dataoperator/dataview/frame/ParticleDataView.h"
#include "dataoperator/dataview/DataViewStrings.h"
#include "dataoperator/module/PFDataOperatorDesc.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "host/base/Assert.h"
#include "host/object/ClassDesc.h"
#include "host/scene/Interface.h"
#include "host/ui/CommonControls.h"
#include "host/ui/Modal.h"
#include "host/ui/Window.h"

namespace RADudeda {

namespace {

constexpr DWORD kDepotStyle = WS_CHILD | LVS_LIST | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_ALIGNLEFT;

// A class's own depot picture and mask, when its descriptor has both.
bool DepotPictureOf(ClassDesc* cd, int command, HBITMAP& image, HBITMAP& mask) {
    image = mask = nullptr;
    if (!cd) return false;
    if (cd->Execute(command, reinterpret_cast<ULONG_PTR>(&image), reinterpret_cast<ULONG_PTR>(&mask)) != 1)
        return false;
    return image && mask;
}

}  // namespace

void ParticleDataView::CreateDepot() {
    if (m_depot || !m_operator || !m_hWnd) return;
    m_depot = std::make_unique<DDListCtrl>(m_operator);
    DDListCtrl* list = m_depot.get();
    if (!list->Create(kDepotStyle, RECT{10, 10, 400, 200}, CWnd::FromHandle(m_hWnd), 0)) {
        HostAssert("ParticleDataView", __LINE__, "the depot list");
        m_depot.reset();
        return;
    }
    list->ModifyStyleEx(0, WS_EX_CLIENTEDGE);
    if (!list->GetDropTarget()->Register(list))
        MessageBox(m_hWnd, GetString(IDS_DV_DROP_TARGET_FAILED), nullptr, MB_OK);
    list->SetClipboardFormat(RegisterClipboardFormat(kDepotDragFormatName));

    m_depotImages = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 8, 256);
    HBITMAP image = nullptr, mask = nullptr;
    if (!DepotPictureOf(GetPFDataOperatorDesc(), kOwnDepotIconCommand, image, mask))
        HostAssert("ParticleDataView", __LINE__, "the Data Operator's depot picture and mask");
    if (m_depotImages && image && mask) ImageList_Add(m_depotImages, image, mask);
    ListView_SetImageList(list->m_hWnd, m_depotImages, LVSIL_SMALL);

    for (int i = 0; i < m_operator->NumSubOperatorClasses(); ++i) {
        int imageIndex = 0;
        if (DepotPictureOf(m_operator->SubOperatorClass(i), kDepotBitmapsCommand, image, mask) && m_depotImages) {
            const int added = ImageList_Add(m_depotImages, image, mask);
            if (added >= 0) imageIndex = added;
        }
        const char* name = m_operator->SubOperatorName(i);
        list->InsertItem(i, name ? name : "", imageIndex);
    }

    if (Interface* core = GetCOREInterface())
        if (HFONT font = core->GetAppHFont()) ::SendMessage(list->m_hWnd, WM_SETFONT, WPARAM(font), FALSE);
    list->SetColumnWidth(0, LVSCW_AUTOSIZE);
    list->SetBkColor(kDepotBackground);
    list->SetTextBkColor(kDepotBackground);
}

void ParticleDataView::DestroyDepot() {
    m_depot.reset();
    if (m_depotImages) ImageList_Destroy(m_depotImages);
    m_depotImages = nullptr;
}

bool ParticleDataView::OnPanelNotify(const NMHDR* header, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (!header || !m_depot || header->hwndFrom != m_depot->m_hWnd) return false;
    // The frame is no framework window: it hands the list its own
    // notifications (the begin-drag) as a framework parent would.
    const bool taken = m_depot->OnChildNotify(WM_NOTIFY, wParam, lParam, result) != FALSE;
    // The drag may have closed the view.
    if (m_depot && m_depot->m_hWnd == header->hwndFrom) UpdateDescription();
    return taken;
}

}  // namespace RADudeda
