// Block items: members, state answers, undo steps, geometry, regions,
// sockets, colours, pictures and the mouse answers of a block box.
#include "dataoperator/dataview/items/DataMapBlockItem.h"

#include <algorithm>

#include "core/IPDViewItem.h"
#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/DataViewStrings.h"
#include "dataoperator/dataview/DataViewUtilities.h"
#include "dataoperator/dataview/RedrawDataMapRestoreObj.h"
#include "dataoperator/dataview/items/DMHook.h"
#include "dataoperator/dataview/items/ItemRegions.h"
#include "dataoperator/dataview/items/DataMapGroupItem.h"
#include "dataoperator/dataview/items/ItemMenus.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "common/PluginCommon.h"
#include "host/base/Assert.h"
#include "host/base/Log.h"
#include "host/object/Hold.h"
#include "host/object/ReferenceTarget.h"
#include "host/scene/Interface.h"
#include "host/ui/Gdi.h"

namespace RADudeda {

// Shows a chain of two or more sub-operators as one box with a row for each member. What belongs
// to the whole block, such as place, width, open state, selection, inputs and filter, is read from
// and written to the item Head() returns, while Tail() supplies the output. Layout places the
// sockets, and widths, regions and hit tests are worked out from that. Most rectangles are in
// layout coordinates, so map or window points must be converted first. The mouse handlers pass a
// code along in the hit record: a press sets it, a move turns it into a drag and the release
// settles it.
IMPLEMENT_DYNAMIC(DMBlock, DMOperator)

namespace {

constexpr int kRowHeight = 21;   // one member row
constexpr int kClosedHeight = 30;
constexpr int kBand = 17;        // the name band left of the body
constexpr int kHookRow = 7;
constexpr int kSocket = 9;
constexpr int kMinWidth = 32;    // the closed picture (28) plus 4
constexpr int kMaxWidth = 2000;
// GetMinWidth compares the stored filter place with this value to choose between its two ways of
// measuring an open block.
constexpr int kDefaultFilterPlace = 8;

constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kGrey = 0x757575;       // 117, 117, 117
constexpr COLORREF kLightGrey = 0xD6D6D6;  // 214, 214, 214
// COLORREF keeps blue in the high byte and red in the low one, which is why the digits run
// opposite to the decimal red, green, blue beside them.
constexpr COLORREF kDragged = 0xAA140F;    // 15, 20, 170
constexpr COLORREF kPartner = 0x52EBF7;    // 247, 235, 82

using namespace item_regions;

// PtInRect leaves out the right and bottom edges, so touching rectangles such as a row's icon and
// label do not both claim a point.
bool InRect(const RECT& r, POINT p) { return PtInRect(&r, p) != FALSE; }

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

void ReportBlockError(int stringId) {
    // During an undo or redo the message goes to the log, so that no dialog opens in the middle of
    // the restore.
    if (theHold.RestoreOrRedoing()) {
        GetHostLog().LogEntry(SYSLOG_ERROR, NO_DIALOG, "Data View", "%s", GetStringOrEmpty(stringId));
        return;
    }
    ShowErrorMessage(stringId);
}

// ---- construction ----

DMBlock::DMBlock(const std::vector<ReferenceTarget*>& chain, DataMap* owner) : DMOperator(owner) {
    // Created empty at once so that m_band has a valid region handle even if the constructor
    // returns early.
    m_band.Attach(CreateRectRgn(0, 0, 0, 0));
    // A chain that is too short leaves the member lists empty and creates no hooks, which is one
    // reason why the methods test Head() or the index before use.
    if (chain.size() < 2) {
        ReportBlockError(IDS_DV_CANNOT_CREATE_BLOCK);
        return;
    }
    m_subops = chain;
    // Null members are kept as null states so that m_subops and m_states stay matched by index.
    for (ReferenceTarget* sub : chain) m_states.push_back(sub ? GetPDViewItemInterface(sub) : nullptr);
    m_iconSize = SIZE{21, 21};
    IPDViewItem* head = Head();
    int inputs = head ? std::clamp(head->NumInputs(), 0, IPDViewItem::kMaxSockets) : 0;
    for (int i = 0; i < inputs; ++i) m_inputs.push_back(InputSocket{new DMInputHook(m_owner, this), RECT{0, 0, 0, 0}});
    m_filter = new DMFilterHook(m_owner, this);
    if (Tail() && Tail()->HasOutput()) m_output = new DMOutputHook(m_owner, this);
    LinksChanged();

    LOGFONT lf{};
    lf.lfHeight = 14;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Arial");
    if (!m_bandFont.CreateFontIndirect(&lf)) HostAssert("DataMapBlockItem", __LINE__, "band font");
    // The same LOGFONT is used again, so the italic font keeps the height and face set for the
    // band font.
    lf.lfItalic = TRUE;
    lf.lfQuality = ANTIALIASED_QUALITY;
    if (!m_blockItalicFont.CreateFontIndirect(&lf)) HostAssert("DataMapBlockItem", __LINE__, "italic font");

    Layout();
    // GetMinWidth reads the socket rectangles of an open block, so a first layout has to come
    // before it. If the width is then raised, a second layout is needed because the filter socket
    // is placed from the right edge.
    if (head && StoredWidth() < GetMinWidth()) {
        head->SetWidth(GetMinWidth());
        Layout();
    }
}

DMBlock::~DMBlock() = default;

// Does the full refresh that is needed when sockets may appear or vanish, as on opening and
// closing. SetWidth calls UpdateLayout alone.
void DMBlock::Layout() {
    UpdateLayout();
    UpdateHookLayouts();
    UpdateHookVisibility();
}

// The caller passes its own line so that the assertion points to the method that got the bad
// index, not to this helper.
bool DMBlock::ValidMember(int i, int line) {
    if (i >= 0 && i < NumViewItems()) return true;
    HostAssert("DataMapBlockItem", line, "member index outside the block");
    return false;
}

IPDViewItem* DMBlock::GetViewItem(int member) {
    return ValidMember(member, __LINE__) ? m_states[size_t(member)] : nullptr;
}

ReferenceTarget* DMBlock::GetSubOperator(int member) {
    return ValidMember(member, __LINE__) ? m_subops[size_t(member)] : nullptr;
}

bool DMBlock::IsOpen() { return Head() && Head()->GetOpen(); }

int DMBlock::StoredWidth() { return StoredWidthOf(Head()); }

POINT DMBlock::StoredLocation() { return StoredLocationOf(Head()); }

// An open block of three members is 21 * 3 + 4 = 67 high; a closed one is 30 high whatever its
// member count.
int DMBlock::BodyHeight() { return IsOpen() ? kRowHeight * NumViewItems() + 4 : kClosedHeight; }

// Flipping reverses the rows: with three members, member 0 stands in row 2. Members keep their
// index, so code that needs a position must go through here.
int DMBlock::RowOf(int i) { return IsFlipped() ? NumViewItems() - 1 - i : i; }

// ---- labels ----

CStr DMBlock::GetLabel() { return Head() ? Head()->GetBlockName() : CStr(); }

// The dynamic name counts only if it is in use and could be fetched; otherwise the stored name is
// returned. A bad index gives the "no name" text without an assertion.
CStr DMBlock::GetMemberLabel(int i) {
    IPDViewItem* s = i >= 0 && i < NumViewItems() ? m_states[size_t(i)] : nullptr;
    if (!s) return CStr(GetStringOrEmpty(IDS_DV_NO_NAME));
    CStr dynamic;
    if (s->IsUsingDynamicName() && s->GetDynamicName(dynamic)) return dynamic;
    return s->GetName();
}

// ---- selection ----

bool DMBlock::IsSelected() { return Head() && Head()->GetBlockSelected(); }

void DMBlock::Select(bool select, bool undo) {
    if (!Head()) return;
    DataViewUndoStep step(m_owner, undo);
    Head()->SetBlockSelected(select);
    step.Accept(select ? IDS_DV_SELECT_SUBOP : IDS_DV_DESELECT_SUBOP);
    ClearGroupCaches();
    if (m_owner) m_owner->InvalidateMapRect(GetRect());
}

void DMBlock::SetBoxSelected(bool on, bool undo) { Select(on, undo); }

void DMBlock::Deselect(bool undo) {
    // Checked before the undo step is opened, so that deselecting an unselected block does not
    // leave an empty step.
    if (!Head() || !Head()->GetBlockSelected()) return;
    DataViewUndoStep step(m_owner, undo);
    Head()->SetBlockSelected(false);
    step.Accept(IDS_DV_DESELECT_SUBOP);
    ClearGroupCaches();
    if (m_owner) m_owner->InvalidateMapRect(GetRect());
}

// Clears the box selection flag of the members, which is separate from the block's own selection.
// The first loop makes sure there is something to clear before an undo step starts.
void DMBlock::BoxDeselect(bool undo) {
    bool any = false;
    for (IPDViewItem* s : m_states) any = any || (s && s->GetBoxSelected());
    if (!any) return;
    DataViewUndoStep step(m_owner, undo);
    for (IPDViewItem* s : m_states)
        if (s) s->SetBoxSelected(false);
    step.Accept(IDS_DV_BOX_DESELECT);
    ClearGroupCaches();
    if (m_owner) m_owner->InvalidateMapRect(GetRect());
}

// A negative index asks whether any member is selected; an index past the end is simply not
// selected. Either of the two member flags counts.
bool DMBlock::IsMemberSelected(int i) {
    if (i >= NumViewItems()) return false;
    auto selected = [](IPDViewItem* s) { return s && (s->GetSelected() || s->GetBoxSelected()); };
    if (i < 0) return std::any_of(m_states.begin(), m_states.end(), selected);
    return selected(m_states[size_t(i)]);
}

void DMBlock::SelectMember(int i) {
    if (i < 0 || i >= NumViewItems() || !m_states[size_t(i)]) return;
    m_states[size_t(i)]->SetSelected(true);
    if (m_owner) m_owner->InvalidateMapRect(GetRect());
}

// Clears both flags, since IsMemberSelected would still report the member if one stayed set. With
// neither set it returns without a redraw.
void DMBlock::DeselectMember(int i) {
    if (i < 0 || i >= NumViewItems() || !m_states[size_t(i)]) return;
    IPDViewItem* s = m_states[size_t(i)];
    if (s->GetSelected()) {
        s->SetSelected(false);
        if (s->GetBoxSelected()) s->SetBoxSelected(false);
    } else if (s->GetBoxSelected()) {
        s->SetBoxSelected(false);
    } else {
        return;
    }
    if (m_owner) m_owner->InvalidateMapRect(GetRect());
}

// ---- activity, comments ----

bool DMBlock::IsActive() { return Head() && Head()->IsBlockActive(); }

void DMBlock::EditMemberComments(int i, POINT p) {
    if (i < 0 || i >= NumViewItems() || !m_states[size_t(i)] || !m_owner) return;
    // The point (0, 0) stands for "no point given" and is replaced by the last right click, which
    // OnRButtonUp stores.
    if (p.x == 0 && p.y == 0) p = m_lastRightClick;
    POINT loc = GetLocation();
    POINT view = m_owner->GetViewOrigin();
    // From box to map by adding the location, then to the window by taking off the view origin:
    // location (100,50), point (20,30) and view (40,10) give (80,70).
    POINT at{loc.x + p.x - view.x, loc.y + p.y - view.y};
    if (m_owner->m_hWnd) m_owner->ClientToScreen(&at);
    HWND parent = GetCOREInterface() ? GetCOREInterface()->GetMAXHWnd() : nullptr;
    m_states[size_t(i)]->EditComments(parent, at.x, at.y);
}

// The mark's region is built once at (0, 0), so the point is shifted to it: past the 21 wide icon
// and 1 down. With a title origin of (1,10), the point (24,13) becomes (2,2), which lies in the
// triangle.
bool DMBlock::OnCommentsMark(int i, POINT p) {
    POINT o = GetTitleOrigin(i);
    return InRegion(m_comments, POINT{p.x - o.x - 21, p.y - o.y - 1});
}

// True means that the point is on some member's label, and onMark tells whether it is on the mark
// as well. On false both outputs are left untouched, so callers must not read them.
bool DMBlock::HitTestComments(POINT point, int& onMark, int& member) {
    POINT p = ToLayoutPoint(point);
    if (!InRegion(m_outline, p) || !IsOpen()) return false;
    for (int i = 0; i < NumViewItems(); ++i) {
        if (!InRect(GetLabelRect(i), p)) continue;
        member = i;
        IPDViewItem* s = m_states[size_t(i)];
        if (s && s->HasComments() && OnCommentsMark(i, p)) {
            m_highlight = 0;
            onMark = 1;
        } else {
            onMark = 0;
        }
        return true;
    }
    return false;
}

// ---- location, size, order, flip ----

POINT DMBlock::GetLocation() { return m_moving ? m_dragLocation : StoredLocation(); }

void DMBlock::SetLocation(POINT location, bool undo) {
    if (!Head()) return;
    DataViewUndoStep step(m_owner, undo);
    // Both coordinates are clamped before they are stored; the readers of stored socket places
    // clamp again for themselves.
    Head()->SetLocation(ClampMapCoordinate(location.x), ClampMapCoordinate(location.y));
    step.Accept(IDS_DV_MOVE_BLOCK);
}

void DMBlock::MoveBy(POINT delta) {
    if (Head()) DragBy(Head(), delta);
}

// A closed block ignores the stored width and takes the least one. While a resize is under way the
// dragged width is used, so the stored one can stay unchanged until the end.
int DMBlock::GetWidth() {
    if (!IsOpen()) return GetMinWidth();
    if (m_resizing) return m_dragWidth;
    return StoredWidth();
}

void DMBlock::SetWidth(int width) {
    if (!Head()) return;
    // Both limits are exclusive. For a closed block GetMaxWidth equals GetMinWidth, so no width
    // passes and the stored one is kept for reopening.
    if (!(GetMinWidth() < width && width < GetMaxWidth())) return;
    // Asks for an undo step of its own only when no hold is open; otherwise the change belongs to
    // the one already running.
    DataViewUndoStep step(m_owner, !theHold.Holding());
    Head()->SetWidth(width);
    step.Accept(IDS_DV_RESIZE_BLOCK);
    UpdateLayout();
}

void DMBlock::ResizeBy(int dx) {
    if (Head()) ResizeDragBy(Head(), dx);
}

void DMBlock::SetZOrder(int z) {
    if (Head()) Head()->SetZOrder(z);
}

bool DMBlock::CanFlip() {
    // all_of is true for an empty list, so this has to be tested first. A true result also
    // promises that no member is null, and IsFlipped and Flip rely on that when they use the
    // pointers unchecked.
    if (m_states.empty()) return false;
    return std::all_of(m_states.begin(), m_states.end(), [](IPDViewItem* s) { return s && s->CanFlip(); });
}

bool DMBlock::IsFlipped() { return CanFlip() && Head()->IsFlipped(); }

void DMBlock::Flip(bool undo) {
    if (!CanFlip()) return;
    DataViewUndoStep step(m_owner, undo);
    for (IPDViewItem* s : m_states) s->Flip();
    step.Accept(IDS_DV_FLIP);
}

void DMBlock::ClearHighlight() {
    m_extracted.clear();
    m_highlight = 0;
    m_pressedMember = -1;
    if (m_owner) m_owner->InvalidateMapRect(GetRect());
}

// ---- renaming ----

DMNameEdit* DMBlock::BeginRename(int member) {
    if (member != -1 && !ValidMember(member, __LINE__)) return nullptr;
    IPDViewItem* s = member == -1 ? Head() : m_states[size_t(member)];
    if (!s || !m_owner) return nullptr;
    int w = GetSize().cx;
    RECT r;
    if (member == -1) {
        r = Rect(-kBand, 0, w, 18);
    } else {
        POINT o = GetTitleOrigin(member);
        r = Rect(o.x + 21, o.y + 1, w - 2, o.y + 19);
    }
    // The rectangle is in layout coordinates; adding the layout origin gives map coordinates, and
    // taking off the view origin gives those of the window.
    POINT origin = GetLayoutOrigin();
    POINT view = m_owner->GetViewOrigin();
    OffsetRect(&r, origin.x - view.x, origin.y - view.y);
    auto* edit = new DMNameEdit(s, m_owner, member == -1 ? DMNameEdit::kBlockName : DMNameEdit::kSubopName);
    if (!edit->CreateEditor(r)) {
        delete edit;
        return nullptr;
    }
    return edit;
}

// ---- geometry ----

SIZE DMBlock::GetSize() { return SIZE{IsOpen() ? GetWidth() : GetMinWidth(), BodyHeight()}; }

// Adds 7 for a socket row with inputs or filter and 7 for the output row. Three open members with
// both rows make 67 + 14 = 81, and 83 after growing by 1 on each side. The name band extends the
// box 17 to the left of its location.
RECT DMBlock::GetRect() {
    int w = GetSize().cx;
    int h = BodyHeight() + ((HasFilter() || HasInputs()) ? kHookRow : 0) + (HasOutput() ? kHookRow : 0);
    POINT loc = GetLocation();
    int top = GetLayoutOrigin().y;
    RECT r = Rect(loc.x - kBand, top, loc.x + w, top + h);
    InflateRect(&r, 1, 1);
    return r;
}

// Upper left corner of a member's row, on which the icon, label, comments mark and rename
// rectangles are all based. For the middle one of three members it lies 21 + 3 below the upper
// socket row, or 21 + 1 when flipped.
POINT DMBlock::GetTitleOrigin(int member) {
    if (!ValidMember(member, __LINE__)) return POINT{0, 0};
    int t = GetRowHeight();
    return POINT{1, t + kRowHeight * RowOf(member) + (IsFlipped() ? 1 : 3)};
}

RECT DMBlock::GetIconRect(int i) {
    POINT o = GetTitleOrigin(i);
    return Rect(o.x, o.y, o.x + 21, o.y + 21);
}

RECT DMBlock::GetLabelRect(int i) {
    POINT o = GetTitleOrigin(i);
    return Rect(o.x + 21, o.y, o.x + GetSize().cx - 17, o.y + 21);
}

// The area is 28 by 26, the size at which GetClosedBitmap loads its picture, so the two must
// change together.
RECT DMBlock::GetClosedPictureRect() {
    int t = GetRowHeight();
    return IsFlipped() ? Rect(1, t + 1, 29, t + 27) : Rect(1, t + 3, 29, t + 29);
}

POINT DMBlock::GetActivityButtonOrigin() {
    SIZE s = GetSize();
    return POINT{s.cx - 11, GetRowHeight() + s.cy - 11};
}

POINT DMBlock::GetTextOrigin(int i) {
    if (!ValidMember(i, __LINE__)) return POINT{0, 0};
    IPDViewItem* s = m_states[size_t(i)];
    int x = s && s->HasIcon() ? 28 : 6;
    int y = IsFlipped() ? kRowHeight * RowOf(i) + 17 : kRowHeight * RowOf(i) + 13 + GetRowHeight();
    return POINT{x, y};
}

// Unlike the icon and label rectangles, this one is returned in map coordinates.
RECT DMBlock::GetMemberRect(int i) {
    if (!ValidMember(i, __LINE__)) return RECT{0, 0, 0, 0};
    POINT o = GetTitleOrigin(i);
    RECT r = Rect(o.x, o.y, GetSize().cx, o.y + kRowHeight);
    POINT origin = GetLayoutOrigin();
    OffsetRect(&r, origin.x, origin.y);
    return r;
}

// ---- sockets ----

bool DMBlock::HasOutput() { return Tail() && Tail()->HasOutput(); }

// An open block shows its filter socket even when nothing is connected; a closed one shows it only
// with a filter node. HasInputs and IsInputVisible follow the same rule.
bool DMBlock::HasFilter() {
    if (!Head()) return false;
    return IsOpen() || Head()->GetFilterNode() != nullptr;
}

bool DMBlock::HasInputs() {
    IPDViewItem* h = Head();
    if (!h) return false;
    if (IsOpen()) return h->NumInputs() > 0;
    for (int i = 0; i < h->NumInputs(); ++i)
        if (h->GetInputNode(i)) return true;
    return false;
}

bool DMBlock::IsInputVisible(int input) {
    IPDViewItem* h = Head();
    if (!h || input < 0) return false;
    if (IsOpen()) return input < h->NumInputs();
    return h->GetInputNode(input) != nullptr;
}

void DMBlock::LayoutSockets() {
    LayoutChanged();
    IPDViewItem* head = Head();
    // The hooks were created for the input count at construction. If the head now reports another
    // count, the sockets stay where they are, because the indexes would no longer match m_inputs.
    if (!head || NumInputHooks() != head->NumInputs()) return;
    bool flipped = IsFlipped();
    int t = GetRowHeight();
    int h = BodyHeight();
    int w = GetWidth();
    // Inputs and filter use the row above the body and the output the row below; flipping swaps
    // the two.
    auto upperRow = [&](int left) { return Rect(left, 0, left + kSocket, t); };
    auto lowerRow = [&](int left) { return Rect(left, t + h, left + kSocket, t + h + kHookRow); };
    int fa, fb, fc;
    head->GetFilterLocation(fa, fb, fc);
    fc = ClampMapCoordinate(fc);
    if (IsOpen()) {
        for (int i = 0; i < NumInputHooks(); ++i) {
            if (!IsInputVisible(i)) continue;
            int a, b, c;
            head->GetInputLocation(i, a, b, c);
            c = ClampMapCoordinate(c);
            m_inputs[size_t(i)].rect = flipped ? lowerRow(c - 1) : upperRow(c - 1);
        }
        if (HasOutput()) {
            int ox, oy;
            Tail()->GetOutputLocation(ox, oy);
            // The inner max keeps the upper limit from falling below the lower one. At a width of
            // 20, w - 17 would be 3, so the limit becomes 8 and the socket's left edge is 7.
            int x = Clamp(ClampMapCoordinate(ox), 8, std::max(8, w - 17));
            m_outputSocket = flipped ? upperRow(x - 1) : lowerRow(x - 1);
        }
        // The filter's place is counted from the right edge, so it moves along when the width
        // changes. At width 100 and place 8 the socket spans 83 to 92.
        if (HasFilter()) m_filterSocket = flipped ? lowerRow(w - fc - kSocket) : upperRow(w - fc - kSocket);
        return;
    }
    // Closed: the wired inputs in index order, with the filter where its open
    // socket stands among their open sockets (the open left-to-right order).
    std::vector<int> order;
    for (int i = 0; i < NumInputHooks(); ++i)
        if (IsInputVisible(i)) order.push_back(i);
    if (HasFilter()) {
        // Uses the stored width, not the closed one, because the comparison is about where the
        // sockets stand in the open block.
        int filterLeft = StoredWidth() - fc - kSocket;
        auto at = std::find_if(order.begin(), order.end(), [&](int i) {
            int a, b, c;
            head->GetInputLocation(i, a, b, c);
            return ClampMapCoordinate(c) - 1 > filterLeft;
        });
        // -2 marks the filter in the order. With wired inputs whose open left edges are 7 and 59
        // and a filter at 40, the order becomes 0, -2, 1, and the slots begin at 7, 23 and 39. If
        // no input lies further right, the filter goes last.
        order.insert(at, -2);
    }
    for (size_t k = 0; k < order.size(); ++k) {
        int x = 7 + 16 * int(k);
        RECT r = flipped ? lowerRow(x - 1) : Rect(x, 0, x + kSocket, kHookRow);
        if (order[k] == -2)
            m_filterSocket = r;
        else
            m_inputs[size_t(order[k])].rect = r;
    }
    if (HasOutput()) m_outputSocket = flipped ? upperRow(7) : lowerRow(7);
}

void DMBlock::UpdateHookVisibility() {
    if (Head()) ShowHooks(Head()->GetFilterNode() != nullptr);
}

// A closed block answers -3, meaning no socket. Otherwise the result is an input index, -1 for the
// output or -2 for the filter, so callers test for > -3.
int DMBlock::HitTestSockets(POINT p) {
    if (!Head() || !IsOpen()) return -3;
    return SocketAt(p, Head()->GetFilterNode() != nullptr);
}

int DMBlock::SnapSocketPosition(int index, int& left) { return SnapOnSocketRow(index, left); }

// Returns the marker's place relative to its socket, not to the box. The height is kept from going
// below 0, and a closed block answers (0, 0).
POINT DMBlock::GetHookLocation(DMHook* hook) {
    if (!Head() || !IsOpen()) return POINT{0, 0};
    int index = GetHookIndex(hook);
    if (index >= 0) {
        int a, b, c;
        Head()->GetInputLocation(index, a, b, c);
        int x = ClampMapCoordinate(a) - int(m_inputs[size_t(index)].rect.left);
        // The socket stands 1 left of its stored place: a marker straight
        // over the place is straight over the socket.
        if (std::abs(x) < 2) x = 0;
        return POINT{x, std::max(0, ClampMapCoordinate(b))};
    }
    if (index == -2) {
        int fa, fb, fc;
        Head()->GetFilterLocation(fa, fb, fc);
        // The stored filter place counts from the right edge, so the subtraction is the other way
        // round. With width 100 and the socket's right edge at 92, a stored 8 gives 0 and a stored
        // 20 gives -12, which is 12 to the left.
        return POINT{(GetWidth() - int(m_filterSocket.right)) - ClampMapCoordinate(fa), std::max(0, ClampMapCoordinate(fb))};
    }
    if (index == -1 && Tail()) {
        int ox, oy;
        Tail()->GetOutputLocation(ox, oy);
        return POINT{ClampMapCoordinate(ox) - int(m_outputSocket.left), std::max(0, ClampMapCoordinate(oy))};
    }
    return POINT{0, 0};
}

void DMBlock::SetHookLocation(DMHook* hook, POINT p) {
    // A block's input and output sockets stand 1 left of their stored places.
    if (Head()) MoveSocket(hook, p, Head(), Tail(), 1);
}

// ---- widths ----

int DMBlock::GetMinWidth() {
    IPDViewItem* head = Head();
    if (!head) return kMinWidth;
    int result;
    if (!IsOpen()) {
        int s = head->GetFilterNode() ? 1 : 0;
        for (int i = 0; i < NumInputHooks(); ++i)
            if (head->GetInputNode(i)) ++s;
        // Slots are 16 apart: three connected sockets need 16 * 3 + 9 = 57. One needs 25, which
        // the last line raises to 32.
        result = 16 * s + 9;
    } else {
        int fa, fb, fc;
        head->GetFilterLocation(fa, fb, fc);
        fc = ClampMapCoordinate(fc);
        // Here the width must fit the rightmost input with the filter beyond it. An input at 40
        // and an output at 60 give max(56, 60) + 17 = 77.
        if (fc == kDefaultFilterPlace) {
            int b = 0;
            for (auto& in : m_inputs) b = std::max<int>(b, in.rect.left);
            int o = HasOutput() ? int(m_outputSocket.left) : 0;
            result = std::max(b + 16, o) + 17;
        } else {
            const RECT& f = m_filterSocket;
            int bL = 0, bR = 0;
            bool left = false, right = false;
            for (auto& in : m_inputs) {
                // A left edge of 0 or less is passed over, which includes the empty rectangle an
                // input has before it is first placed.
                if (in.rect.left <= 0) continue;
                // Looks for the rightmost input on each side of the filter. An input that overlaps
                // the filter socket passes both tests and limits the width from both sides.
                if (in.rect.left < f.right && (!left || in.rect.left > bL)) {
                    bL = in.rect.left;
                    left = true;
                }
                if (in.rect.right > f.left && (!right || in.rect.left > bR)) {
                    bR = in.rect.left;
                    right = true;
                }
            }
            // Keeps 16 between the left edges of the filter and of the nearest input on its left.
            // An input at 23 and a filter place of 40 give 88, and at that width the filter starts
            // at 88 - 40 - 9 = 39.
            int m = left ? bL + fc + 25 : fc + 17;
            if (right) m = std::max(m, bR + 17);
            int o = HasOutput() ? int(m_outputSocket.left) + 8 : 0;
            result = std::max(m, o);
        }
    }
    return std::max(result, kMinWidth);
}

int DMBlock::GetMaxWidth() {
    if (!Head()) return kMaxWidth;
    if (!IsOpen()) return GetMinWidth();
    return OpenMaxWidth(Head());
}

// ---- regions ----

void DMBlock::BuildSizeGripRegion() {
    int w = GetSize().cx, t = GetRowHeight();
    Replace(m_sizeGrip, CreateRectRgn(w - 4, t, w, t + BodyHeight()));
}

void DMBlock::BuildOpenCloseRegion() {
    POINT o = GetActivityButtonOrigin();
    // A triangle in the lower right corner of the body; it overlaps the strip of the size grip.
    Replace(m_openClose, Polygon({POINT{o.x - 1, o.y + 11}, POINT{o.x + 11, o.y + 11}, POINT{o.x + 11, o.y - 1}},
                                 ALTERNATE));
}

void DMBlock::BuildActivityRegion() {
    int t = GetRowHeight();
    Replace(m_band, CreateRectRgn(-kBand, t, 0, t + BodyHeight()));
}

void DMBlock::BuildCommentsRegion() {
    Replace(m_comments, Polygon({POINT{0, 0}, POINT{6, 0}, POINT{0, 6}}, ALTERNATE));
}

void DMBlock::BuildRegion() {
    if (NumViewItems() < 2) return;
    // Takes the open/close triangle out of the grip so that the corner belongs to one of them.
    // Both regions must be built before this runs.
    CombineRgn(HRGN(m_sizeGrip.m_hObject), HRGN(m_sizeGrip.m_hObject), HRGN(m_openClose.m_hObject), RGN_DIFF);
    HRGN outline = BodyAndSocketsOutline(BodyHeight());
    // The band lies left of the body and has to be joined in, because the mouse handlers reject
    // whatever is outside the outline before they look at the band.
    CombineRgn(outline, outline, HRGN(m_band.m_hObject), RGN_OR);
    ReplaceOutline(outline);
}

// ---- colours and pictures ----

COLORREF DMBlock::GetTextColor(int member) {
    bool active = IsActive();
    if (member == -1) {
        if (IsSelected()) return active ? kBlack : kGrey;
        return active ? kWhite : kLightGrey;
    }
    if (!ValidMember(member, __LINE__)) return kBlack;
    if (!active) return kGrey;
    IPDViewItem* s = m_states[size_t(member)];
    return s && s->IsActive() ? kBlack : kGrey;
}

COLORREF DMBlock::GetLabelColor() {
    if (m_highlight == 1) return IsSelected() ? kBlack : kWhite;
    return IsActive() ? kBlack : kGrey;
}

COLORREF DMBlock::GetFrameColor() {
    // A highlight wins over selection, and selection wins over activity.
    switch (m_highlight) {
        case 1:
            return IsSelected() ? kBlack : kWhite;
        case 2:
            return kDragged;
        case 3:
            return kPartner;
        default:
            if (IsSelected()) return kWhite;
            return IsActive() ? kBlack : kGrey;
    }
}

HBITMAP DMBlock::GetIconBitmap(int member) {
    if (!ValidMember(member, __LINE__)) return nullptr;
    IPDViewItem* s = m_states[size_t(member)];
    if (!s || !s->HasIcon()) return nullptr;
    return IsActive() && s->IsActive() ? s->GetActiveIcon() : s->GetInactiveIcon();
}

HBITMAP DMBlock::GetActivityBitmap() { return ActivityBitmap(IsActive(), IsOpen()); }

HBITMAP DMBlock::GetClosedBitmap() {
    static const int kIds[3] = {454, 455, 456};  // some members inactive, all active, block inactive
    int slot;
    if (!IsActive()) {
        slot = 2;
    } else {
        bool all = std::all_of(m_states.begin(), m_states.end(), [](IPDViewItem* s) { return s && s->IsActive(); });
        slot = all ? 1 : 0;
    }
    // Loaded on first use and kept for each state; a failed load stays null and is tried again on
    // the next call. With LR_SHARED the system owns the bitmap, so it must not be deleted here.
    if (!m_closedBitmaps[slot])
        m_closedBitmaps[slot] = static_cast<HBITMAP>(
            LoadImage(CorvaneShared::PluginModuleHandle(), MAKEINTRESOURCE(kIds[slot]), IMAGE_BITMAP, 28, 26, LR_SHARED));
    return m_closedBitmaps[slot];
}

// ---- mouse ----

bool DMBlock::OnMouseMove(UINT flags, POINT point, HitRecord& hit) {
    POINT p = ToLayoutPoint(point);
    if (!InRegion(m_outline, p)) return false;
    // Inside a closed group there is no drag, grip or socket handling, and just the icon test
    // below remains.
    if (!InClosedGroup()) {
        if (flags & MK_LBUTTON) {
            // With the left button down, the code of the press becomes a drag: 9 or 11 turns into
            // 5, and 10, set on the size grip, into 6. Once there it stays, wherever on the box
            // the mouse goes.
            if (hit.code == 5 || hit.code == 6) return true;
            if (hit.code == 9 || hit.code == 11) {
                hit.code = 5;
                return true;
            }
            if (hit.code == 10) {
                hit.code = 6;
                return true;
            }
        }
        if (InRegion(m_openClose, p)) return false;
        if (InRegion(m_sizeGrip, p)) {
            if (IsOpen()) hit.code = 10;
            return true;
        }
        if (HitTestSockets(p) > -3) {
            hit.code = 13;
            return true;
        }
    }
    bool onIcon = false;
    if (IsOpen()) {
        for (int i = 0; i < NumViewItems() && !onIcon; ++i) onIcon = InRect(GetIconRect(i), p);
    } else {
        onIcon = InRect(GetClosedPictureRect(), p);
    }
    hit.code = onIcon ? 11 : 0;
    return true;
}

bool DMBlock::OnLButtonDown(UINT, POINT point, HitRecord& hit) {
    POINT p = ToLayoutPoint(point);
    if (!InRegion(m_outline, p)) return false;
    // The pressed look is set before it is known what was hit; the branches that do not want it
    // set m_highlight back to 0.
    if (hit.code == 0 || hit.code == 11) {
        m_highlight = 1;
        if (m_owner) m_owner->InvalidateMapRect(GetRect());
    }
    bool closedGroup = InClosedGroup();
    if (!closedGroup && InRegion(m_openClose, p)) {
        bool open = !Head()->GetOpen();
        // The area is taken before the open state changes, because the height of the box depends
        // on that state.
        if (m_owner) m_owner->InvalidateMapRect(GetRect());
        DataViewUndoStep step(m_owner, true);
        Head()->SetOpen(open);
        step.Accept(open ? IDS_DV_ROLLOUT_SUBOP : IDS_DV_ROLLUP_SUBOP);
        m_highlight = 0;
        Layout();
        return true;
    }
    if (InRegion(m_band, p)) {
        hit.code = 9;
        return true;
    }
    if (!closedGroup) {
        // Stored on a miss too, so a socket remembered from an earlier press is replaced by -3.
        // Sockets come before the grip and the rows, and a hit ends the search.
        m_pressedSocket = HitTestSockets(p);
        if (m_pressedSocket > -3) {
            m_highlight = 0;
            if (m_owner) m_owner->InvalidateMapRect(GetRect());
            hit.code = 17;
            return true;
        }
    }
    // A closed block has no rows or grip to press, so the rest of its area acts like the band.
    if (!IsOpen()) {
        hit.code = 9;
        return true;
    }
    if (!closedGroup && InRegion(m_sizeGrip, p)) {
        hit.code = 10;
        return true;
    }
    for (int i = 0; i < NumViewItems(); ++i) {
        IPDViewItem* s = m_states[size_t(i)];
        // The mark lies within the label's rectangle, so it has to be tested first or the label
        // would take the click.
        if (s && s->HasComments() && OnCommentsMark(i, p)) {
            m_highlight = 0;
            EditMemberComments(i, POINT{p.x + 12, p.y + 12});
            return true;
        }
        if (InRect(GetIconRect(i), p)) {
            m_highlight = 1;
            if (m_owner) m_owner->InvalidateMapRect(GetRect());
            hit.code = 9;
            return true;
        }
        if (InRect(GetLabelRect(i), p)) {
            m_highlight = 0;
            if (m_owner) m_owner->InvalidateMapRect(GetRect());
            m_pressedMember = i;
            hit.code = 12;
            hit.sub = i;
            return true;
        }
    }
    return false;
}

bool DMBlock::OnLButtonUp(UINT, POINT point, HitRecord& hit) {
    // Presses on a socket (17) and code 15 are not settled here; returning false leaves the record
    // as it is.
    if (hit.code == 17 || hit.code == 15) return false;
    POINT p = ToLayoutPoint(point);
    if (!InRegion(m_outline, p)) return false;
    m_highlight = 0;
    if (m_owner) m_owner->InvalidateMapRect(GetRect());
    switch (hit.code) {
        case 1:
        case 2:
        case 12:
            for (int i = 0; i < NumViewItems(); ++i)
                if (InRect(GetLabelRect(i), p)) {
                    // Code -1 with the member's index reports a completed click on a label.
                    // Released elsewhere on the box, the press keeps its code.
                    hit.code = -1;
                    hit.sub = i;
                }
            break;
        // The end of a drag, or of a press on the grip that did not move, just resets the code. A
        // move has turned 9 into 5 by then, so dragging a member by its icon does not switch it on
        // or off.
        case 5:
        case 6:
        case 10:
            hit.code = 0;
            return true;
        case 9:
        case 11:
            if (!IsOpen() || InRegion(m_band, p)) {
                hit.code = -1;
                return true;
            }
            for (int i = 0; i < NumViewItems(); ++i) {
                IPDViewItem* s = m_states[size_t(i)];
                if (!s || !InRect(GetIconRect(i), p)) continue;
                // Read before Activate, because the name of the undo step depends on the old
                // state. The icon rectangles do not overlap, so one release switches at most one
                // member.
                bool active = s->IsActive();
                DataViewUndoStep step(m_owner, true);
                s->Activate(!active, nullptr, true);
                if (m_owner) m_owner->InvalidateView();
                step.Accept(active ? IDS_DV_DEACTIVATE_SUBOP : IDS_DV_ACTIVATE_SUBOP);
            }
            return true;
        default:
            break;
    }
    if (!InClosedGroup() && InRegion(m_sizeGrip, p)) hit.code = 10;
    return true;
}

bool DMBlock::OnRButtonUp(UINT, POINT point, HitRecord& hit) {
    POINT p = ToLayoutPoint(point);
    if (!InRegion(m_outline, p)) return false;
    // Kept before the menu opens, so that EditMemberComments can fall back on this point when it
    // is given (0, 0).
    m_lastRightClick = p;
    // Stays -1 when the click is on no label, and the menu is then built for the block instead of
    // a member.
    hit.sub = -1;
    for (int i = 0; i < NumViewItems(); ++i)
        if (InRect(GetLabelRect(i), p)) {
            hit.sub = i;
            break;
        }
    DMBlockMenu menu(this, m_owner, MenuScreenPoint(m_owner, point));
    if (menu.Build(hit.sub)) menu.Track();
    return true;
}

}  // namespace RADudeda
