// The clone drag: images, their translucent drawing, the options dialog and
// the hand-over to the operator's clone paste.
#include "dataoperator/dataview/modes/CloneMode.h"

#include <algorithm>

#include "core/ICVNDataOperator.h"
#include "core/IPDViewItem.h"
#include "dataoperator/dataview/DMBufferedDC.h"
#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/DataViewState.h"
#include "dataoperator/dataview/DataViewStrings.h"
#include "dataoperator/dataview/DataViewUtilities.h"
#include "dataoperator/dataview/items/DataMapBlockItem.h"
#include "dataoperator/dataview/items/DataMapGroupItem.h"
#include "dataoperator/dataview/items/DataMapOperatorItems.h"
#include "dataoperator/dataview/modes/NormalMode.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "host/scene/Interface.h"
#include "host/ui/AfxWin.h"
#include "host/base/Resources.h"
#include "host/ui/Dialog.h"

namespace RADudeda {

namespace {

// Drags images of the chosen items and pastes the clone buffer when the release is confirmed. The
// constructors build the image list once, with m_views and m_groups keeping an item from being
// imaged twice. After that SetPoint shifts the points, Do moves the images by the last step, and
// InvalidateFeedback and DrawFeedback show them. The release runs a modal dialog inside
// HandleEvent; its result goes to Do through m_confirmed and the copy or instance choice through
// the shared view state.
constexpr int kBlockImageShift = 17;
constexpr int kFeedbackMargin = 15;

RECT Sized(POINT at, const RECT& like) {
    return RECT{at.x, at.y, at.x + (like.right - like.left), at.y + (like.bottom - like.top)};
}

}  // namespace

CloneImage::~CloneImage() {
    // Box and group images only borrow their item, so there is nothing to free for them.
    if (!ownBlock) return;
    // The temporary block's hooks belong to no graph: they go with it.
    std::vector<DMItem*> hooks;
    // The hooks are gathered while the block still exists, because its links are the only way to
    // reach them, and are deleted once it is gone.
    for (int i = 0; i < ownBlock->NumLinks(); ++i)
        if (DMItem* link = ownBlock->GetLink(i)) hooks.push_back(link);
    ownBlock.reset();
    for (DMItem* hook : hooks) delete hook;
}

CloneMode::CloneMode(DMItem* item) : OperatorMouseMode(kCloneMode, item, ModuleCursor(kCursorShiftSelect), false) {
    CaptureMouse();
    // Without an item the image list stays empty and the feedback methods draw nothing, but the
    // mode still holds the mouse until a release ends it.
    if (!item) {
        ShowErrorMessage(IDS_DV_CANNOT_CLONE_ITEM);
        return;
    }
    ImageItem(item);
    OrderGroupImages();
}

CloneMode::CloneMode(const std::vector<DMItem*>& items)
    : OperatorMouseMode(kCloneMode, nullptr, ModuleCursor(kCursorShiftSelect), false) {
    CaptureMouse();
    if (items.empty()) {
        ShowErrorMessage(IDS_DV_CANNOT_CLONE_ITEMS);
        return;
    }
    // The three passes set who claims a box first. Groups image their members, then blocks, then
    // single boxes; a box already recorded through its group or block is skipped when its own turn
    // comes, even if it stands earlier in the selection.
    for (DMItem* item : items)
        if (item && item->IsKindOf(RUNTIME_CLASS(DMGroup))) ImageGroup(static_cast<DMGroup*>(item));
    for (DMItem* item : items)
        if (item && item->IsKindOf(RUNTIME_CLASS(DMBlock))) ImageBlock(static_cast<DMBlock*>(item));
    for (DMItem* item : items)
        if (item && item->IsKindOf(RUNTIME_CLASS(DMOperator)) && !item->IsKindOf(RUNTIME_CLASS(DMBlock)))
            ImageSubop(static_cast<DMOperator*>(item));
    OrderGroupImages();
}

CloneMode::~CloneMode() = default;

// ---- images ----

bool CloneMode::Recorded(IPDViewItem* view) const {
    return std::find(m_views.begin(), m_views.end(), view) != m_views.end();
}

void CloneMode::ImageItem(DMItem* item) {
    // The order of the tests matters: a block also counts as an operator, so it has to be
    // recognized before the operator test.
    if (item->IsKindOf(RUNTIME_CLASS(DMGroup)))
        ImageGroup(static_cast<DMGroup*>(item));
    else if (item->IsKindOf(RUNTIME_CLASS(DMBlock)))
        ImageBlock(static_cast<DMBlock*>(item));
    else if (item->IsKindOf(RUNTIME_CLASS(DMOperator)))
        ImageSubop(static_cast<DMOperator*>(item));
}

void CloneMode::ImageSubop(DMOperator* box) {
    IPDViewItem* view = box->GetViewItem(0);
    if (!view || Recorded(view)) return;
    auto image = std::make_unique<CloneImage>();
    image->item = box;
    image->location = box->GetLocation();
    m_images.push_back(std::move(image));
    m_views.push_back(view);
}

void CloneMode::ImageBlock(DMBlock* block) {
    IPDViewItem* first = block->GetViewItem(0);
    // Only the first member is looked up, which is enough because imaging a block records the
    // views of all its members below.
    if (!first || Recorded(first)) return;
    std::vector<ReferenceTarget*> members;
    for (int i = 0; i < block->NumViewItems(); ++i) {
        members.push_back(block->GetSubOperator(i));
        m_views.push_back(block->GetViewItem(i));
    }
    auto image = std::make_unique<CloneImage>();
    // The temporary block is built from the same sub-operators as the real one, so the image can
    // be drawn and moved without touching the item in the window. Its position is copied from the
    // real block.
    image->ownBlock = std::make_unique<DMBlock>(members, block->GetDataMap());
    image->item = image->ownBlock.get();
    image->location = block->GetLocation();
    image->block = true;
    m_images.push_back(std::move(image));
}

void CloneMode::ImageGroup(DMGroup* group) {
    if (std::find(m_groups.begin(), m_groups.end(), group) != m_groups.end()) return;
    m_groups.push_back(group);
    auto image = std::make_unique<CloneImage>();
    image->item = group;
    image->group = group;
    image->location = group->GetLocation();
    image->groupImage = true;
    m_images.push_back(std::move(image));
    m_hasGroupImages = true;
    std::vector<DMItem*> members;
    group->CollectMembers(members);
    // Only blocks and boxes get an image here; a group among the members gets no frame image from
    // this loop.
    for (DMItem* member : members) {
        if (!member) continue;
        if (member->IsKindOf(RUNTIME_CLASS(DMBlock)))
            ImageBlock(static_cast<DMBlock*>(member));
        else if (member->IsKindOf(RUNTIME_CLASS(DMOperator)))
            ImageSubop(static_cast<DMOperator*>(member));
    }
}

void CloneMode::OrderGroupImages() {
    if (!m_hasGroupImages) return;
    // Each position takes the group image with the most direct members among
    // those after it; the other images follow in their order.
    std::stable_partition(m_images.begin(), m_images.end(), [](const auto& image) { return image->groupImage; });
    size_t groups = 0;
    while (groups < m_images.size() && m_images[groups]->groupImage) ++groups;
    // A selection sort over the leading group images. Member counts 2, 5, 3 become 5, 2, 3 and
    // then 5, 3, 2. The strict comparison picks the earlier image when counts are equal.
    for (size_t i = 0; i < groups; ++i) {
        size_t best = i;
        for (size_t j = i + 1; j < groups; ++j)
            if (m_images[j]->group->NumMembers() > m_images[best]->group->NumMembers()) best = j;
        if (best != i) std::swap(m_images[i], m_images[best]);
    }
}

RECT CloneMode::ImageRect(const CloneImage& image) const {
    // The size comes from the item and the position from the image, since the item itself stays
    // where it is during the drag.
    DMItem* shown = image.groupImage ? image.group : image.item;
    RECT r = Sized(image.location, shown->GetRect());
    // A block image at x 100 with width 60 therefore covers 83 to 143.
    if (image.block) OffsetRect(&r, -kBlockImageShift, 0);
    return r;
}

// ---- events ----

void CloneMode::SetPoint(POINT point) {
    if (m_startPending) {
        // The first point sets all three positions, so the first move has a distance of zero and
        // the paste distance is measured from here.
        m_origin = m_previous = m_current = point;
        m_startPending = false;
        return;
    }
    m_previous = m_current;
    m_current = point;
}

unsigned CloneMode::HandleEvent(int event, bool, UINT) {
    switch (event) {
        case kEventMove:
            return kModeHandled | kModeDo | kModeRepaint;
        case kEventLButtonUp:
            // The dialog has closed before the flags are returned, so Do finds the answer in
            // m_confirmed. A cancelled dialog leaves out kModeDo, and nothing is pasted.
            m_confirmed = RunDialog();
            if (m_confirmed) return kModeScrollRanges | kModeRebuild | kModeNext | kModeRepaint | kModeDo | kModeHandled;
            return kModeRebuild | kModeNext | kModeRepaint | kModeHandled;
        case kEventRButtonUp:
            return kModeRebuild | kModeNext | kModeRepaint | kModeHandled;
        default:
            return kModeRepaint | kModeHandled;
    }
}

void CloneMode::Do(int event, bool) {
    if (event == kEventMove) {
        // The images move by the last step only, so Do must run once for each new point: a second
        // run would add the same step again, and a skipped one would leave the images behind the
        // pointer.
        const int dx = m_current.x - m_previous.x, dy = m_current.y - m_previous.y;
        for (auto& image : m_images) {
            image->location.x += dx;
            image->location.y += dy;
        }
        return;
    }
    if (event == kEventLButtonUp && m_confirmed) {
        const bool instanced = GetDataViewState().cloneChoice == 1;
        // The paste takes the whole distance, not the last step: from (100,50) to (130,45) it is
        // 30 and -5.
        ICVNDataOperator::PasteClone(instanced, m_current.x - m_origin.x, m_current.y - m_origin.y);
        // Any further point would start a new drag instead of extending the finished one.
        m_startPending = true;
    }
}

DMMouseMode* CloneMode::NextMode(int, bool) { return new NormalMode(); }

bool CloneMode::RunDialog() {
    // Both flags stay set while the modal dialog pumps messages; with m_dialogOpen set,
    // InvalidateFeedback refreshes the whole view instead of the image areas.
    m_dialogOpen = m_busy = true;
    // The capture is given up so that the dialog can receive the mouse, and taken back for the
    // window of the last press.
    ReleaseMouse();
    Interface* ip = GetCOREInterface();
    HWND owner = ip ? ip->GetMAXHWnd() : nullptr;
    INT_PTR result = DialogBoxParam(ModuleHandle(), MAKEINTRESOURCE(kCloneOptionsDialog), owner, CloneOptionsDlgProc, 0);
    CaptureMouse(GetDataViewState().lastPressWindow);
    m_dialogOpen = m_busy = false;
    // DialogBoxParam returns 0 for an invalid owner window and -1 for other failures, so a dialog
    // that could not open counts as Cancel.
    return result != 0 && result != -1;
}

// ---- feedback ----

void CloneMode::InvalidateFeedback(DataMap* window) {
    if (!window) return;
    if (m_dialogOpen) {
        if (window->IsRedrawEnabled()) window->InvalidateView();
        return;
    }
    if (m_images.empty()) return;
    std::vector<RECT> images;
    for (auto& image : m_images) images.push_back(ImageRect(*image));
    InvalidateDraggedImages(window, images, kFeedbackMargin, m_lastFeedback);
}

void CloneMode::DrawFeedback(CDC* dc) {
    if (!dc) return;
    // Group frames go straight to the target before any box, so they lie beneath the boxes and are
    // not blended.
    if (m_hasGroupImages)
        for (auto& image : m_images)
            if (image->groupImage) image->group->DrawAt(dc, image->location);
    bool boxes = false;
    for (auto& image : m_images) boxes |= !image->groupImage;
    if (!boxes) return;
    // Only the buffered context offers a transparent layer; on any other one the boxes are drawn
    // directly, without translucency.
    if (!dc->IsKindOf(RUNTIME_CLASS(DMBufferedDC))) {
        for (auto& image : m_images)
            if (!image->groupImage) image->item->DrawAt(dc, image->location);
        return;
    }
    auto* buffered = static_cast<DMBufferedDC*>(dc);
    CDC* layer = buffered->BeginTransparentLayer();
    // At least one box image exists at this point, so front() is valid, and the origin of its map
    // serves all images.
    DataMap* map = m_images.front()->item->GetDataMap();
    POINT o = map ? map->GetViewOrigin() : POINT{0, 0};
    CBrush key(DMBufferedDC::kKeyColor);
    std::vector<RECT> rects;
    for (auto& image : m_images) {
        if (image->groupImage) continue;
        RECT r = ImageRect(*image);
        // ImageRect gives map coordinates, while the layer is addressed relative to the view
        // origin.
        OffsetRect(&r, -o.x, -o.y);
        InflateRect(&r, 4, 6);
        CBrush* oldBrush = layer->SelectObject(&key);
        CGdiObject* oldPen = layer->SelectStockObject(NULL_PEN);
        // With a null pen GDI leaves off the last column and row, so the extra unit at the right
        // and bottom is needed to fill the whole rectangle.
        layer->Rectangle(r.left - 1, r.top - 1, r.right + 1, r.bottom + 1);
        layer->SelectObject(oldBrush);
        if (oldPen) layer->SelectObject(oldPen->m_hObject);
        image->item->DrawAt(layer, image->location);
        rects.push_back(r);
    }
    buffered->BlendTransparentLayerRects(rects);
}

// ---- the options dialog ----

INT_PTR CloneOptionsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            const int choice = GetDataViewState().cloneChoice;
            CheckDlgButton(dialog, kCloneOptionsCopy, choice == 0 ? BST_CHECKED : BST_UNCHECKED);
            CheckDlgButton(dialog, kCloneOptionsInstance, choice == 1 ? BST_CHECKED : BST_UNCHECKED);
            POINT cursor{0, 0};
            GetCursorPos(&cursor);
            RECT r;
            GetWindowRect(dialog, &r);
            const int w = r.right - r.left, h = r.bottom - r.top;
            int x = cursor.x - 35, y = cursor.y - 80;
            // The dialog stays on the monitor of the cursor.
            MONITORINFO info{};
            // GetMonitorInfo fails unless cbSize is set first; on failure the unclamped position
            // is used.
            info.cbSize = sizeof info;
            if (GetMonitorInfo(MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST), &info)) {
                const RECT& m = info.rcMonitor;
                // On a monitor from 0 to 1920 with a dialog 220 wide, a cursor at 1900 gives 1865,
                // clamped to 1700. The outer maximum wins, so a dialog wider than the monitor
                // keeps its left edge visible.
                x = std::max(std::min(x, int(m.right) - w), int(m.left));
                y = std::max(std::min(y, int(m.bottom) - h), int(m.top));
            }
            SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            return TRUE;
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                    // The choice outlives the dialog: Do reads it for this paste, and the next
                    // dialog starts with it. Cancel leaves it unchanged.
                    GetDataViewState().cloneChoice = IsDlgButtonChecked(dialog, kCloneOptionsCopy) ? 0 : 1;
                    EndDialog(dialog, 1);
                    return TRUE;
                case IDCANCEL:
                    EndDialog(dialog, 0);
                    return TRUE;
                case kCloneOptionsCopy:
                case kCloneOptionsInstance:
                    CheckRadioButton(dialog, kCloneOptionsCopy, kCloneOptionsInstance, LOWORD(wParam));
                    return TRUE;
                default:
                    return FALSE;
            }
        default:
            return FALSE;
    }
}

namespace {

const DialogTemplate& CloneOptionsTemplate() {
    // The template is built at the first call and then kept, so the address stored in the resource
    // table stays valid.
    static const DialogTemplate tmpl = [] {
        DialogTemplate t;
        t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
        t.cx = 145;
        t.cy = 53;
        t.caption = "Clone Options";
        auto item = [](const char* cls, const char* text, int id, DWORD style, short x, short y, short cx, short cy) {
            DialogItemTemplate i;
            i.className = cls;
            i.text = text;
            i.id = id;
            i.style = WS_CHILD | WS_VISIBLE | style;
            i.x = x, i.y = y, i.cx = cx, i.cy = cy;
            return i;
        };
        // WS_GROUP on Copy alone puts Instance into the same group, so the automatic style clears
        // one button when the other is checked.
        t.items = {
            item(WC_BUTTON, "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 88, 7, 50, 14),
            item(WC_BUTTON, "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 88, 28, 50, 14),
            item(WC_BUTTON, "Copy", kCloneOptionsCopy, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 12, 12, 60, 10),
            item(WC_BUTTON, "Instance", kCloneOptionsInstance, BS_AUTORADIOBUTTON, 12, 28, 60, 10),
        };
        return t;
    }();
    return tmpl;
}

const ResourceEntry kCloneDialogs[] = {{RT_DIALOG, kCloneOptionsDialog, &CloneOptionsTemplate(), 1}};
// This must stay below the table, because objects of one source file are initialized in the order
// of their definitions.
const ModuleResources g_cloneDialogs(kCloneDialogs, std::size(kCloneDialogs));

}  // namespace

}  // namespace RADudeda
