// The Data View frame's menu bar, toolbar and commands.
//
// The menu bar has five menus (Edit, Select, Group, Display, Options); their
// commands are the numbers of their texts in the module's string table, and
// the New submenu's entries are 1000 + the class's index, clear of every other
// command. When a menu opens, each entry is enabled and ticked from the
// operator and the graph window. The toolbar's four check buttons switch the
// pan tool and the panel of the bottom band.
//
// The Edit and Group commands run the graph window's edit operations
// (DataMap), which make each change one undo step; while the graph window is
// missing they are grey and do nothing. Their enabled state comes from the
// graph window's queries (HasSelectedItems, CanRename, IsGroupSelected,
// CanOpenSelectedGroups, CanCloseSelectedGroups) or the operator's (CanGroup,
// CanAttach, CanDetach); the New entries call CreateSubopFromMenu at a free
// place, and the host's Delete command runs DataMap::DeleteSelected. The
// toolbar's images are bitmaps 101 (strip) and 103 (mask); the tool (select
// or pan) is shared with the graph window through messages 0x469 and 0x46A.
#include <utility>

#include "core/ICVNDataOperator.h"
#include "core/ICVNDataOutput.h"
#include "core/IPDViewItem.h"
#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/DataViewState.h"
#include "dataoperator/dataview/frame/FrameStrings.h"
#include "dataoperator/dataview/frame/ParticleDataView.h"
#include "dataoperator/dataview/items/ItemMenus.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "host/base/Assert.h"
#include "host/object/Hold.h"
#include "host/object/ReferenceTarget.h"
#include "host/scene/HostServices.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Menu.h"
#include "host/ui/Modal.h"
#include "host/ui/Window.h"

namespace RADudeda {

namespace {

constexpr int kHighlightColor = 4;  // the colour manager's colour of pressed check buttons

// One toolbar button: id is both the button's id and the command it sends to ToolbarProc, tooltip
// is a string table id, and the two image fields are indexes into the toolbar's image strip.
struct ToolDef {
    int id;
    int tooltip;
    int image;
    int disabledImage;
};
// The buttons are added in this order, which need not follow the strip: the output-order button
// comes before the navigation one although its pictures, 14 and 15, come later.
constexpr ToolDef kTools[] = {
    {kToolPan, IDS_DVF_PAN_TIP, 0, 1},
    {kToolDescription, IDS_DVF_DESCRIPTION_TIP, 10, 11},
    {kToolOutputOrder, IDS_DVF_OUTPUT_ORDER_TIP, 14, 15},
    {kToolNavigation, IDS_DVF_NAVIGATION_TIP, 12, 13},
};

// The string id doubles as the command id, so a new entry needs a string here and a case under the
// same id in OnMenuCommand.
void Append(HMENU menu, UINT id) { AppendMenu(menu, MF_STRING, id, GetString(int(id))); }
void Separator(HMENU menu) { AppendMenu(menu, MF_SEPARATOR, 0, nullptr); }

// MF_BYCOMMAND also searches the submenus, so the callers can pass the bar and need no handle of
// the popup that holds the entry. An id that is in no menu is ignored.
void Enable(HMENU menu, UINT id, bool on) { EnableMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); }
void Tick(HMENU menu, UINT id, bool on) { CheckMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED)); }

// Null for a null target, so callers can pass what GetSubOperator returns and test just the
// result.
IPDViewItem* ItemOf(ReferenceTarget* t) {
    return t ? static_cast<IPDViewItem*>(t->GetInterface(PDVIEWITEM_INTERFACE)) : nullptr;
}

}  // namespace

// ---- the menu bar ----

void ParticleDataView::BuildMenu() {
    // A window that already has a menu keeps it, so a repeated call neither leaks a second bar nor
    // adds entries twice. It also means that the New submenu lists the classes known at the first
    // successful call.
    if (!m_hWnd || GetMenu(m_hWnd)) return;
    HMENU bar = CreateMenu();

    HMENU edit = CreatePopupMenu();
    HMENU newMenu = CreatePopupMenu();
    if (m_operator)
        for (int i = 0; i < m_operator->NumSubOperatorClasses(); ++i) {
            // A class without a name still gets an entry, with empty text. The command comes from
            // the class index and not from the entry's position, so class 3 is the base plus 3
            // whatever stands before it.
            const char* name = m_operator->SubOperatorName(i);
            AppendMenu(newMenu, MF_STRING, kNewSubOperatorCommandBase + UINT(i), name ? name : "");
        }
    // With MF_POPUP the id argument carries the submenu's handle. From then on the submenu belongs
    // to its parent menu and is destroyed with it.
    AppendMenu(edit, MF_POPUP, reinterpret_cast<UINT_PTR>(newMenu), GetString(IDS_DVF_NEW));
    Separator(edit);
    Append(edit, IDS_DVF_COPY);
    Append(edit, IDS_DVF_PASTE);
    Append(edit, IDS_DVF_PASTE_INSTANCED);
    Separator(edit);
    Append(edit, IDS_DVF_FLIP);
    Append(edit, IDS_DVF_MAKE_UNIQUE);
    Separator(edit);
    Append(edit, IDS_DVF_DELETE);
    Append(edit, IDS_DVF_RENAME);

    HMENU select = CreatePopupMenu();
    Append(select, IDS_DVF_SELECT_TOOL);
    Separator(select);
    Append(select, IDS_DVF_SELECT_ALL);
    Append(select, IDS_DVF_SELECT_OUTPUTS);
    Append(select, IDS_DVF_SELECT_NONE);

    HMENU group = CreatePopupMenu();
    Append(group, IDS_DVF_GROUP);
    Append(group, IDS_DVF_UNGROUP);
    Separator(group);
    Append(group, IDS_DVF_OPEN_GROUPS);
    Append(group, IDS_DVF_CLOSE_GROUPS);
    Separator(group);
    Append(group, IDS_DVF_TIGHTEN);
    Append(group, IDS_DVF_TRANSPARENT);
    Separator(group);
    Append(group, IDS_DVF_ATTACH);
    Append(group, IDS_DVF_DETACH);

    HMENU display = CreatePopupMenu();
    Append(display, IDS_DVF_PAN_TOOL);
    Separator(display);
    Append(display, IDS_DVF_PARAMETERS);
    Append(display, IDS_DVF_DEPOT);
    Append(display, IDS_DVF_DESCRIPTION);
    Append(display, IDS_DVF_OUTPUT_ORDER);
    Append(display, IDS_DVF_NAVIGATION);

    HMENU options = CreatePopupMenu();
    Append(options, IDS_DVF_AUTO_UPDATE_ON_CLOSE);
    Append(options, IDS_DVF_USE_DYNAMIC_NAMES);
    Append(options, IDS_DVF_CONVERT_TO_DYNAMIC);
    Append(options, IDS_DVF_CONVERT_TO_CUSTOM);
    Separator(options);
    Append(options, IDS_DVF_SAVE_PREFERENCES);

    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), GetString(IDS_DVF_MENU_EDIT));
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(select), GetString(IDS_DVF_MENU_SELECT));
    // The title shares its text with the Group command but does not clash with it: a popup entry
    // carries a menu handle, so IDS_DVF_GROUP as a command still means the entry inside the menu.
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(group), GetString(IDS_DVF_GROUP));
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(display), GetString(IDS_DVF_MENU_DISPLAY));
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(options), GetString(IDS_DVF_MENU_OPTIONS));
    // The window now owns the bar and destroys it, submenus included, when it is destroyed itself.
    // m_menu is kept just to reach the entries in UpdateMenuState.
    SetMenu(m_hWnd, bar);
    m_menu = bar;
}

// Works the state out afresh from the operator, the graph window and the settings. Both the on and
// the off case are written for the entries it handles, so nothing from the last opening remains.
void ParticleDataView::UpdateMenuState() {
    if (!m_menu || !m_operator) return;
    ICVNDataOperator* op = m_operator;
    HMENU m = m_menu;

    // The DataMap object can exist while its window does not. Both cases become a null map here,
    // which greys the entries that need the graph window.
    DataMap* map = m_dataMap && m_dataMap->m_hWnd ? m_dataMap.get() : nullptr;
    for (int i = 0; i < op->NumSubOperatorClasses(); ++i) Enable(m, kNewSubOperatorCommandBase + UINT(i), map);
    const bool selection = op->HasSelection();
    // Copy and the two Paste entries do not ask for the map, because OnMenuCommand runs them on
    // the operator. Flip, Make Unique, Delete and Rename go through the graph window and need
    // both.
    Enable(m, IDS_DVF_COPY, selection);
    Enable(m, IDS_DVF_FLIP, selection && map);
    Enable(m, IDS_DVF_PASTE, op->CanPaste());
    Enable(m, IDS_DVF_PASTE_INSTANCED, op->HasCloneCopy());
    Enable(m, IDS_DVF_MAKE_UNIQUE, op->IsSelectionInstanced() && map);
    Enable(m, IDS_DVF_DELETE, map && map->HasSelectedItems());
    Enable(m, IDS_DVF_RENAME, map && map->CanRename());

    Tick(m, IDS_DVF_SELECT_TOOL, m_tool == kSelectTool);
    // Groups count as well, so a graph that holds groups but no sub-operators still offers Select
    // All and Select None.
    const bool anything = op->NumSubOperators() > 0 || op->NumGroups() > 0;
    Enable(m, IDS_DVF_SELECT_ALL, anything);
    Enable(m, IDS_DVF_SELECT_NONE, anything);
    // The search ends at the first sub-operator with the output interface; null entries are passed
    // over and leave the answer false.
    bool outputs = false;
    for (int i = 0; i < op->NumSubOperators() && !outputs; ++i)
        if (ReferenceTarget* sub = op->GetSubOperator(i)) outputs = sub->GetInterface(CVNDATAOUTPUT_INTERFACE) != nullptr;
    Enable(m, IDS_DVF_SELECT_OUTPUTS, outputs);

    Enable(m, IDS_DVF_GROUP, op->CanGroup() && map);
    Enable(m, IDS_DVF_UNGROUP, map && map->IsGroupSelected());
    Enable(m, IDS_DVF_OPEN_GROUPS, map && map->CanOpenSelectedGroups());
    Enable(m, IDS_DVF_CLOSE_GROUPS, map && map->CanCloseSelectedGroups());
    bool mostly = false;
    const bool tighten = op->GetTightenState(mostly);
    Enable(m, IDS_DVF_TIGHTEN, tighten);
    // The tick stands for "mostly on" and matches what the command does: a ticked entry turns the
    // state off, an unticked one turns it on.
    Tick(m, IDS_DVF_TIGHTEN, tighten && mostly);
    // The flag is reset so that the tighten answer cannot show through in the transparent tick if
    // the next query does not write it.
    mostly = false;
    const bool transparent = op->GetTransparentState(mostly);
    Enable(m, IDS_DVF_TRANSPARENT, transparent);
    Tick(m, IDS_DVF_TRANSPARENT, transparent && mostly);
    Enable(m, IDS_DVF_ATTACH, op->CanAttach() && map);
    Enable(m, IDS_DVF_DETACH, op->CanDetach() && map);

    const FrameSettings s = CurrentSettings();
    Tick(m, IDS_DVF_PAN_TOOL, m_tool == kPanTool);
    Tick(m, IDS_DVF_PARAMETERS, s.showParameters);
    Tick(m, IDS_DVF_DEPOT, s.showDepot);
    // The bottom-right panel needs the depot or the parameter panel beside it, as in
    // BottomPanelFor. With both hidden the three entries are grey, but the tick still shows the
    // stored type.
    const bool band = s.showParameters || s.showDepot;
    // The order must follow the description types 1, 2 and 3, because the loop compares with k +
    // 1: k = 1 is the output-order entry and is ticked for type 2.
    const UINT kinds[] = {IDS_DVF_DESCRIPTION, IDS_DVF_OUTPUT_ORDER, IDS_DVF_NAVIGATION};
    for (int k = 0; k < 3; ++k) {
        Enable(m, kinds[k], band);
        Tick(m, kinds[k], s.descriptionType == k + 1);
    }
    // The two convert entries and Save Preferences are not set in this function, so they keep the
    // enabled state they were appended with.
    Tick(m, IDS_DVF_AUTO_UPDATE_ON_CLOSE, op->GetAutoUpdateOnDataViewClose());
    Tick(m, IDS_DVF_USE_DYNAMIC_NAMES, op->GetUseDynamicNamesForNew());
}

// Tries the New range first, then the commands that need the graph window, then those the operator
// or the frame carries out. True means the command was recognised, even if it changed nothing;
// false means an unknown id, no operator, or a graph command without a graph window.
bool ParticleDataView::OnMenuCommand(UINT id) {
    if (!m_operator) return false;
    ICVNDataOperator* op = m_operator;
    DataMap* map = m_dataMap && m_dataMap->m_hWnd ? m_dataMap.get() : nullptr;
    // There is no upper bound in this test, so a command numbered at or above the base would be
    // taken for a New entry. Other command ids must stay below it.
    if (id >= kNewSubOperatorCommandBase) {
        // The graph window's New commands count from its own first id.
        const UINT index = id - kNewSubOperatorCommandBase;
        // The index is checked against the class count of this moment, not the count the menu was
        // built with.
        if (!map || int(index) >= op->NumSubOperatorClasses()) return false;
        // Translates between the two numberings: the frame's base plus 2 becomes kMenuNewFirst
        // plus 2, the same class in both.
        map->CreateSubopFromMenu(kMenuNewFirst + index, true);
        return true;
    }
    // These ids need a live graph window, so the check for it stands in one place. The list must
    // match the cases of RunGraphCommand: an id missing here never gets there, and one missing
    // there returns false.
    switch (id) {
        case IDS_DVF_DELETE:
        case IDS_DVF_RENAME:
        case IDS_DVF_FLIP:
        case IDS_DVF_MAKE_UNIQUE:
        case IDS_DVF_GROUP:
        case IDS_DVF_UNGROUP:
        case IDS_DVF_OPEN_GROUPS:
        case IDS_DVF_CLOSE_GROUPS:
        case IDS_DVF_ATTACH:
        case IDS_DVF_DETACH:
            return map && RunGraphCommand(map, id);
        default:
            break;
    }
    switch (id) {
        case IDS_DVF_COPY: op->Copy(nullptr, false); return true;
        case IDS_DVF_PASTE: op->PasteAtFreeLocation(false); return true;
        case IDS_DVF_PASTE_INSTANCED: op->PasteAtFreeLocation(true); return true;
        case IDS_DVF_SELECT_TOOL: SetTool(kSelectTool); return true;
        case IDS_DVF_SELECT_ALL: op->SelectAll(); return true;
        case IDS_DVF_SELECT_OUTPUTS: op->SelectOutputs(); return true;
        case IDS_DVF_SELECT_NONE: op->SelectNone(); return true;
        case IDS_DVF_PAN_TOOL: SetTool(kPanTool); return true;
        // The show and hide commands flip the operator's setting and move no panel here. The menu
        // ticks read the same settings back through CurrentSettings.
        case IDS_DVF_PARAMETERS: op->SetPDViewShowParameters(!op->GetPDViewShowParameters()); return true;
        case IDS_DVF_DEPOT: op->SetPDViewShowDepot(!op->GetPDViewShowDepot()); return true;
        case IDS_DVF_DESCRIPTION: ToggleDescriptionType(1); return true;
        case IDS_DVF_OUTPUT_ORDER: ToggleDescriptionType(2); return true;
        case IDS_DVF_NAVIGATION: ToggleDescriptionType(3); return true;
        case IDS_DVF_TIGHTEN: {
            bool mostly = false;
            // The state is read again rather than taken from the menu's tick. With mostly true the
            // call is SetTighten(false), with mostly false SetTighten(true); when the query
            // answers false nothing is set, yet the command counts as handled.
            if (op->GetTightenState(mostly)) op->SetTighten(!mostly);
            return true;
        }
        case IDS_DVF_TRANSPARENT: {
            bool mostly = false;
            if (op->GetTransparentState(mostly)) op->SetTransparent(!mostly);
            return true;
        }
        case IDS_DVF_USE_DYNAMIC_NAMES: op->SetUseDynamicNamesForNew(!op->GetUseDynamicNamesForNew()); return true;
        case IDS_DVF_AUTO_UPDATE_ON_CLOSE:
            op->SetAutoUpdateOnDataViewClose(!op->GetAutoUpdateOnDataViewClose());
            return true;
        case IDS_DVF_CONVERT_TO_DYNAMIC: ConvertAllNames(true); return true;
        case IDS_DVF_CONVERT_TO_CUSTOM: ConvertAllNames(false); return true;
        case IDS_DVF_SAVE_PREFERENCES: SavePreferences(); return true;
        default: return false;
    }
}

// ---- commands of their own ----

void ParticleDataView::ConvertAllNames(bool dynamic) {
    // The operator is used without a check, so callers must have made sure of it, as OnMenuCommand
    // does at its start.
    ICVNDataOperator* op = m_operator;
    // An empty graph returns before Begin, so it leaves no empty step in the undo list.
    if (op->NumSubOperators() == 0) return;
    theHold.Begin();
    // The redraw records enclose the name changes. Undo plays a step backwards and redo plays it
    // forwards, so the first record comes last on undo and the one added after the loop comes last
    // on redo; either way the redraw follows the restored names.
    op->HoldRedrawOnUndo();
    for (int i = 0; i < op->NumSubOperators(); ++i)
        if (IPDViewItem* item = ItemOf(op->GetSubOperator(i))) item->UseDynamicName(dynamic, false);
    op->HoldRedrawOnRedo();
    theHold.Accept(GetString(dynamic ? IDS_DVF_CONVERT_TO_DYNAMIC_STEP : IDS_DVF_CONVERT_TO_CUSTOM_STEP));
    if (m_dataMap && m_dataMap->m_hWnd) {
        m_dataMap->InvalidateView();
        // Sending the message paints at once, before the command returns, instead of waiting for
        // the message queue to get to it.
        m_dataMap->SendMessage(WM_PAINT);
    }
}

// Asks first and writes nothing unless the answer is Yes. A successful save is silent; a failed
// one shows a warning. Like ConvertAllNames it needs the operator to be set.
void ParticleDataView::SavePreferences() {
    const char* caption = GetString(IDS_DVF_PRODUCT_CAPTION);
    // Copied because both message boxes use the caption and other GetString calls come in between,
    // so it does not depend on the first pointer staying valid.
    CStr captionText(caption ? caption : "");
    const char* question = GetString(IDS_DVF_SAVE_PREFERENCES_QUESTION);
    HWND owner = GetActiveWindow();
    if (MessageBox(owner, question ? question : "", captionText.data(), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    if (m_operator->SaveDataViewPreferences()) return;
    const char* failed = GetString(IDS_DVF_CANNOT_SAVE_PREFERENCES);
    MessageBox(owner, failed ? failed : "", captionText.data(), MB_OK | MB_ICONWARNING);
}

// The map must not be null; OnMenuCommand tests it before the call. True says that the id was
// known, not that the operation found something to change.
bool ParticleDataView::RunGraphCommand(DataMap* map, UINT id) {
    switch (id) {
        case IDS_DVF_DELETE: map->DeleteSelected(); return true;
        case IDS_DVF_RENAME: map->RenameSelected(); return true;
        case IDS_DVF_FLIP: map->Flip(); return true;
        case IDS_DVF_MAKE_UNIQUE: map->MakeUnique(); return true;
        case IDS_DVF_GROUP: map->GroupSelected(); return true;
        case IDS_DVF_UNGROUP: map->UngroupSelected(); return true;
        case IDS_DVF_OPEN_GROUPS: map->OpenSelectedGroups(); return true;
        case IDS_DVF_CLOSE_GROUPS: map->CloseSelectedGroups(); return true;
        case IDS_DVF_ATTACH: map->AttachSelected(); return true;
        case IDS_DVF_DETACH: map->DetachSelected(); return true;
        default: return false;
    }
}

// ---- the toolbar ----

INT_PTR ParticleDataView::ToolbarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG has stored the view. Messages can arrive before that, which is why
    // the cases below test it.
    auto* view = reinterpret_cast<ParticleDataView*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    switch (message) {
        case WM_INITDIALOG:
            SetWindowLongPtr(hwnd, GWLP_USERDATA, LONG_PTR(lParam));
            return TRUE;
        case WM_DESTROY:
            // A parent gets WM_DESTROY before its children are destroyed, so the toolbar control
            // still exists when its interface is released. Clearing the member turns later SetTool
            // and UpdateToolbarButtons calls into no-ops.
            if (view && view->m_toolbar) {
                ReleaseICustToolbar(view->m_toolbar);
                view->m_toolbar = nullptr;
            }
            return FALSE;
        case WM_SIZE:
            if (wParam != SIZE_MINIMIZED) InvalidateRect(hwnd, nullptr, TRUE);
            return FALSE;
        case WM_COMMAND:
            if (!view) return FALSE;
            // The button's own check state is not read. The press is treated as a toggle of the
            // frame's state, and the checks are set from that state afterwards.
            switch (LOWORD(wParam)) {
                case kToolPan: view->SetTool(kPanTool); return TRUE;
                case kToolDescription: view->ToggleDescriptionType(1); return TRUE;
                case kToolOutputOrder: view->ToggleDescriptionType(2); return TRUE;
                case kToolNavigation: view->ToggleDescriptionType(3); return TRUE;
                default: return FALSE;
            }
        default:
            return FALSE;
    }
}

void ParticleDataView::CreateToolbar() {
    // The view travels as the dialog's init parameter, and ToolbarProc stores it in the window's
    // user data during WM_INITDIALOG.
    m_toolbarPanel = CreateDialogParam(ModuleHandle(), MAKEINTRESOURCE(kToolbarPanel), m_hWnd, ToolbarProc,
                                       reinterpret_cast<LPARAM>(this));
    if (!m_toolbarPanel) {
        HostAssert("ParticleDataView", __LINE__, "the toolbar panel");
        return;
    }
    // If the control is missing, the panel stays without buttons and m_toolbar stays null, which
    // the other toolbar methods test for.
    m_toolbar = GetICustToolbar(GetDlgItem(m_toolbarPanel, kToolbarControl));
    if (!m_toolbar) {
        HostAssert("ParticleDataView", __LINE__, "the toolbar control");
        return;
    }
    m_toolbar->SetImage(GetDataViewState().frame.toolbarImages);
    const COLORREF highlight = ColorMan()->GetColor(kHighlightColor);
    for (const ToolDef& tool : kTools) {
        // The same picture serves the released and the pressed state, once for enabled and once
        // for disabled, so a pressed button differs by its highlight colour. Pictures are 16 by 15
        // in buttons of 22 by 20.
        m_toolbar->AddTool(ToolButtonItem(CBT_CHECK, tool.image, tool.image, tool.disabledImage, tool.disabledImage,
                                          16, 15, 22, 20, tool.id));
        if (ICustButton* button = m_toolbar->GetICustButton(tool.id)) {
            button->SetHighlightColor(highlight);
            button->SetTooltip(TRUE, GetString(tool.tooltip));
        }
    }
    // Gives the three panel buttons their first enabled and checked state. The pan button is not
    // among them; SetTool looks after it.
    UpdateToolbarButtons();
}

// Choosing the active tool again returns to select: with pan active, SetTool(kPanTool) gives
// kSelectTool, and so does SetTool(kSelectTool). Without a toolbar the tool does not change.
void ParticleDataView::SetTool(int mode) {
    if (!m_toolbar) return;
    const int next = mode == m_tool ? kSelectTool : mode;
    ICustButton* pan = m_toolbar->GetICustButton(kToolPan);
    if (m_tool != kSelectTool && pan) pan->SetCheck(FALSE);
    // Stored before the message goes out: SendMessage runs the graph window's handler before it
    // returns, and whatever that reads from the frame must already be the new tool.
    m_tool = next;
    if (!m_dataMap || !m_dataMap->m_hWnd) return;
    if (next == kSelectTool) {
        m_dataMap->SendMessage(kDataMapCancelMode);
    } else {
        if (pan) pan->SetCheck(TRUE);
        m_dataMap->SendMessage(kDataMapPanTool);
    }
}

// Type 2 while 2 is set gives 0, no panel; type 2 while 1 is set gives 2. One setting holds the
// choice, so two of these panels cannot be on together.
void ParticleDataView::ToggleDescriptionType(int type) {
    if (!m_operator) return;
    m_operator->SetPDViewDescriptionType(m_operator->GetPDViewDescriptionType() == type ? 0 : type);
}

// Brings the buttons in line with the settings, whoever changed them. Safe to repeat, since a
// button that already agrees is not touched.
void ParticleDataView::UpdateToolbarButtons() {
    if (!m_operator || !m_toolbar) return;
    const FrameSettings s = CurrentSettings();
    const bool band = s.showParameters || s.showDepot;
    const std::pair<int, int> buttons[] = {{kToolDescription, 1}, {kToolOutputOrder, 2}, {kToolNavigation, 3}};
    for (const auto& [id, type] : buttons) {
        ICustButton* button = m_toolbar->GetICustButton(id);
        if (!button) continue;
        // A BOOL may be any non-zero value for true, so it is compared with FALSE before being set
        // against a bool. Enable is called on a difference alone, which spares needless repaints.
        if ((button->IsEnabled() != FALSE) != band) button->Enable(band ? TRUE : FALSE);
        // With type 0 none of the three is pressed. A disabled button keeps its check, so the
        // stored choice is still visible when the band's panels are hidden.
        const bool pressed = s.descriptionType == type;
        if ((button->IsChecked() != FALSE) != pressed) button->SetCheck(pressed ? TRUE : FALSE);
    }
}

}  // namespace RADudeda
