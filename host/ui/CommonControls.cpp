// The tree view and the list view (see CommonControls.h). Each keeps its items
// in its window object; item handles of the tree are checked against the set
// of live items before use, so a stale handle is refused instead of followed.
// Notifications go to the parent as WM_NOTIFY with the control id in wParam;
// a handler may destroy the control, so every step after a notification
// checks that the window still lives.
#include "host/ui/CommonControls.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "host/ui/ControlPaint.h"
#include "host/ui/WindowImpl.h"

using namespace ui::detail;

namespace {


// Implements the window procedures of a tree view and a list view. Each message first fetches the
// state object owned by the window, which Tree or LV creates on first use. The tree is flattened
// into rows whenever geometry is needed, with the scroll position as a row index; the list keeps a
// flat vector laid out column by column and scrolls by whole columns. Painting, hit testing and
// item rectangles share the same geometry helpers, so they agree. User-driven selection and
// expansion run through SelectNode, ExpandNode and LvSetState, which ask the parent, change the
// state, then report it. RegisterCommonControls ties both procedures to their class names.
int TextHeight(HWND hwnd)
{
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, hwnd->font ? hwnd->font : GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return std::max<LONG>(1, tm.tmHeight);
}

// Measures with the control's own font, or the default GUI font if it has none. The previous font
// is selected back before the screen DC is released, so the DC is returned as it was lent.
int TextWidth(HWND hwnd, const std::string& text)
{
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, hwnd->font ? hwnd->font : GetStockObject(DEFAULT_GUI_FONT));
    SIZE s;
    GetTextExtentPoint32(dc, text.c_str(), int(text.size()), &s);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return s.cx;
}

// CLR_DEFAULT is kept in the state and translated at the moment of use, so a changed system colour
// shows at the next paint.
COLORREF Resolve(COLORREF c, int sysIndex) { return c == CLR_DEFAULT ? GetSysColor(sysIndex) : c; }

// Fills in the header and sends it synchronously. Callers pass the header that leads a larger
// structure, so the parent can cast lParam back to the full type. The result is 0 without a
// parent, which the callers take as no objection.
LRESULT Notify(HWND hwnd, NMHDR& hdr, UINT code)
{
    hdr.hwndFrom = hwnd;
    hdr.idFrom = UINT_PTR(hwnd->id);
    hdr.code = code;
    HWND parent = GetParent(hwnd);
    if (!parent)
        return 0;
    return SendMessage(parent, WM_NOTIFY, WPARAM(hwnd->id), reinterpret_cast<LPARAM>(&hdr));
}

// Cuts the text to fit and terminates it: "Camera" into a buffer of 4 becomes "Cam". A null buffer
// or a size of 0 or less is left untouched, which also keeps size - 1 from wrapping.
void CopyText(const std::string& text, char* buffer, int size)
{
    if (!buffer || size <= 0)
        return;
    size_t n = std::min(text.size(), size_t(size) - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

// ---------------------------------------------------------------------------
// Tree view

struct TreeNode {
    std::string text;
    int image = 0;
    // Drawn in place of image while the item is selected.
    int selectedImage = 0;
    LPARAM param = 0;
    // May be true for an item without children; CollectRows then simply adds no rows below it.
    bool expanded = false;
    int childrenFlag = -1; // TVIF_CHILDREN as given; -1: from the real children
    // Null for a root item, whose siblings are then TreeState::roots.
    TreeNode* parent = nullptr;
    // Display order only; the nodes are owned through TreeState::live.
    std::vector<TreeNode*> children;
};

// One line of the flattened tree. Depth is 0 for a root item and grows by one per level.
struct Row {
    TreeNode* node;
    int depth;
};

// The live set owns the nodes, while roots and the children vectors just order them. A node must
// therefore enter and leave both structures together, as InsertNode and DeleteNode do.
struct TreeState : ControlState {
    std::vector<TreeNode*> roots;
    std::unordered_set<TreeNode*> live;
    // Null or a live node; DeleteNode clears it when the selected node goes.
    TreeNode* selected = nullptr;
    // Image lists are borrowed: the destructor frees nodes but leaves both lists to whoever set
    // them.
    HIMAGELIST images = nullptr;
    HIMAGELIST stateImages = nullptr;
    COLORREF bk = CLR_DEFAULT;
    COLORREF text = CLR_DEFAULT;
    int indent = 19;
    int itemHeight = 0; // 0: from the font and the images
    int top = 0;        // first visible row
    bool focused = false;
    // Set while UpdateTreeScroll runs. SetScrollInfo can show or hide the bar and so resize the
    // client area, and the WM_SIZE that follows would enter the function again.
    bool updatingScroll = false;

    // Walks the flat live set rather than the hierarchy, so each node is freed once and no
    // recursion is needed. The parent gets no TVN_DELETEITEM on this path.
    ~TreeState() override
    {
        for (TreeNode* n : live)
            delete n;
    }
};

// Creates the state on first use, whichever message comes first. The cast holds because a tree
// window gets its control object here. The reference is good for as long as the window keeps that
// object, hence the IsWindow checks after notifications.
TreeState& Tree(HWND hwnd)
{
    if (!hwnd->control)
        hwnd->control = std::make_unique<TreeState>();
    return static_cast<TreeState&>(*hwnd->control);
}

// Looks the handle up by its value before anything dereferences it. Null, TVI_ROOT and the handle
// of a deleted item are not in the set and give null.
TreeNode* NodeOf(TreeState& st, HTREEITEM h)
{
    auto* n = reinterpret_cast<TreeNode*>(h);
    return st.live.count(n) ? n : nullptr;
}
HTREEITEM HandleOf(TreeNode* n) { return reinterpret_cast<HTREEITEM>(n); }

// An explicit flag outranks the real children. A flag of 1 on an empty item shows an expand
// button, so the parent can add the children when TVN_ITEMEXPANDING arrives; 0 hides the button
// even if children exist.
bool HasChildren(const TreeNode* n) { return n->childrenFlag >= 0 ? n->childrenFlag > 0 : !n->children.empty(); }

std::vector<TreeNode*>& Siblings(TreeState& st, TreeNode* n) { return n->parent ? n->parent->children : st.roots; }

// Walks depth first, each node before its children, and skips what lies below a collapsed node. An
// expanded A holding B, followed by C, gives A at depth 0, B at 1 and C at 0.
void CollectRows(const std::vector<TreeNode*>& nodes, int depth, std::vector<Row>& rows)
{
    for (TreeNode* n : nodes) {
        rows.push_back({n, depth});
        if (n->expanded)
            CollectRows(n->children, depth + 1, rows);
    }
}

// Built afresh on each call, so it matches the current expansion state. The rows hold plain node
// pointers: do not keep them across a notification, whose handler may delete nodes.
std::vector<Row> Rows(TreeState& st)
{
    std::vector<Row> rows;
    CollectRows(st.roots, 0, rows);
    return rows;
}

// Gives -1 for a node hidden below a collapsed ancestor, as well as for null.
int RowIndex(const std::vector<Row>& rows, const TreeNode* n)
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].node == n)
            return int(i);
    return -1;
}

// An explicit height wins. Otherwise the taller of text and image decides: a 13 pixel font with 16
// pixel images gives max(16, 18) = 18, and without images 16.
int TreeItemHeight(HWND hwnd, TreeState& st)
{
    if (st.itemHeight > 0)
        return st.itemHeight;
    int cx = 0, cy = 0;
    if (st.images)
        ImageList_GetIconSize(st.images, &cx, &cy);
    return std::max(TextHeight(hwnd) + 3, cy + 2);
}

// Counts whole rows: a client height of 100 with rows of 18 gives 5. The minimum of 1 keeps paging
// and the clamp meaningful in a tiny window.
int TreeVisibleRows(HWND hwnd, TreeState& st)
{
    RECT r;
    GetClientRect(hwnd, &r);
    return std::max(1, int(r.bottom) / TreeItemHeight(hwnd, st));
}

// Brings st.top into range and passes the result to the scroll bar. Other code may set st.top to a
// rough value as long as it calls this afterwards. It needs calling whenever the row count, row
// height or client size changes.
void UpdateTreeScroll(HWND hwnd, TreeState& st)
{
    if (st.updatingScroll)
        return;
    st.updatingScroll = true;
    int n = int(Rows(st).size());
    int page = TreeVisibleRows(hwnd, st);
    // With 30 rows and a page of 10 the top row can be at most 20; with fewer rows than a page it
    // is 0.
    st.top = std::clamp(st.top, 0, std::max(0, n - page));
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    // nMax is the last row's index, not the count. With nMax 29 and a page of 10 the bar stops at
    // 20, the same limit as the clamp above.
    si.nMax = std::max(0, n - 1);
    si.nPage = UINT(page);
    si.nPos = st.top;
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
    st.updatingScroll = false;
}

// Horizontal geometry of a row: the column of its button and lines, its image
// and its label.
struct RowGeometry {
    int buttonLeft, buttonRight; // the cell holding the expand button (may be empty)
    int imageLeft, imageRight;
    int labelLeft, labelRight;
};

// Example with TVS_LINESATROOT, indent 19, depth 1 and 16 pixel images: level 2, button cell 19 to
// 38, image 40 to 56, label from 58. Without that style a root item has level 0 and an empty
// button cell. The x values are client coordinates, as the tree does not scroll sideways.
RowGeometry Geometry(HWND hwnd, TreeState& st, const Row& row)
{
    int level = row.depth + ((hwnd->style & TVS_LINESATROOT) ? 1 : 0);
    RowGeometry g;
    g.buttonRight = level * st.indent;
    g.buttonLeft = std::max(0, g.buttonRight - st.indent);
    int cx = 0, cy = 0;
    if (st.images)
        ImageList_GetIconSize(st.images, &cx, &cy);
    g.imageLeft = g.buttonRight + 2;
    g.imageRight = g.imageLeft + cx;
    g.labelLeft = g.imageRight + (cx ? 2 : 0);
    // The 4 extra pixels are the margins around the text; PaintTree starts the text 2 pixels in.
    g.labelRight = g.labelLeft + TextWidth(hwnd, row.node->text) + 4;
    return g;
}

// A null node gives an item with a null handle and zero values, which is how "no item" is
// reported. The text is not included, so a handler that wants it has to ask with TVM_GETITEM.
void FillItem(const TreeNode* n, TVITEM& item)
{
    item.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    item.hItem = HandleOf(const_cast<TreeNode*>(n));
    item.lParam = n ? n->param : 0;
    item.iImage = n ? n->image : 0;
    item.iSelectedImage = n ? n->selectedImage : 0;
    item.state = n && n->expanded ? TVIS_EXPANDED : 0;
    item.stateMask = TVIS_EXPANDED | TVIS_SELECTED;
}

// Scrolls just far enough: with a page of 5 and top 0, row 12 sets top to 8, so rows 8 to 12 show.
// A node without a row, hidden under a collapsed ancestor, changes nothing; callers expand the
// ancestors first.
void EnsureRowVisible(HWND hwnd, TreeState& st, TreeNode* n)
{
    auto rows = Rows(st);
    int i = RowIndex(rows, n);
    if (i < 0)
        return;
    int page = TreeVisibleRows(hwnd, st);
    if (i < st.top)
        st.top = i;
    else if (i >= st.top + page)
        st.top = i - page + 1;
    UpdateTreeScroll(hwnd, st);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Selects an item (null clears); false when the parent vetoes the change or
// the control went away.
bool SelectNode(HWND hwnd, TreeNode* n, UINT action)
{
    TreeState& st = Tree(hwnd);
    // Selecting the current item again succeeds without any notification.
    if (n == st.selected)
        return true;
    NMTREEVIEW nm;
    nm.action = action;
    FillItem(st.selected, nm.itemOld);
    FillItem(n, nm.itemNew);
    // A nonzero answer is the veto. Nothing has been changed yet, so returning here leaves the old
    // selection in place.
    if (Notify(hwnd, nm.hdr, TVN_SELCHANGING) || !IsWindow(hwnd))
        return false;
    // The parent may have deleted either item meanwhile.
    if (n && !NodeOf(st, HandleOf(n)))
        return false;
    // Read again after the notification, because the handler may have moved or cleared the
    // selection.
    TreeNode* old = st.selected && NodeOf(st, HandleOf(st.selected)) ? st.selected : nullptr;
    // Stored before TVN_SELCHANGED goes out, so a handler that asks for the caret item gets the
    // new one.
    st.selected = n;
    InvalidateRect(hwnd, nullptr, TRUE);
    NMTREEVIEW done;
    done.action = action;
    FillItem(old, done.itemOld);
    FillItem(n, done.itemNew);
    if (n)
        EnsureRowVisible(hwnd, st, n);
    Notify(hwnd, done.hdr, TVN_SELCHANGED);
    return IsWindow(hwnd) != FALSE;
}

// A node does not count as its own ancestor, so collapsing the selected item leaves the selection
// alone.
bool IsAncestor(const TreeNode* a, const TreeNode* n)
{
    for (const TreeNode* p = n ? n->parent : nullptr; p; p = p->parent)
        if (p == a)
            return true;
    return false;
}

// Expects a live node. TRUE means that the item is in the wanted state, which includes the case
// where it already was and no notification was sent.
BOOL ExpandNode(HWND hwnd, TreeNode* n, UINT code)
{
    TreeState& st = Tree(hwnd);
    // The low two bits hold collapse, expand or toggle; further flags in the code are ignored.
    code &= 0x3;
    bool expand = code == TVE_EXPAND || (code == TVE_TOGGLE && !n->expanded);
    if (code != TVE_EXPAND && code != TVE_COLLAPSE && code != TVE_TOGGLE)
        return FALSE;
    if (expand == n->expanded)
        return TRUE;
    // HasChildren honours the explicit flag, so an item marked as having children gets past this
    // test while still empty and can be filled by the next notification.
    if (expand && !HasChildren(n))
        return FALSE;
    NMTREEVIEW nm;
    nm.action = expand ? TVE_EXPAND : TVE_COLLAPSE;
    FillItem(n, nm.itemNew);
    // The handler may refuse, destroy the control or delete this very item. After it returns, the
    // node may be touched only if it is still in the live set.
    if (Notify(hwnd, nm.hdr, TVN_ITEMEXPANDING) || !IsWindow(hwnd) || !NodeOf(st, HandleOf(n)))
        return FALSE;
    n->expanded = expand;
    // Collapsing hides the selection below: the collapsed item takes it.
    if (!expand && st.selected && IsAncestor(n, st.selected)) {
        if (!SelectNode(hwnd, n, TVC_UNKNOWN) || !NodeOf(st, HandleOf(n)))
            return IsWindow(hwnd);
    }
    // The number of rows has changed, so the scroll range and possibly the top row have to follow.
    UpdateTreeScroll(hwnd, st);
    InvalidateRect(hwnd, nullptr, TRUE);
    NMTREEVIEW done;
    done.action = nm.action;
    FillItem(n, done.itemNew);
    Notify(hwnd, done.hdr, TVN_ITEMEXPANDED);
    return TRUE;
}

// Deletes depth first, so the parent hears of the children before the item that held them. The
// loop runs over a copy because each nested call erases its node from n->children.
void DeleteNode(HWND hwnd, TreeState& st, TreeNode* n, bool notify)
{
    for (TreeNode* c : std::vector<TreeNode*>(n->children))
        DeleteNode(hwnd, st, c, notify);
    // Sent while the node is still live, so the handler can query the item, for instance to
    // release what its lParam refers to.
    if (notify && IsWindow(hwnd)) {
        NMTREEVIEW nm;
        FillItem(n, nm.itemOld);
        Notify(hwnd, nm.hdr, TVN_DELETEITEM);
    }
    // The handler may have deleted this node itself. The lookup compares the pointer without
    // following it.
    if (!st.live.count(n))
        return;
    auto& sib = Siblings(st, n);
    // Unlinking has to come before the delete: a pointer left in the sibling list would be
    // followed by the next call of Rows.
    sib.erase(std::remove(sib.begin(), sib.end(), n), sib.end());
    if (st.selected == n)
        st.selected = nullptr;
    st.live.erase(n);
    delete n;
}

// Adds the item without notifying the parent. An unknown parent handle gives null before anything
// is allocated.
TreeNode* InsertNode(HWND hwnd, TreeState& st, const TVINSERTSTRUCT& ins)
{
    TreeNode* parent = nullptr;
    // Null and TVI_ROOT both mean a root item.
    if (ins.hParent && ins.hParent != TVI_ROOT) {
        parent = NodeOf(st, ins.hParent);
        if (!parent)
            return nullptr;
    }
    auto* n = new TreeNode;
    const TVITEM& it = ins.item;
    if ((it.mask & TVIF_TEXT) && it.pszText)
        n->text = it.pszText;
    if (it.mask & TVIF_IMAGE)
        n->image = it.iImage;
    if (it.mask & TVIF_SELECTEDIMAGE)
        n->selectedImage = it.iSelectedImage;
    if (it.mask & TVIF_PARAM)
        n->param = it.lParam;
    // Sets the flag directly, without TVN_ITEMEXPANDING, so an item can be created already open
    // before it has children.
    if ((it.mask & TVIF_STATE) && (it.stateMask & TVIS_EXPANDED))
        n->expanded = (it.state & TVIS_EXPANDED) != 0;
    if (it.mask & TVIF_CHILDREN)
        n->childrenFlag = it.cChildren ? 1 : 0;
    n->parent = parent;
    auto& sib = parent ? parent->children : st.roots;
    // The end of the list is the default; it also applies when hInsertAfter names an item that is
    // not among these siblings.
    size_t pos = sib.size();
    if (ins.hInsertAfter == TVI_FIRST) {
        pos = 0;
    } else if (ins.hInsertAfter == TVI_SORT) {
        // Goes after items that compare equal, ignoring case: "beta" into "Alpha", "Beta", "delta"
        // lands at position 2. The search stops at the first greater text, so the result is in
        // order only if the siblings already were.
        pos = 0;
        while (pos < sib.size() && strcasecmp(sib[pos]->text.c_str(), n->text.c_str()) <= 0)
            ++pos;
    } else if (ins.hInsertAfter && ins.hInsertAfter != TVI_LAST) {
        auto it2 = std::find(sib.begin(), sib.end(), reinterpret_cast<TreeNode*>(ins.hInsertAfter));
        if (it2 != sib.end())
            pos = size_t(it2 - sib.begin()) + 1;
    }
    sib.insert(sib.begin() + long(pos), n);
    // From here on NodeOf accepts the handle and the state object owns the node.
    st.live.insert(n);
    UpdateTreeScroll(hwnd, st);
    InvalidateRect(hwnd, nullptr, TRUE);
    return n;
}

// The node is null exactly when the flags say TVHT_NOWHERE. A point beside the label still carries
// the row's node.
struct TreeHit {
    TreeNode* node = nullptr;
    UINT flags = TVHT_NOWHERE;
};

// Finds the row by division, then the part of it from Geometry. With top 10 and rows of 18 pixels,
// y = 40 gives 10 + 2, row 12. The tests run from left to right, so each needs just its right
// edge.
TreeHit HitTree(HWND hwnd, TreeState& st, POINT p)
{
    TreeHit hit;
    RECT r;
    GetClientRect(hwnd, &r);
    if (p.x < 0 || p.y < 0 || p.x >= r.right || p.y >= r.bottom)
        return hit;
    auto rows = Rows(st);
    int i = st.top + p.y / TreeItemHeight(hwnd, st);
    if (i < 0 || i >= int(rows.size()))
        return hit;
    RowGeometry g = Geometry(hwnd, st, rows[size_t(i)]);
    hit.node = rows[size_t(i)].node;
    // The whole indent cell acts as the button, not merely the small box drawn in it. Without
    // children or without TVS_HASBUTTONS the same spot is plain indent.
    if (p.x >= g.buttonLeft && p.x < g.buttonRight && HasChildren(hit.node) && (hwnd->style & TVS_HASBUTTONS))
        hit.flags = TVHT_ONITEMBUTTON;
    else if (p.x < g.imageLeft)
        hit.flags = TVHT_ONITEMINDENT;
    else if (p.x < g.imageRight)
        hit.flags = TVHT_ONITEMICON;
    else if (p.x < g.labelRight)
        hit.flags = TVHT_ONITEMLABEL;
    else
        hit.flags = TVHT_ONITEMRIGHT;
    return hit;
}

// Draws horizontal or vertical lines, leaving out the end point. Dots are chosen by whether x + y
// is even in client coordinates, not by distance from the start, so segments painted by
// neighbouring rows join without a break in the pattern.
void DottedLine(HDC dc, int x0, int y0, int x1, int y1, COLORREF c)
{
    if (x0 == x1) {
        for (int y = std::min(y0, y1); y < std::max(y0, y1); ++y)
            if ((x0 + y) % 2 == 0)
                SetPixelV(dc, x0, y, c);
    } else {
        for (int x = std::min(x0, x1); x < std::max(x0, x1); ++x)
            if ((x + y0) % 2 == 0)
                SetPixelV(dc, x, y0, c);
    }
}

// Paints background, then per row the lines, button, image and label. The button must follow the
// lines, since its filled box covers the place where they cross.
void PaintTree(HWND hwnd, TreeState& st, HDC dc, RECT r)
{
    COLORREF bk = Resolve(st.bk, COLOR_WINDOW);
    COLORREF fg = Resolve(st.text, COLOR_WINDOWTEXT);
    FillColor(dc, r, bk);
    auto rows = Rows(st);
    int h = TreeItemHeight(hwnd, st);
    bool lines = (hwnd->style & TVS_HASLINES) != 0;
    bool rootLines = (hwnd->style & TVS_LINESATROOT) != 0;
    const COLORREF lineColor = RGB(160, 160, 160);
    // Also draws the partly visible row at the bottom, which TreeVisibleRows does not count.
    for (int i = st.top, y = 0; i < int(rows.size()) && y < r.bottom; ++i, y += h) {
        const Row& row = rows[size_t(i)];
        TreeNode* n = row.node;
        RowGeometry g = Geometry(hwnd, st, row);
        int mid = y + h / 2;
        if (lines && (row.depth > 0 || rootLines)) {
            // Continuation lines of the ancestors that have later siblings.
            int level = row.depth + (rootLines ? 1 : 0);
            int col = level - 1;
            int cx = g.buttonLeft + st.indent / 2;
            auto& sib = Siblings(st, n);
            // A last sibling's vertical line ends at the row's middle, forming a corner. The very
            // first root item starts at the middle, as nothing lies above it.
            bool last = sib.back() == n;
            bool first = n->parent == nullptr && sib.front() == n;
            DottedLine(dc, cx, first ? mid : y, cx, last ? mid + 1 : y + h, lineColor);
            DottedLine(dc, cx, mid, g.buttonRight, mid, lineColor);
            TreeNode* a = n->parent;
            // Steps one column left for each ancestor. At depth 2 with root lines the own column
            // is 2, the parent's 1 and the grandparent's 0. An ancestor that is the last of its
            // siblings leaves its column empty.
            for (int c = col - 1; a && c >= 0; --c, a = a->parent) {
                auto& asib = Siblings(st, a);
                if (asib.back() != a && (a->parent || rootLines)) {
                    int ax = c * st.indent + st.indent / 2;
                    DottedLine(dc, ax, y, ax, y + h, lineColor);
                }
            }
        }
        if ((hwnd->style & TVS_HASBUTTONS) && HasChildren(n) && g.buttonRight > g.buttonLeft) {
            int cx = g.buttonLeft + st.indent / 2;
            // A 9 by 9 box centred on the line column, since right and bottom are exclusive. The
            // minus is 5 pixels wide, and a collapsed item gets the upright bar that turns it into
            // a plus.
            RECT box{cx - 4, mid - 4, cx + 5, mid + 5};
            FillColor(dc, box, RGB(255, 255, 255));
            HBRUSH frame = CreateSolidBrush(RGB(145, 145, 145));
            FrameRect(dc, &box, frame);
            DeleteObject(frame);
            RECT minus{cx - 2, mid, cx + 3, mid + 1};
            FillColor(dc, minus, RGB(0, 0, 0));
            if (!n->expanded) {
                RECT plus{cx, mid - 2, cx + 1, mid + 3};
                FillColor(dc, plus, RGB(0, 0, 0));
            }
        }
        bool sel = n == st.selected;
        if (st.images) {
            int cx = 0, cy = 0;
            ImageList_GetIconSize(st.images, &cx, &cy);
            ImageList_Draw(st.images, sel ? n->selectedImage : n->image, dc, g.imageLeft, y + (h - cy) / 2,
                           ILD_TRANSPARENT);
        }
        RECT label{g.labelLeft, y, g.labelRight, y + h};
        COLORREF textColor = fg;
        // Without the focus the selection shows only under TVS_SHOWSELALWAYS, and then in the
        // button face colour with normal text.
        if (sel && (st.focused || (hwnd->style & TVS_SHOWSELALWAYS))) {
            FillColor(dc, label, st.focused ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_BTNFACE));
            if (st.focused)
                textColor = GetSysColor(COLOR_HIGHLIGHTTEXT);
        }
        SetTextColor(dc, textColor);
        RECT tr{label.left + 2, y, label.right, y + h};
        DrawText(dc, n->text.c_str(), int(n->text.size()), &tr, DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
    }
}

// The row after or before a node in display order.
TreeNode* Neighbour(TreeState& st, TreeNode* n, int step)
{
    auto rows = Rows(st);
    int i = RowIndex(rows, n);
    if (i < 0)
        return nullptr;
    // Stepping past either end gives null, so the keyboard code keeps the current selection there.
    i += step;
    return i >= 0 && i < int(rows.size()) ? rows[size_t(i)].node : nullptr;
}

// Handles the tree's messages. The state reference is taken before the switch, so a case that goes
// on after a notification must first make sure that the window still exists.
LRESULT CALLBACK_Tree(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    TreeState& st = Tree(hwnd);
    switch (msg) {
    case WM_CREATE:
        UpdateTreeScroll(hwnd, st);
        return 0;
    case WM_PAINT:
        Paint(hwnd, [&](HDC dc, RECT r) { PaintTree(hwnd, st, dc, r); });
        return 0;
    // Claims the background as erased; PaintTree fills the whole area itself, and erasing first
    // would only cause flicker.
    case WM_ERASEBKGND:
        return 1;
    case WM_SIZE:
        UpdateTreeScroll(hwnd, st);
        return 0;
    case WM_SETFONT:
        // Runs first because the scroll update measures the rows with hwnd->font.
        DefWindowProc(hwnd, msg, wParam, lParam);
        UpdateTreeScroll(hwnd, st);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    // Asks a dialog to leave arrow keys and characters to the control instead of moving the focus
    // with them.
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        st.focused = msg == WM_SETFOCUS;
        InvalidateRect(hwnd, nullptr, TRUE);
        NMHDR hdr;
        Notify(hwnd, hdr, msg == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
        return 0;
    }
    case TVM_INSERTITEM: {
        auto* ins = reinterpret_cast<const TVINSERTSTRUCT*>(lParam);
        return ins ? reinterpret_cast<LRESULT>(InsertNode(hwnd, st, *ins)) : 0;
    }
    case TVM_DELETEITEM: {
        HTREEITEM h = reinterpret_cast<HTREEITEM>(lParam);
        // Null and TVI_ROOT both clear the whole tree. The loop uses a copy of the roots and
        // checks each against the live set, because a handler may delete a later root in the
        // meantime.
        if (h == TVI_ROOT || h == nullptr) {
            for (TreeNode* n : std::vector<TreeNode*>(st.roots))
                if (st.live.count(n))
                    DeleteNode(hwnd, st, n, true);
            st.top = 0;
        } else {
            TreeNode* n = NodeOf(st, h);
            if (!n)
                return FALSE;
            DeleteNode(hwnd, st, n, true);
        }
        if (IsWindow(hwnd)) {
            UpdateTreeScroll(hwnd, st);
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return TRUE;
    }
    case TVM_EXPAND: {
        TreeNode* n = NodeOf(st, reinterpret_cast<HTREEITEM>(lParam));
        return n ? ExpandNode(hwnd, n, UINT(wParam)) : FALSE;
    }
    case TVM_GETCOUNT:
        return LRESULT(st.live.size());
    case TVM_GETINDENT:
        return st.indent;
    case TVM_SETINDENT:
        // An indent below 8 is raised to 8.
        st.indent = std::max(8, int(wParam));
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case TVM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(wParam == TVSIL_STATE ? st.stateImages : st.images);
    case TVM_SETIMAGELIST: {
        HIMAGELIST& slot = wParam == TVSIL_STATE ? st.stateImages : st.images;
        HIMAGELIST old = slot;
        slot = reinterpret_cast<HIMAGELIST>(lParam);
        // New images can change the automatic row height, and with it the page size. The previous
        // list is returned to the caller, not destroyed.
        UpdateTreeScroll(hwnd, st);
        InvalidateRect(hwnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETNEXTITEM: {
        HTREEITEM h = reinterpret_cast<HTREEITEM>(lParam);
        // Null for an unknown handle, so the relations that start from an item then give null;
        // root, caret and first visible item do not depend on it.
        TreeNode* n = NodeOf(st, h);
        TreeNode* out = nullptr;
        switch (wParam) {
        case TVGN_ROOT:
            out = st.roots.empty() ? nullptr : st.roots.front();
            break;
        case TVGN_CARET:
            out = st.selected;
            break;
        case TVGN_CHILD:
            if (!h || h == TVI_ROOT)
                out = st.roots.empty() ? nullptr : st.roots.front();
            else if (n && !n->children.empty())
                out = n->children.front();
            break;
        case TVGN_PARENT:
            out = n ? n->parent : nullptr;
            break;
        case TVGN_NEXT:
        case TVGN_PREVIOUS:
            if (n) {
                auto& sib = Siblings(st, n);
                auto it = std::find(sib.begin(), sib.end(), n);
                if (wParam == TVGN_NEXT && it + 1 != sib.end())
                    out = *(it + 1);
                else if (wParam == TVGN_PREVIOUS && it != sib.begin())
                    out = *(it - 1);
            }
            break;
        case TVGN_FIRSTVISIBLE: {
            auto rows = Rows(st);
            out = st.top < int(rows.size()) ? rows[size_t(st.top)].node : nullptr;
            break;
        }
        case TVGN_NEXTVISIBLE:
        case TVGN_PREVIOUSVISIBLE:
            out = n ? Neighbour(st, n, wParam == TVGN_NEXTVISIBLE ? 1 : -1) : nullptr;
            break;
        default:
            break;
        }
        return reinterpret_cast<LRESULT>(out);
    }
    case TVM_SELECTITEM: {
        HTREEITEM h = reinterpret_cast<HTREEITEM>(lParam);
        TreeNode* n = NodeOf(st, h);
        // A null handle is a valid request to clear the selection, whereas any other handle that
        // is not live is refused.
        if (h && !n)
            return FALSE;
        if (wParam == TVGN_CARET) {
            // Opens the ancestors from the inside out, because the item has no row to scroll to
            // while one of them is collapsed. Each step asks the parent, and a refusal leaves the
            // selection as it was.
            if (n)
                for (TreeNode* p = n->parent; p; p = p->parent)
                    if (!p->expanded && !ExpandNode(hwnd, p, TVE_EXPAND))
                        return FALSE;
            return SelectNode(hwnd, n, TVC_UNKNOWN) ? TRUE : FALSE;
        }
        if (wParam == TVGN_FIRSTVISIBLE && n) {
            int i = RowIndex(Rows(st), n);
            if (i < 0)
                return FALSE;
            // The item becomes the top row if enough rows follow it; near the end UpdateTreeScroll
            // lowers the value so that the last page stays full.
            st.top = i;
            UpdateTreeScroll(hwnd, st);
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        return wParam == TVGN_DROPHILITE ? TRUE : FALSE;
    }
    case TVM_GETITEM: {
        auto* item = reinterpret_cast<TVITEM*>(lParam);
        TreeNode* n = item ? NodeOf(st, item->hItem) : nullptr;
        if (!n)
            return FALSE;
        if (item->mask & TVIF_TEXT)
            CopyText(n->text, item->pszText, item->cchTextMax);
        if (item->mask & TVIF_IMAGE)
            item->iImage = n->image;
        if (item->mask & TVIF_SELECTEDIMAGE)
            item->iSelectedImage = n->selectedImage;
        if (item->mask & TVIF_PARAM)
            item->lParam = n->param;
        if (item->mask & TVIF_CHILDREN)
            item->cChildren = HasChildren(n) ? 1 : 0;
        // A stateMask of 0 is taken as a request for every state bit that the tree tracks.
        if (item->mask & TVIF_STATE)
            item->state = ((n->expanded ? TVIS_EXPANDED : 0) | (n == st.selected ? TVIS_SELECTED : 0)) &
                          (item->stateMask ? item->stateMask : ~0u);
        return TRUE;
    }
    case TVM_SETITEM: {
        auto* item = reinterpret_cast<const TVITEM*>(lParam);
        TreeNode* n = item ? NodeOf(st, item->hItem) : nullptr;
        if (!n)
            return FALSE;
        if ((item->mask & TVIF_TEXT) && item->pszText)
            n->text = item->pszText;
        if (item->mask & TVIF_IMAGE)
            n->image = item->iImage;
        if (item->mask & TVIF_SELECTEDIMAGE)
            n->selectedImage = item->iSelectedImage;
        if (item->mask & TVIF_PARAM)
            n->param = item->lParam;
        if (item->mask & TVIF_CHILDREN)
            n->childrenFlag = item->cChildren ? 1 : 0;
        // Changes the expansion without TVN_ITEMEXPANDING or TVN_ITEMEXPANDED. The scroll update
        // below is needed because the row count may differ afterwards.
        if ((item->mask & TVIF_STATE) && (item->stateMask & TVIS_EXPANDED))
            n->expanded = (item->state & TVIS_EXPANDED) != 0;
        UpdateTreeScroll(hwnd, st);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case TVM_GETITEMRECT: {
        auto* rect = reinterpret_cast<RECT*>(lParam);
        if (!rect)
            return FALSE;
        HTREEITEM h;
        // The caller stores the item handle in the first bytes of the rectangle that is to receive
        // the answer. Copying the bytes reads it without treating a RECT as a handle, and it must
        // happen before the rectangle is overwritten.
        std::memcpy(&h, rect, sizeof h);
        TreeNode* n = NodeOf(st, h);
        auto rows = Rows(st);
        int i = n ? RowIndex(rows, n) : -1;
        if (i < 0)
            return FALSE;
        int hgt = TreeItemHeight(hwnd, st);
        // May lie outside the client area: row 3 with top 5 and a height of 18 gives -36.
        int y = (i - st.top) * hgt;
        RECT client;
        GetClientRect(hwnd, &client);
        // A nonzero wParam asks for the item's own extent, here from the image to the end of the
        // label; zero asks for the full width of the row.
        if (wParam) {
            RowGeometry g = Geometry(hwnd, st, rows[size_t(i)]);
            *rect = RECT{g.imageLeft, y, g.labelRight, y + hgt};
        } else {
            *rect = RECT{0, y, client.right, y + hgt};
        }
        return TRUE;
    }
    case TVM_HITTEST: {
        auto* info = reinterpret_cast<TVHITTESTINFO*>(lParam);
        if (!info)
            return 0;
        TreeHit hit = HitTree(hwnd, st, info->pt);
        info->flags = hit.flags;
        info->hItem = HandleOf(hit.node);
        return reinterpret_cast<LRESULT>(hit.node);
    }
    case TVM_ENSUREVISIBLE: {
        TreeNode* n = NodeOf(st, reinterpret_cast<HTREEITEM>(lParam));
        if (!n)
            return FALSE;
        // Collected first so that the ancestors can be opened from the root downwards, the order
        // in which a person would open them.
        std::vector<TreeNode*> chain;
        for (TreeNode* p = n->parent; p; p = p->parent)
            chain.push_back(p);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            if (!(*it)->expanded && (!ExpandNode(hwnd, *it, TVE_EXPAND) || !IsWindow(hwnd)))
                return FALSE;
        // The handlers called during expansion may have deleted the target.
        if (!NodeOf(st, HandleOf(n)))
            return FALSE;
        EnsureRowVisible(hwnd, st, n);
        return TRUE;
    }
    case TVM_SETITEMHEIGHT: {
        int old = TreeItemHeight(hwnd, st);
        // Read as a signed 16-bit number, so 0xFFFF is -1. Zero and negative values return to the
        // automatic height. The answer is the height in effect before the change.
        int v = int(short(LOWORD(wParam)));
        st.itemHeight = v <= 0 ? 0 : v;
        UpdateTreeScroll(hwnd, st);
        InvalidateRect(hwnd, nullptr, TRUE);
        return old;
    }
    case TVM_GETITEMHEIGHT:
        return TreeItemHeight(hwnd, st);
    case TVM_SETBKCOLOR:
    case TVM_SETTEXTCOLOR: {
        COLORREF& slot = msg == TVM_SETBKCOLOR ? st.bk : st.text;
        COLORREF old = slot;
        // Callers write -1 for the system colour while the state holds CLR_DEFAULT; the return
        // value and both getters translate back. Zero is a real colour, black, and cannot serve as
        // the marker.
        slot = COLORREF(lParam) == COLORREF(-1) ? CLR_DEFAULT : COLORREF(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return old == CLR_DEFAULT ? LRESULT(-1) : LRESULT(old);
    }
    case TVM_GETBKCOLOR:
        return st.bk == CLR_DEFAULT ? LRESULT(-1) : LRESULT(st.bk);
    case TVM_GETTEXTCOLOR:
        return st.text == CLR_DEFAULT ? LRESULT(-1) : LRESULT(st.text);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // Moving the focus sends NM_SETFOCUS to the parent, whose handler may destroy the control.
        SetFocus(hwnd);
        if (!IsWindow(hwnd))
            return 0;
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        TreeHit hit = HitTree(hwnd, st, p);
        // The expand button toggles without selecting the item and without sending NM_CLICK.
        if (hit.flags == TVHT_ONITEMBUTTON) {
            ExpandNode(hwnd, hit.node, TVE_TOGGLE);
            return 0;
        }
        // The image and the label select; the indent and the space to the right of the label just
        // produce the click notification.
        bool onItem = hit.node && (hit.flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL));
        if (onItem && !SelectNode(hwnd, hit.node, TVC_BYMOUSE))
            return 0;
        NMHDR hdr;
        LRESULT handled = Notify(hwnd, hdr, msg == WM_LBUTTONDOWN ? NM_CLICK : NM_DBLCLK);
        if (!IsWindow(hwnd))
            return 0;
        // An unhandled double click on an item with children opens or closes it.
        if (msg == WM_LBUTTONDBLCLK && !handled && onItem && NodeOf(st, HandleOf(hit.node)) &&
            HasChildren(hit.node))
            ExpandNode(hwnd, hit.node, TVE_TOGGLE);
        return 0;
    }
    case WM_RBUTTONDOWN: {
        NMHDR hdr;
        Notify(hwnd, hdr, NM_RCLICK);
        return 0;
    }
    case WM_KEYDOWN: {
        TreeNode* cur = st.selected;
        TreeNode* next = nullptr;
        switch (wParam) {
        case VK_UP: next = cur ? Neighbour(st, cur, -1) : nullptr; break;
        // With nothing selected, Down starts at the first root, whereas Up has nowhere to go.
        case VK_DOWN:
            next = cur ? Neighbour(st, cur, 1) : (st.roots.empty() ? nullptr : st.roots.front());
            break;
        case VK_HOME: next = st.roots.empty() ? nullptr : st.roots.front(); break;
        case VK_END: {
            auto rows = Rows(st);
            next = rows.empty() ? nullptr : rows.back().node;
            break;
        }
        // The first press closes an open item and the next moves to its parent. On a closed root
        // item next stays null and nothing happens.
        case VK_LEFT:
            if (cur && cur->expanded)
                ExpandNode(hwnd, cur, TVE_COLLAPSE);
            else if (cur)
                next = cur->parent;
            break;
        // Mirrors Left: the first press opens the item, the next enters its first child.
        case VK_RIGHT:
            if (cur && HasChildren(cur) && !cur->expanded)
                ExpandNode(hwnd, cur, TVE_EXPAND);
            else if (cur && !cur->children.empty())
                next = cur->children.front();
            break;
        case VK_RETURN: {
            NMHDR hdr;
            Notify(hwnd, hdr, NM_RETURN);
            return 0;
        }
        default: return DefWindowProc(hwnd, msg, wParam, lParam);
        }
        if (next && IsWindow(hwnd))
            SelectNode(hwnd, next, TVC_BYKEYBOARD);
        return 0;
    }
    case WM_VSCROLL:
    case WM_MOUSEWHEEL: {
        int n = int(Rows(st).size()), page = TreeVisibleRows(hwnd, st), top = st.top;
        if (msg == WM_MOUSEWHEEL) {
            // One wheel notch is 120 and scrolls three rows; turning away from the user gives a
            // positive delta and moves up.
            top -= 3 * short(HIWORD(wParam)) / 120;
        } else {
            switch (LOWORD(wParam)) {
            case SB_LINEUP: --top; break;
            case SB_LINEDOWN: ++top; break;
            case SB_PAGEUP: top -= page; break;
            case SB_PAGEDOWN: top += page; break;
            case SB_THUMBTRACK:
            case SB_THUMBPOSITION: top = HIWORD(wParam); break;
            case SB_TOP: top = 0; break;
            case SB_BOTTOM: top = n; break;
            default: return 0;
            }
        }
        // May be out of range, for example n after SB_BOTTOM or -1 after SB_LINEUP at the top; the
        // scroll update brings it back.
        st.top = top;
        UpdateTreeScroll(hwnd, st);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

// ---------------------------------------------------------------------------
// List view

struct ListViewItem {
    std::string text;
    int image = 0;
    LPARAM param = 0;
    // LVIS_ bits. After insertion they change through LvSetState, so that the parent is told.
    UINT state = 0;
};

struct ListViewState : ControlState {
    // Held by value, so inserting or erasing moves items. Code that notifies the parent keeps an
    // index and checks it again, not a reference.
    std::vector<ListViewItem> items;
    HIMAGELIST normal = nullptr, small = nullptr, stateImages = nullptr;
    COLORREF bk = CLR_DEFAULT, text = CLR_DEFAULT, textBk = CLR_DEFAULT;
    int columnWidth = 0; // 0: the default width
    // Brought into range by UpdateLvScroll.
    int firstColumn = 0; // horizontal scroll position, in columns
    // An item index, or -1 for none. Inserting and deleting shift it so that it stays with the
    // same item.
    int selectionMark = -1;
    bool focused = false;
    // A left press that may become a drag.
    bool pressed = false;
    // Meaningful after a press on an item; pressPoint is that press in client coordinates.
    int pressItem = -1;
    POINT pressPoint;
    // The same guard against re-entry through WM_SIZE as in the tree.
    bool updatingScroll = false;
};

// The list's counterpart of Tree, with the same lifetime rule for the reference.
ListViewState& LV(HWND hwnd)
{
    if (!hwnd->control)
        hwnd->control = std::make_unique<ListViewState>();
    return static_cast<ListViewState&>(*hwnd->control);
}

// Icon view prefers the normal list and falls back to the small one. The other views use the small
// list, even if just the normal one is set. Null means that no images are drawn.
HIMAGELIST ShownImages(HWND hwnd, ListViewState& st)
{
    return (hwnd->style & LVS_TYPEMASK) == LVS_ICON ? (st.normal ? st.normal : st.small) : st.small;
}

// A 13 pixel font with 16 pixel images gives max(15, 17) = 17.
int LvItemHeight(HWND hwnd, ListViewState& st)
{
    int cx = 0, cy = 0;
    if (HIMAGELIST il = ShownImages(hwnd, st))
        ImageList_GetIconSize(il, &cx, &cy);
    return std::max(TextHeight(hwnd) + 2, cy + 1);
}

int LvImageWidth(HWND hwnd, ListViewState& st)
{
    int cx = 0, cy = 0;
    if (HIMAGELIST il = ShownImages(hwnd, st))
        ImageList_GetIconSize(il, &cx, &cy);
    return cx;
}

int LvColumnWidth(HWND hwnd, ListViewState& st)
{
    if (st.columnWidth > 0)
        return st.columnWidth;
    (void)hwnd;
    return 100;
}

// Whole rows that fit, at least 1, because LvItemRect divides by the result.
int LvRowsPerColumn(HWND hwnd, ListViewState& st)
{
    RECT r;
    GetClientRect(hwnd, &r);
    return std::max(1, int(r.bottom) / LvItemHeight(hwnd, st));
}

// Items run down a column and then on to the next. With 5 rows of 17 pixels and columns of 100,
// item 7 is in column 1, row 2, at x = 100, y = 34; with firstColumn 1 its x is 0. The index must
// be valid. A portion other than icon or label gives the whole cell.
RECT LvItemRect(HWND hwnd, ListViewState& st, int i, int portion)
{
    int rows = LvRowsPerColumn(hwnd, st), h = LvItemHeight(hwnd, st), w = LvColumnWidth(hwnd, st);
    int x = (i / rows - st.firstColumn) * w, y = (i % rows) * h;
    int cx = LvImageWidth(hwnd, st);
    RECT icon{x + 2, y, x + 2 + cx, y + h};
    int textW = TextWidth(hwnd, st.items[size_t(i)].text);
    // A long label is cut at the column's right edge, so it does not run into the next column.
    RECT label{icon.right + (cx ? 2 : 0), y, std::min<LONG>(x + w, icon.right + (cx ? 2 : 0) + textW + 4), y + h};
    if (portion == LVIR_ICON)
        return icon;
    if (portion == LVIR_LABEL)
        return label;
    return RECT{x, y, x + w, y + h};
}

// The list's counterpart of UpdateTreeScroll, counting columns instead of rows. A control with
// LVS_NOSCROLL gets no scroll bar.
void UpdateLvScroll(HWND hwnd, ListViewState& st)
{
    if (st.updatingScroll || (hwnd->style & LVS_NOSCROLL))
        return;
    st.updatingScroll = true;
    RECT r;
    GetClientRect(hwnd, &r);
    int rows = LvRowsPerColumn(hwnd, st);
    // Rounds up: 11 items in columns of 5 need (11 + 4) / 5 = 3 columns, and an empty list needs
    // 0.
    int columns = (int(st.items.size()) + rows - 1) / rows;
    int page = std::max(1, int(r.right) / LvColumnWidth(hwnd, st));
    st.firstColumn = std::clamp(st.firstColumn, 0, std::max(0, columns - page));
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = std::max(0, columns - 1);
    si.nPage = UINT(page);
    si.nPos = st.firstColumn;
    SetScrollInfo(hwnd, SB_HORZ, &si, TRUE);
    st.updatingScroll = false;
}

// Moves by the fewest columns that bring the item's column into view. With a page of 2 and
// firstColumn 0, column 4 sets firstColumn to 3. An index out of range is ignored.
void LvEnsureVisible(HWND hwnd, ListViewState& st, int i)
{
    if (i < 0 || i >= int(st.items.size()))
        return;
    RECT r;
    GetClientRect(hwnd, &r);
    int rows = LvRowsPerColumn(hwnd, st);
    int page = std::max(1, int(r.right) / LvColumnWidth(hwnd, st));
    int col = i / rows;
    if (col < st.firstColumn)
        st.firstColumn = col;
    else if (col >= st.firstColumn + page)
        st.firstColumn = col - page + 1;
    UpdateLvScroll(hwnd, st);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Changes the state bits of one item and reports the change; false when the
// control went away.
bool LvSetState(HWND hwnd, int i, UINT state, UINT mask)
{
    ListViewState& st = LV(hwnd);
    // True tells the caller that the control still exists, not that anything changed.
    if (i < 0 || i >= int(st.items.size()))
        return true;
    UINT old = st.items[size_t(i)].state;
    // Bits outside the mask keep their value: a selected and focused item with state 0 and mask
    // LVIS_SELECTED stays focused.
    UINT now = (old & ~mask) | (state & mask);
    if (now == old)
        return true;
    NMLISTVIEW nm;
    nm.iItem = i;
    nm.uOldState = old;
    nm.uNewState = now;
    nm.uChanged = LVIF_STATE;
    nm.lParam = st.items[size_t(i)].param;
    // A veto leaves the item as it was but still returns true while the window lives, so loops
    // over several items carry on.
    if (Notify(hwnd, nm.hdr, LVN_ITEMCHANGING) || !IsWindow(hwnd))
        return IsWindow(hwnd) != FALSE;
    // The handler may have deleted items, so the index is checked again before the write.
    if (i >= int(st.items.size()))
        return true;
    st.items[size_t(i)].state = now;
    InvalidateRect(hwnd, nullptr, TRUE);
    NMLISTVIEW done = nm;
    Notify(hwnd, done.hdr, LVN_ITEMCHANGED);
    return IsWindow(hwnd) != FALSE;
}

// Selects one item alone (or none with -1) and gives it the focus state.
bool LvSelectOnly(HWND hwnd, int target)
{
    ListViewState& st = LV(hwnd);
    // Clears the others before setting the target, so two items are not reported as selected on
    // the way. The size is read on each pass because a handler may remove items.
    for (int k = 0; k < int(st.items.size()); ++k)
        if (k != target && (st.items[size_t(k)].state & (LVIS_SELECTED | LVIS_FOCUSED)) &&
            !LvSetState(hwnd, k, 0, LVIS_SELECTED | LVIS_FOCUSED))
            return false;
    if (target >= 0 && !LvSetState(hwnd, target, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED))
        return false;
    if (target >= 0)
        LvEnsureVisible(hwnd, st, target);
    return true;
}

// Only the icon and the label count as a hit. The blank rest of a cell gives -1, so a press there
// clears the selection like one on empty space. The flags pointer may be null.
int LvHit(HWND hwnd, ListViewState& st, POINT p, UINT* flags)
{
    for (int i = 0; i < int(st.items.size()); ++i) {
        RECT b = LvItemRect(hwnd, st, i, LVIR_BOUNDS);
        if (!PtInRect(&b, p))
            continue;
        RECT icon = LvItemRect(hwnd, st, i, LVIR_ICON), label = LvItemRect(hwnd, st, i, LVIR_LABEL);
        UINT f = PtInRect(&icon, p) ? LVHT_ONITEMICON : PtInRect(&label, p) ? LVHT_ONITEMLABEL : 0;
        if (!f)
            continue;
        if (flags)
            *flags = f;
        return i;
    }
    if (flags)
        *flags = LVHT_NOWHERE;
    return -1;
}

// The item that the arrow keys start from, or -1 if none has the focus state.
int LvFocused(const ListViewState& st)
{
    for (int i = 0; i < int(st.items.size()); ++i)
        if (st.items[size_t(i)].state & LVIS_FOCUSED)
            return i;
    return -1;
}

void PaintListView(HWND hwnd, ListViewState& st, HDC dc, RECT r)
{
    // CLR_NONE means no background of its own: what the surface already shows stays visible behind
    // the items.
    if (st.bk != CLR_NONE)
        FillColor(dc, r, Resolve(st.bk, COLOR_WINDOW));
    HIMAGELIST il = ShownImages(hwnd, st);
    int cy = 0, cx = 0;
    if (il)
        ImageList_GetIconSize(il, &cx, &cy);
    for (int i = 0; i < int(st.items.size()); ++i) {
        RECT b = LvItemRect(hwnd, st, i, LVIR_BOUNDS);
        // Skips columns scrolled out on either side; a column that is partly visible is still
        // drawn.
        if (b.right <= 0 || b.left >= r.right)
            continue;
        const ListViewItem& it = st.items[size_t(i)];
        if (il)
            ImageList_Draw(il, it.image, dc, b.left + 2, b.top + (b.bottom - b.top - cy) / 2, ILD_TRANSPARENT);
        RECT label = LvItemRect(hwnd, st, i, LVIR_LABEL);
        bool sel = (it.state & LVIS_SELECTED) != 0;
        COLORREF fg = Resolve(st.text, COLOR_WINDOWTEXT);
        // Same highlight rule as in the tree. An unselected label gets the text background, unless
        // that is CLR_NONE.
        if (sel && (st.focused || (hwnd->style & LVS_SHOWSELALWAYS))) {
            FillColor(dc, label, st.focused ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_BTNFACE));
            if (st.focused)
                fg = GetSysColor(COLOR_HIGHLIGHTTEXT);
        } else if (st.textBk != CLR_NONE) {
            FillColor(dc, label, Resolve(st.textBk, COLOR_WINDOW));
        }
        SetTextColor(dc, fg);
        RECT tr{label.left + 2, label.top, label.right, label.bottom};
        DrawText(dc, it.text.c_str(), int(it.text.size()), &tr, DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
    }
}

// Handles the list's messages. Items are named by index, and that index can shift whenever a
// notification lets the parent insert or delete.
LRESULT CALLBACK_ListView(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    ListViewState& st = LV(hwnd);
    switch (msg) {
    case WM_CREATE:
        UpdateLvScroll(hwnd, st);
        return 0;
    case WM_PAINT:
        Paint(hwnd, [&](HDC dc, RECT r) { PaintListView(hwnd, st, dc, r); });
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_SIZE:
        UpdateLvScroll(hwnd, st);
        return 0;
    case WM_SETFONT:
        DefWindowProc(hwnd, msg, wParam, lParam);
        UpdateLvScroll(hwnd, st);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        st.focused = msg == WM_SETFOCUS;
        InvalidateRect(hwnd, nullptr, TRUE);
        NMHDR hdr;
        Notify(hwnd, hdr, msg == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
        return 0;
    }
    case LVM_GETBKCOLOR:
        return LRESULT(Resolve(st.bk, COLOR_WINDOW));
    case LVM_SETBKCOLOR:
    case LVM_SETTEXTCOLOR:
    case LVM_SETTEXTBKCOLOR: {
        COLORREF& slot = msg == LVM_SETBKCOLOR ? st.bk : msg == LVM_SETTEXTCOLOR ? st.text : st.textBk;
        slot = COLORREF(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case LVM_GETTEXTCOLOR:
        return LRESULT(Resolve(st.text, COLOR_WINDOWTEXT));
    case LVM_GETTEXTBKCOLOR:
        return LRESULT(st.textBk == CLR_NONE ? CLR_NONE : Resolve(st.textBk, COLOR_WINDOW));
    case LVM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(wParam == WPARAM(LVSIL_NORMAL) ? st.normal
                                         : wParam == WPARAM(LVSIL_SMALL) ? st.small
                                                                         : st.stateImages);
    case LVM_SETIMAGELIST: {
        HIMAGELIST& slot = wParam == WPARAM(LVSIL_NORMAL) ? st.normal
                           : wParam == WPARAM(LVSIL_SMALL) ? st.small
                                                           : st.stateImages;
        HIMAGELIST old = slot;
        slot = reinterpret_cast<HIMAGELIST>(lParam);
        UpdateLvScroll(hwnd, st);
        InvalidateRect(hwnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETITEMCOUNT:
        return LRESULT(st.items.size());
    case LVM_INSERTITEM: {
        auto* item = reinterpret_cast<const LVITEM*>(lParam);
        // Items have a single column of text, so inserting a subitem is refused.
        if (!item || item->iSubItem != 0)
            return -1;
        ListViewItem it;
        if ((item->mask & LVIF_TEXT) && item->pszText)
            it.text = item->pszText;
        if (item->mask & LVIF_IMAGE)
            it.image = item->iImage;
        if (item->mask & LVIF_PARAM)
            it.param = item->lParam;
        // Taken over directly, without LVN_ITEMCHANGING or LVN_ITEMCHANGED.
        if (item->mask & LVIF_STATE)
            it.state = item->state & item->stateMask;
        // An index past the end appends. LVS_SORTASCENDING overrides the request and places the
        // item after equal texts, ignoring case, which relies on the list already being sorted.
        int i = std::clamp(item->iItem, 0, int(st.items.size()));
        if (hwnd->style & LVS_SORTASCENDING) {
            i = 0;
            while (i < int(st.items.size()) && strcasecmp(st.items[size_t(i)].text.c_str(), it.text.c_str()) <= 0)
                ++i;
        }
        st.items.insert(st.items.begin() + i, it);
        // An insertion at or before the mark pushes it on: mark 3 with a new item at 2 becomes 4.
        if (st.selectionMark >= i)
            ++st.selectionMark;
        UpdateLvScroll(hwnd, st);
        InvalidateRect(hwnd, nullptr, TRUE);
        NMLISTVIEW nm;
        nm.iItem = i;
        Notify(hwnd, nm.hdr, LVN_INSERTITEM);
        return i;
    }
    case LVM_DELETEITEM: {
        int i = int(wParam);
        if (i < 0 || i >= int(st.items.size()))
            return FALSE;
        NMLISTVIEW nm;
        nm.iItem = i;
        nm.lParam = st.items[size_t(i)].param;
        // Sent before the erase, so the handler can still read the item; both the window and the
        // index are checked again afterwards.
        Notify(hwnd, nm.hdr, LVN_DELETEITEM);
        if (!IsWindow(hwnd) || i >= int(st.items.size()))
            return FALSE;
        st.items.erase(st.items.begin() + i);
        if (st.selectionMark == i)
            st.selectionMark = -1;
        else if (st.selectionMark > i)
            --st.selectionMark;
        UpdateLvScroll(hwnd, st);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case LVM_DELETEALLITEMS: {
        NMLISTVIEW nm;
        nm.iItem = -1;
        // One notification with index -1 stands for the whole list; no LVN_DELETEITEM follows for
        // the single items.
        Notify(hwnd, nm.hdr, LVN_DELETEALLITEMS);
        if (!IsWindow(hwnd))
            return FALSE;
        st.items.clear();
        st.selectionMark = -1;
        st.firstColumn = 0;
        // A press that was waiting to become a drag no longer has an item to refer to.
        st.pressed = false;
        UpdateLvScroll(hwnd, st);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case LVM_GETITEM: {
        auto* item = reinterpret_cast<LVITEM*>(lParam);
        if (!item || item->iItem < 0 || item->iItem >= int(st.items.size()))
            return FALSE;
        const ListViewItem& it = st.items[size_t(item->iItem)];
        // Text exists for column 0; another subitem yields an empty string.
        if (item->mask & LVIF_TEXT)
            CopyText(item->iSubItem == 0 ? it.text : std::string(), item->pszText, item->cchTextMax);
        if (item->mask & LVIF_IMAGE)
            item->iImage = it.image;
        if (item->mask & LVIF_PARAM)
            item->lParam = it.param;
        if (item->mask & LVIF_STATE)
            item->state = it.state & item->stateMask;
        return TRUE;
    }
    case LVM_SETITEM: {
        auto* item = reinterpret_cast<const LVITEM*>(lParam);
        if (!item || item->iItem < 0 || item->iItem >= int(st.items.size()) || item->iSubItem != 0)
            return FALSE;
        ListViewItem& it = st.items[size_t(item->iItem)];
        if ((item->mask & LVIF_TEXT) && item->pszText)
            it.text = item->pszText;
        if (item->mask & LVIF_IMAGE)
            it.image = item->iImage;
        if (item->mask & LVIF_PARAM)
            it.param = item->lParam;
        InvalidateRect(hwnd, nullptr, TRUE);
        // State comes last because LvSetState calls the parent, after which the reference to the
        // item may no longer be valid.
        if (item->mask & LVIF_STATE)
            return LvSetState(hwnd, item->iItem, item->state, item->stateMask);
        return TRUE;
    }
    case LVM_GETITEMTEXT: {
        auto* item = reinterpret_cast<LVITEM*>(lParam);
        int i = int(wParam);
        if (!item || i < 0 || i >= int(st.items.size()))
            return 0;
        CopyText(item->iSubItem == 0 ? st.items[size_t(i)].text : std::string(), item->pszText, item->cchTextMax);
        return LRESULT(std::min<size_t>(st.items[size_t(i)].text.size(), size_t(std::max(0, item->cchTextMax - 1))));
    }
    case LVM_SETITEMSTATE: {
        auto* item = reinterpret_cast<const LVITEM*>(lParam);
        if (!item)
            return FALSE;
        int i = int(wParam);
        bool single = (hwnd->style & LVS_SINGLESEL) != 0;
        // An index of -1 addresses all items. Selecting all under LVS_SINGLESEL stops after the
        // first, so at most one becomes selected by this call.
        if (i == -1) {
            for (int k = 0; k < int(st.items.size()); ++k) {
                if (single && (item->stateMask & LVIS_SELECTED) && (item->state & LVIS_SELECTED) && k > 0)
                    break;
                if (!LvSetState(hwnd, k, item->state, item->stateMask))
                    return FALSE;
            }
            return TRUE;
        }
        if (i < 0 || i >= int(st.items.size()))
            return FALSE;
        // One selected item at most with single selection; one focused item always.
        for (int k = 0; k < int(st.items.size()); ++k) {
            if (k == i)
                continue;
            UINT drop = 0;
            // Mask and state together show that the bit is being switched on. Clearing a bit on
            // this item leaves the others alone.
            if (single && (item->stateMask & item->state & LVIS_SELECTED))
                drop |= LVIS_SELECTED;
            if (item->stateMask & item->state & LVIS_FOCUSED)
                drop |= LVIS_FOCUSED;
            if ((st.items[size_t(k)].state & drop) && !LvSetState(hwnd, k, 0, drop))
                return FALSE;
        }
        return LvSetState(hwnd, i, item->state, item->stateMask);
    }
    case LVM_GETITEMSTATE: {
        int i = int(wParam);
        return (i >= 0 && i < int(st.items.size())) ? LRESULT(st.items[size_t(i)].state & UINT(lParam)) : 0;
    }
    case LVM_GETSELECTEDCOUNT:
        return std::count_if(st.items.begin(), st.items.end(),
                             [](const ListViewItem& it) { return (it.state & LVIS_SELECTED) != 0; });
    case LVM_GETNEXTITEM: {
        int start = int(wParam);
        // The low two bits are the focused and selected flags, with the same values as the LVIS_
        // bits. With neither set, each item matches.
        UINT flags = UINT(lParam) & 0x3;
        // The search begins after the given item, so -1 starts at the first: with start 4 it looks
        // from 5 on.
        for (int i = std::max(0, start + 1); i < int(st.items.size()); ++i)
            if ((st.items[size_t(i)].state & flags) == flags)
                return i;
        return -1;
    }
    case LVM_GETSELECTIONMARK:
        return st.selectionMark;
    case LVM_SETSELECTIONMARK: {
        int old = st.selectionMark;
        int i = int(lParam);
        st.selectionMark = (i >= 0 && i < int(st.items.size())) ? i : -1;
        return old;
    }
    case LVM_GETCOLUMNWIDTH:
        return LvColumnWidth(hwnd, st);
    case LVM_SETCOLUMNWIDTH: {
        // Read as signed 16 bits, so that the negative autosize codes survive.
        int w = int(short(LOWORD(uintptr_t(lParam))));
        if (w == LVSCW_AUTOSIZE || w == LVSCW_AUTOSIZE_USEHEADER) {
            int widest = 0;
            for (const ListViewItem& it : st.items)
                widest = std::max(widest, TextWidth(hwnd, it.text));
            int cx = LvImageWidth(hwnd, st);
            // Follows the layout of LvItemRect: 16 pixel images and a widest text of 40 give 2 +
            // 16 + 2 + 40 + 6 = 66, while the label ends at 64 and is not cut.
            w = 2 + cx + (cx ? 2 : 0) + widest + 6;
        }
        if (w <= 0)
            return FALSE;
        st.columnWidth = w;
        UpdateLvScroll(hwnd, st);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case LVM_GETITEMRECT: {
        // On entry the left field holds the wanted portion, icon, label or bounds; the result then
        // replaces it.
        auto* rect = reinterpret_cast<RECT*>(lParam);
        int i = int(wParam);
        if (!rect || i < 0 || i >= int(st.items.size()))
            return FALSE;
        *rect = LvItemRect(hwnd, st, i, rect->left);
        return TRUE;
    }
    case LVM_HITTEST: {
        auto* info = reinterpret_cast<LVHITTESTINFO*>(lParam);
        if (!info)
            return -1;
        info->iItem = LvHit(hwnd, st, info->pt, &info->flags);
        info->iSubItem = 0;
        return info->iItem;
    }
    case LVM_ENSUREVISIBLE:
        if (int(wParam) < 0 || int(wParam) >= int(st.items.size()))
            return FALSE;
        LvEnsureVisible(hwnd, st, int(wParam));
        return TRUE;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
        SetFocus(hwnd);
        if (!IsWindow(hwnd))
            return 0;
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        int i = LvHit(hwnd, st, p, nullptr);
        // A plain press, or any press under LVS_SINGLESEL, selects the item alone. With Ctrl or
        // Shift held it goes to the branch that changes just this item.
        if (i >= 0 && (hwnd->style & LVS_SINGLESEL || !(wParam & (MK_CONTROL | MK_SHIFT)))) {
            if (!LvSelectOnly(hwnd, i))
                return 0;
        } else if (i >= 0) {
            // The exclusive or flips the bit: a selected item gives 0 and is cleared, an
            // unselected one gives LVIS_SELECTED.
            if (!LvSetState(hwnd, i, (st.items[size_t(i)].state & LVIS_SELECTED) ^ LVIS_SELECTED, LVIS_SELECTED))
                return 0;
        } else if (!LvSelectOnly(hwnd, -1)) {
            return 0;
        }
        if (i >= 0)
            st.selectionMark = i;
        // Remembers where a drag could start. The capture keeps moves and the release coming to
        // this control when the pointer leaves it.
        if (i >= 0 && msg == WM_LBUTTONDOWN) {
            st.pressed = true;
            st.pressItem = i;
            st.pressPoint = p;
            SetCapture(hwnd);
        }
        if (msg == WM_RBUTTONDOWN) {
            NMLISTVIEW nm;
            // Is -1 for a right press on empty space, which the parent is told about as well.
            nm.iItem = i;
            nm.ptAction = p;
            Notify(hwnd, nm.hdr, NM_RCLICK);
        }
        return 0;
    }
    case WM_MOUSEMOVE: {
        if (!st.pressed)
            return 0;
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // The button is up although no release was seen, so the pending drag is dropped.
        if (!(wParam & MK_LBUTTON)) {
            st.pressed = false;
            if (GetCapture() == hwnd)
                ReleaseCapture();
            return 0;
        }
        // Waits until the pointer has gone beyond the system's drag distance on at least one axis,
        // so that a slightly shaky click does not become a drag.
        if (std::abs(p.x - st.pressPoint.x) <= GetSystemMetrics(SM_CXDRAG) &&
            std::abs(p.y - st.pressPoint.y) <= GetSystemMetrics(SM_CYDRAG))
            return 0;
        st.pressed = false;
        if (GetCapture() == hwnd)
            ReleaseCapture();
        // Releasing the capture sends messages, and items may have gone since the press.
        if (!IsWindow(hwnd) || st.pressItem >= int(st.items.size()))
            return 0;
        NMLISTVIEW nm;
        nm.iItem = st.pressItem;
        // The drag is reported from the point of the press, not from where the threshold was
        // crossed.
        nm.ptAction = st.pressPoint;
        nm.lParam = st.items[size_t(st.pressItem)].param;
        Notify(hwnd, nm.hdr, LVN_BEGINDRAG);
        return 0;
    }
    case WM_LBUTTONUP: {
        // Saved first, because ReleaseCapture leads to WM_CAPTURECHANGED, which clears the flag.
        // It is also false once a drag has begun, so a drag does not end in NM_CLICK.
        bool was = st.pressed;
        st.pressed = false;
        if (GetCapture() == hwnd)
            ReleaseCapture();
        if (was && IsWindow(hwnd)) {
            NMLISTVIEW nm;
            nm.iItem = st.pressItem;
            nm.ptAction = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            Notify(hwnd, nm.hdr, NM_CLICK);
        }
        return 0;
    }
    // Another window took the mouse, so the release may not arrive here; forgetting the press
    // prevents a late drag.
    case WM_CAPTURECHANGED:
        st.pressed = false;
        return 0;
    case WM_LBUTTONDBLCLK: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        NMLISTVIEW nm;
        nm.iItem = LvHit(hwnd, st, p, nullptr);
        nm.ptAction = p;
        Notify(hwnd, nm.hdr, NM_DBLCLK);
        return 0;
    }
    case WM_KEYDOWN: {
        int n = int(st.items.size());
        if (n == 0)
            return 0;
        int cur = LvFocused(st);
        int rows = LvRowsPerColumn(hwnd, st);
        int next = cur;
        switch (wParam) {
        case VK_UP: next = cur - 1; break;
        case VK_DOWN: next = cur + 1; break;
        // One column is rows items: with 5 rows, Left from item 7 goes to item 2.
        case VK_LEFT: next = cur - rows; break;
        case VK_RIGHT: next = cur + rows; break;
        case VK_HOME: next = 0; break;
        case VK_END: next = n - 1; break;
        default: return DefWindowProc(hwnd, msg, wParam, lParam);
        }
        // Without a focused item any of these keys starts at the first item, End included.
        if (cur < 0)
            next = 0;
        // Left from item 2 with 5 rows gives -3 and ends at item 0, so overshooting stops at the
        // first or last item.
        next = std::clamp(next, 0, n - 1);
        if (LvSelectOnly(hwnd, next) && IsWindow(hwnd))
            st.selectionMark = next;
        return 0;
    }
    case WM_HSCROLL: {
        RECT r;
        GetClientRect(hwnd, &r);
        int page = std::max(1, int(r.right) / LvColumnWidth(hwnd, st)), col = st.firstColumn;
        switch (LOWORD(wParam)) {
        case SB_LINELEFT: --col; break;
        case SB_LINERIGHT: ++col; break;
        case SB_PAGELEFT: col -= page; break;
        case SB_PAGERIGHT: col += page; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: col = HIWORD(wParam); break;
        case SB_LEFT: col = 0; break;
        // The item count is at least the column count, so this lies past the end and the scroll
        // update reduces it to the last page.
        case SB_RIGHT: col = int(st.items.size()); break;
        default: return 0;
        }
        st.firstColumn = col;
        UpdateLvScroll(hwnd, st);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

} // namespace

namespace ui::detail {

// Makes both controls available by class name. CS_DBLCLKS is needed for the WM_LBUTTONDBLCLK
// cases; without it a second press arrives as another WM_LBUTTONDOWN.
void RegisterCommonControls()
{
    HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    RegisterBuiltInClass(WC_TREEVIEW, CALLBACK_Tree, CS_DBLCLKS, arrow);
    RegisterBuiltInClass(WC_LISTVIEW, CALLBACK_ListView, CS_DBLCLKS, arrow);
}

} // namespace ui::detail
