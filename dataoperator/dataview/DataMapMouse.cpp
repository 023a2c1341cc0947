// The graph window's side of the mouse modes: every mouse message and the
// Shift, Ctrl and Alt keys go to the current mode, and the window runs the
// services the mode's flag word asks for, in a fixed order (see
// modes/DMMouseMode.h for the flags).
//
// A mode is never destroyed while its own code runs: between the hit test of
// an event and the install of the next mode, requests to replace the mode
// (a rebuild, messages 0x467, 0x469 and 0x46A, a rename, NextMode itself)
// only record the mode asked for, and the last request is installed when
// the handling ends. While a mode runs a modal dialog (IsBusy) the window
// ignores mouse and key input and the mode messages, and holds rebuilds back.
//
// A drag places what it carries from where the button is let go, however
// few moves the pointer sent on its way: before a left release the window
// shows the current mode the release point as a move with the button held
// whenever that mode has not seen the point (no move came between the press
// and the release, the release lies elsewhere than the last move, or the
// last move installed the mode, which starts from the press). A mode that
// such a move installs in its turn gets the point as well, so a press
// followed at once by a far release drags as a sequence of moves would.
//
// The middle button toggles the frame's pan tool (message 0x46A to the
// parent, which answers with 0x46A or 0x469); a press is ignored while a mode
// other than the pan tool's holds the mouse captured, so a drag is never cut
// off in its middle.
#include <memory>

#include "core/ICVNDataOperator.h"
#include "dataoperator/dataview/DMMenu.h"
#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/DataViewState.h"
#include "dataoperator/dataview/items/MouseVisitors.h"
#include "dataoperator/dataview/modes/NameEditMode.h"
#include "dataoperator/dataview/modes/NormalMode.h"
#include "dataoperator/dataview/modes/PrePanToolMode.h"

namespace RADudeda {

namespace {

bool IsPanMode(const DMMouseMode* mode) {
    return mode && (mode->GetId() == kPrePanToolMode || mode->GetId() == kPanToolMode);
}

}  // namespace

void DataMap::SetMouseMode(DMMouseMode* mode, bool updateCursor) {
    if (!mode) return;
    std::unique_ptr<DMMouseMode> owned(mode);
    if (mode == m_mode.get()) {
        owned.release();
        return;
    }
    if (m_modeDepth > 0) {
        if (m_pendingMode.get() == mode) {
            owned.release();
            m_pendingCursor = m_pendingCursor || updateCursor;
            return;
        }
        m_pendingMode = std::move(owned);
        m_pendingCursor = m_pendingCursor || updateCursor;
        return;
    }
    InstallMode(std::move(owned), updateCursor);
}

void DataMap::InstallMode(std::unique_ptr<DMMouseMode> mode, bool updateCursor) {
    // The old mode goes first (a dragging mode gives its capture up), then the
    // new one becomes current.
    std::unique_ptr<DMMouseMode> old = std::move(m_mode);
    m_mode = std::move(mode);
    ++m_modeSerial;
    old.reset();
    if (updateCursor && m_hWnd) SendMessage(WM_SETCURSOR, WPARAM(m_hWnd), MAKELPARAM(HTCLIENT, 0));
}

void DataMap::BeginNameEdit(DMNameEdit* edit) {
    if (edit) SetMouseMode(new NameEditMode(edit, this), true);
}

void DataMap::RunModeAction(DMMouseMode* mode, int index) {
    GraphCallback* action = mode->GetActionCallback(index);
    if (!action) return;
    ApplyCallback(action);
    if (auto* update = dynamic_cast<ItemUpdateCallback*>(action)) update->Update(this);
}

void DataMap::OnMouseEvent(int event, UINT keyFlags, POINT point) {
    if (!m_mode || m_mode->IsBusy()) return;
    DataViewState& state = GetDataViewState();
    if (event == kEventLButtonDown) state.lastPressWindow = m_hWnd;
    DMMouseMode* mode = m_mode.get();
    const int oldId = mode->GetId();
    unsigned flags = 0;
    bool changed = false;
    {
        ++m_modeDepth;
        mode->SetPoint(point);
        m_pointModeSerial = m_modeSerial;
        m_lastModePoint = point;
        bool hit = false;
        GraphMouseCallback* callback = mode->GetMouseCallback(event);
        const unsigned itemsDestroyed = m_itemsDestroyed;
        if (callback) {
            callback->SetMessage(keyFlags, point);
            hit = ApplyCallback(callback) != 0;
        }
        // A right release opens the item's menu during the visit; what it
        // hit is kept for the entry chosen there (posted, it may arrive
        // after moves that change the mode).
        if (event == kEventRButtonUp)
            m_rightHit = hit && callback && callback->m_hitItem && itemsDestroyed == m_itemsDestroyed
                             ? RightHit{callback->m_hitItem, callback->m_hit.sub, callback->m_point}
                             : RightHit{};
        flags = mode->HandleEvent(event, hit, keyFlags);
        if (event == kEventLButtonDown && mode->GetId() == kPreMoveHookMode) SetGroupCacheEnabled(false);
        if (event == kEventRButtonUp && flags == 0) ShowBackgroundMenu(point);
        if (flags & kModeDo) mode->Do(event, hit);
        for (int i = 1; i <= 4; ++i)
            if (flags & (kModeAction1 << (i - 1))) RunModeAction(mode, i);
        if (flags & kModeNext) {
            DMMouseMode* next = mode->NextMode(event, hit);
            // NextMode's answer is the latest request of this handling.
            if (next && next != mode) SetMouseMode(next, true);
        }
        --m_modeDepth;
        if (m_pendingMode) {
            bool cursor = m_pendingCursor;
            m_pendingCursor = false;
            InstallMode(std::move(m_pendingMode), cursor);
            changed = true;
        }
    }
    const int newId = m_mode->GetId();
    bool clearCache = false;
    if (event == kEventLButtonDown)
        clearCache = newId == kPreMoveMode || (changed && oldId == kPreSizeMode && newId == kSizeMode);
    else if (event == kEventLButtonUp)
        clearCache = changed && oldId == kDoLinkHookMode && newId == kNormalMode;
    else if (event == kEventRButtonUp)
        clearCache = changed && oldId == kCutWireMode && newId == kNormalMode;
    if (clearCache) SetGroupCacheEnabled(false);
    if (flags & kModeScrollRanges) {
        UpdateScrollRanges();
        RefreshNavigator();
    }
    if ((flags & kModeRepaint) && m_hWnd) SendMessage(WM_PAINT);
    if (event == kEventLButtonUp || event == kEventLButtonDown || event == kEventRButtonUp)
        SetGroupCacheEnabled(true);
    if ((flags & kModeRebuild) && m_hWnd) SendMessage(kDataMapRebuild);
}

void DataMap::ShowBackgroundMenu(POINT point) {
    DMMenu menu(this, point);
    if (!menu.Build()) return;
    POINT screen = point;
    ClientToScreen(&screen);
    m_menuOpen = true;
    m_menuPoint = point;
    menu.TrackPopupMenu(TPM_RIGHTBUTTON, screen.x, screen.y, this);
    m_menuOpen = false;
}

void DataMap::OnModifierKey(int keyEvent, UINT key) {
    if (!m_mode || m_mode->IsBusy()) return;
    ++m_modeDepth;
    DMMouseMode* next = m_mode->OnKey(keyEvent, key);
    if (next && next != m_mode.get()) SetMouseMode(next, true);
    --m_modeDepth;
    if (m_pendingMode) {
        bool cursor = m_pendingCursor;
        m_pendingCursor = false;
        InstallMode(std::move(m_pendingMode), cursor);
    }
}

// The multi-selection modes last while their key is held, and the graph
// learns of a key from its own key messages. A key pressed or let go while
// the keyboard was elsewhere (a parameter's edit in the side panel, another
// window) would leave a Shift+click replacing the selection, or a plain
// click after it toggling: a press carries what is held (Shift and Ctrl in
// its flags, Alt in the keyboard state), and the mode follows that first.
// Only an Alt seen held enters the deselection mode; its end stays with the
// key's own release, which the keyboard state of a message sent straight
// to the window may not show.
void DataMap::FollowHeldKeys(UINT keyFlags) {
    if (!m_mode || m_mode->IsBusy()) return;
    const int id = m_mode->GetId();
    const bool shift = (keyFlags & MK_SHIFT) != 0, control = (keyFlags & MK_CONTROL) != 0;
    if (id == kNormalMode) {
        if (shift || control)
            OnModifierKey(kEventKeyDown, shift ? VK_SHIFT : VK_CONTROL);
        else if (::GetKeyState(VK_MENU) < 0)
            OnModifierKey(kEventKeyDown, VK_MENU);
    } else if (id == kMultySelectionMode && !shift && !control) {
        OnModifierKey(kEventKeyUp, VK_SHIFT);
    }
}

// ---- messages ----

void DataMap::OnMouseMove(UINT flags, CPoint point) { OnMouseEvent(kEventMove, flags, point); }
void DataMap::OnLButtonUp(UINT flags, CPoint point) {
    MoveToRelease(flags, point);
    m_leftPressed = false;
    OnMouseEvent(kEventLButtonUp, flags, point);
}
void DataMap::OnLButtonDown(UINT flags, CPoint point) {
    TakeKeyboard();
    FollowHeldKeys(flags);
    m_leftPressed = true;
    OnMouseEvent(kEventLButtonDown, flags, point);
}

void DataMap::MoveToRelease(UINT keyFlags, POINT point) {
    // Only a press of this window makes a drag: a release that arrives
    // without one moves nothing.
    if (!m_leftPressed) return;
    // A mode installed by the move gets it too (a drag mode that its
    // pre-mode starts at the press); a return to the normal mode ends it.
    for (int i = 0; i < 3; ++i) {
        if (!m_mode || m_mode->IsBusy()) return;
        if (m_pointModeSerial == m_modeSerial && m_lastModePoint.x == point.x && m_lastModePoint.y == point.y) return;
        if (i > 0 && m_mode->GetId() == kNormalMode) return;
        OnMouseEvent(kEventMove, keyFlags | MK_LBUTTON, point);
    }
}
void DataMap::OnRButtonUp(UINT flags, CPoint point) { OnMouseEvent(kEventRButtonUp, flags, point); }
void DataMap::OnRButtonDown(UINT flags, CPoint point) {
    TakeKeyboard();
    FollowHeldKeys(flags);
    OnMouseEvent(kEventRButtonDown, flags, point);
}

// A press in the graph takes the keyboard from a field of the frame's panels
// (a parameter's edit, the depot), which keeps the keys it uses: the Data
// View's keys reach the graph again. The in-place name edit is the graph's
// own child and keeps the keyboard; its mode ends it.
void DataMap::TakeKeyboard() {
    if (!m_hWnd) return;
    HWND focus = ::GetFocus();
    if (focus != m_hWnd && !(focus && ::IsChild(m_hWnd, focus))) ::SetFocus(m_hWnd);
}

void DataMap::OnMButtonDown(UINT, CPoint) {
    if (!m_mode || m_mode->IsBusy()) return;
    // A drag in progress keeps the mouse: the pan tool would end it without
    // its mode finishing.
    const void* owner = GetDataViewState().captureOwner;
    if (owner && owner == m_mode.get() && !IsPanMode(m_mode.get()) && ::GetCapture() == m_hWnd) return;
    if (CWnd* parent = GetParent()) parent->SendMessage(kDataMapPanTool);
}

void DataMap::OnMButtonUp(UINT, CPoint) {
    if (!m_mode || m_mode->IsBusy() || !IsPanMode(m_mode.get())) return;
    if (CWnd* parent = GetParent()) parent->SendMessage(kDataMapPanTool);
}

void DataMap::OnKeyDown(UINT key, UINT, UINT) {
    if (key == VK_SHIFT || key == VK_CONTROL) OnModifierKey(kEventKeyDown, key);
    Default();
}

void DataMap::OnKeyUp(UINT key, UINT, UINT) {
    if (key == VK_SHIFT || key == VK_CONTROL) OnModifierKey(kEventKeyUp, key);
    Default();
}

void DataMap::OnSysKeyDown(UINT key, UINT, UINT) {
    if (key == VK_MENU) OnModifierKey(kEventKeyDown, key);
    Default();
}

void DataMap::OnSysKeyUp(UINT key, UINT, UINT) {
    if (key == VK_MENU) OnModifierKey(kEventKeyUp, key);
    Default();
}

BOOL DataMap::OnSetCursor(CWnd*, UINT, UINT) {
    if (m_mode && m_mode->GetCursor()) {
        ::SetCursor(m_mode->GetCursor());
        return TRUE;
    }
    return BOOL(Default());
}

LRESULT DataMap::OnNormalModeMessage(WPARAM, LPARAM) {
    if (m_mode && m_mode->IsBusy()) return 0;
    SetMouseMode(new NormalMode(), false);
    return 0;
}

LRESULT DataMap::OnCancelModeMessage(WPARAM, LPARAM) {
    if (m_mode && m_mode->IsBusy()) return 0;
    m_panTool = false;
    SetMouseMode(new NormalMode(), true);
    return 0;
}

LRESULT DataMap::OnPanToolMessage(WPARAM, LPARAM) {
    if (m_mode && m_mode->IsBusy()) return 0;
    m_panTool = true;
    SetMouseMode(new PrePanToolMode(this), true);
    return 0;
}

}  // namespace RADudeda
