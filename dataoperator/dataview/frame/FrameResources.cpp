// The Data View frame's window class, its panel dialogs (status strip,
// toolbar, parameter and description panels) and the measurement of the
// panel width K.
//
// The window class is registered when it is not (asked of the window layer,
// so a class dropped by a reset is registered again), and the toolbar image
// list is made with it. K is the client width of the empty panel dialog 401
// plus 1, measured once by making that dialog hidden under the host's main
// window; the right-hand column of the frame is K + 15 wide.
#include "dataoperator/dataview/DataViewState.h"
#include "dataoperator/dataview/frame/ParticleDataView.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "host/base/Assert.h"
#include "host/base/Resources.h"
#include "host/scene/HostServices.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"

#include <iterator>

namespace RADudeda {

namespace {

constexpr int kBackgroundColor = 15;  // the colour manager's colour of the frame's background

DialogTemplate PanelDialog(short cx, short cy) {
    DialogTemplate t;
    t.style = WS_CHILD | DS_CONTROL | DS_SETFONT;
    t.cx = cx;
    t.cy = cy;
    return t;
}

// A panel holding one control that fills it (less x on the left).
DialogTemplate OneControlPanel(int cx, int cy, const char* className, int id, int x, int controlCx) {
    DialogTemplate t = PanelDialog(cx, cy);
    DialogItemTemplate control;
    control.className = className;
    control.id = id;
    control.style = WS_CHILD | WS_VISIBLE;
    control.x = short(x);
    control.cx = short(controlCx);
    control.cy = short(cy);
    t.items.push_back(control);
    return t;
}

const DialogTemplate& StatusPanelTemplate() {
    static const DialogTemplate tmpl = OneControlPanel(300, 12, CUSTSTATUSWINDOWCLASS, kStatusControl, 0, 300);
    return tmpl;
}

const DialogTemplate& ToolbarPanelTemplate() {
    static const DialogTemplate tmpl = OneControlPanel(62, 12, CUSTTOOLBARWINDOWCLASS, kToolbarControl, 1, 58);
    return tmpl;
}

// The parameter panel: one rollup window, which the layout sizes to the
// panel.
const DialogTemplate& RollupPanelTemplate() {
    static const DialogTemplate tmpl = OneControlPanel(108, 200, ROLLUPWINDOWCLASS, kRollupControl, 0, 108);
    return tmpl;
}

// The description panel: a group box with a read-only text inside.
const DialogTemplate& DescriptionPanelTemplate() {
    static const DialogTemplate tmpl = [] {
        DialogTemplate t = PanelDialog(108, 60);
        DialogItemTemplate box;
        box.className = "BUTTON";
        box.text = "Description:";
        box.id = kDescriptionBox;
        box.style = WS_CHILD | WS_VISIBLE | BS_GROUPBOX;
        box.cx = 108;
        box.cy = 60;
        DialogItemTemplate text;
        text.className = "EDIT";
        text.id = kDescriptionText;
        text.style = WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY;
        text.x = 4;
        text.y = 10;
        text.cx = 100;
        text.cy = 46;
        t.items.push_back(box);
        t.items.push_back(text);
        return t;
    }();
    return tmpl;
}

// The empty panel whose client width is 180 pixels in the dialog font: the
// width every panel of the right-hand column is made for.
const DialogTemplate& MeasureTemplate() {
    static const DialogTemplate tmpl = [] {
        DialogTemplate t;
        t.style = WS_POPUP | DS_SETFONT;
        t.cx = 103;
        t.cy = 40;
        return t;
    }();
    return tmpl;
}

const ResourceEntry kFrameDialogs[] = {
    {RT_DIALOG, kStatusPanel, &StatusPanelTemplate(), 1},
    {RT_DIALOG, kToolbarPanel, &ToolbarPanelTemplate(), 1},
    {RT_DIALOG, kMeasureDialog, &MeasureTemplate(), 1},
    {RT_DIALOG, kRollupPanel, &RollupPanelTemplate(), 1},
    {RT_DIALOG, kDescriptionPanel, &DescriptionPanelTemplate(), 1},
};
const ModuleResources kFrameDialogResources(kFrameDialogs, std::size(kFrameDialogs));

INT_PTR MeasureProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? TRUE : FALSE; }

HICON ModuleIcon(int id) { return LoadIcon(ModuleHandle(), MAKEINTRESOURCE(id)); }

// Adds a picture of the module through its mask to an image list; the
// list keeps copies, so both bitmaps are freed again.
void AddModulePictures(HIMAGELIST list, int imageId, int maskId) {
    HBITMAP image = LoadBitmap(ModuleHandle(), MAKEINTRESOURCE(imageId));
    HBITMAP mask = LoadBitmap(ModuleHandle(), MAKEINTRESOURCE(maskId));
    if (list && image) ImageList_Add(list, image, mask);
    for (HBITMAP picture : {image, mask})
        if (picture) DeleteObject(picture);
}

}  // namespace

int ParticleDataView::MeasuredWidth() { return GetDataViewState().frame.measuredWidth; }

void ParticleDataView::MeasurePanelWidth(HWND owner) {
    HWND dialog = CreateDialogParam(ModuleHandle(), MAKEINTRESOURCE(kMeasureDialog), owner, MeasureProc, 0);
    if (!dialog) {
        HostAssert("ParticleDataView", __LINE__, "the panel dialog to measure");
        return;
    }
    RECT client;
    GetClientRect(dialog, &client);
    GetDataViewState().frame.measuredWidth = client.right - client.left + 1;
    DestroyWindow(dialog);
}

bool ParticleDataView::RegisterFrameClass() {
    HINSTANCE module = ModuleHandle();
    WNDCLASSEX existing;
    if (GetClassInfoEx(module, kFrameClassName, &existing)) return true;
    WNDCLASSEX wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &ParticleDataView::ClassProc;
    wc.hInstance = module;
    wc.hIcon = ModuleIcon(kFrameLargeIcon);
    wc.hIconSm = ModuleIcon(kFrameSmallIcon);
    wc.hCursor = nullptr;
    wc.hbrBackground = ColorMan()->GetBrush(kBackgroundColor);
    wc.lpszClassName = kFrameClassName;
    if (!RegisterClassEx(&wc)) return false;

    // The toolbar's pictures: 16 by 15, with a mask. A list left from before
    // the class was dropped is gone with it.
    DataViewFrameState& state = GetDataViewState().frame;
    state.toolbarImages = ImageList_Create(16, 15, ILC_COLOR4 | ILC_MASK, 10, 0);
    AddModulePictures(state.toolbarImages, kToolbarBitmap, kToolbarMask);
    return true;
}

// ---- the status strip ----

INT_PTR ParticleDataView::StatusPanelProc(HWND hwnd, UINT message, WPARAM, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            SetWindowLongPtr(hwnd, GWLP_USERDATA, LONG_PTR(lParam));
            return TRUE;
        case WM_DESTROY:
            if (auto* view = reinterpret_cast<ParticleDataView*>(GetWindowLongPtr(hwnd, GWLP_USERDATA))) {
                if (view->m_status) ReleaseICustStatus(view->m_status);
                view->m_status = nullptr;
            }
            break;
        default:
            break;
    }
    return FALSE;
}

void ParticleDataView::CreateStatusPanel() {
    m_statusPanel = CreateDialogParam(ModuleHandle(), MAKEINTRESOURCE(kStatusPanel), m_hWnd, StatusPanelProc,
                                      reinterpret_cast<LPARAM>(this));
    if (!m_statusPanel) {
        HostAssert("ParticleDataView", __LINE__, "the status panel");
        return;
    }
    m_status = GetICustStatus(GetDlgItem(m_statusPanel, kStatusControl));
    if (!m_status) HostAssert("ParticleDataView", __LINE__, "the status control");
}

}  // namespace RADudeda
