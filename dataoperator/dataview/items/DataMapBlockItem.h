// The box of a block: two or more sub-operators locked one under the other
// and shown as one box.
//
// A block keeps no scene state of its own. Member 0 (the head, the most
// upstream sub-operator) stores everything the block shows or changes as a
// whole: location, width, open, flipped, z-order, block selection, block name,
// activity and the places of the input and filter sockets. Each member keeps
// its own name, comments, activity and member selection; the last member
// stores the place of the output socket. The block's sockets are member 0's
// inputs and filter and the last member's output, so wiring into a block wires
// member 0 and wiring out of it wires the last member. The inner wiring of the
// members is not shown.
//
// Geometry (layout coordinates, as for every box: the layout origin is the
// location moved down by 7 - T, T being the height of the socket row above
// the body, 7 or 0):
// - the body is W wide and H = 21 n + 4 high when open (one 21 pixel row per
//   member, member 0 on top, at the bottom when flipped), 30 high when closed;
// - a 17 pixel name band lies left of the body, over its whole height;
// - member row i starts at (1, T + 21 r + 3) upright, (1, T + 21 r + 1)
//   flipped, r the row of the member: a 21 by 21 icon, then the label up to
//   16 pixels before the body's right edge (room for the open/close mark and
//   the size grip), with the comments mark at the label's top-left corner;
// - sockets stand 1 pixel further left than a sub-operator box's.
#pragma once

#include <vector>

#include "dataoperator/dataview/items/DataMapOperatorItems.h"

namespace RADudeda {

class DMBlock : public DMOperator {
    DECLARE_DYNAMIC(DMBlock)
public:
    // A block of the sub-operators in chain order (member 0 first). With
    // fewer than two the error "Can not create block" is reported and the
    // item has no members, no hooks and empty regions; callers delete such an
    // item and never put it into a graph.
    DMBlock(const std::vector<ReferenceTarget*>& chain, DataMap* owner);
    ~DMBlock() override;

    // ---- item operations ----
    void MoveBy(POINT delta) override;
    void SetLocation(POINT location, bool undo) override;
    POINT GetLocation() override;
    // The band, the body and the socket rows shown, grown by 1.
    RECT GetRect() override;
    // Member 0's block selection (not the members' own selection).
    bool IsSelected() override;
    void Select(bool select, bool undo) override;
    void Deselect(bool undo) override;
    // Every member may be flipped.
    bool CanFlip() override;
    bool IsFlipped() override;
    // The block name stored on member 0.
    CStr GetLabel() override;
    void Draw(CDC* dc) override;
    void DrawAt(CDC* dc, POINT position) override;
    bool OnMouseMove(UINT flags, POINT point, HitRecord& hit) override;
    bool OnLButtonUp(UINT flags, POINT point, HitRecord& hit) override;
    bool OnLButtonDown(UINT flags, POINT point, HitRecord& hit) override;
    // Records the click and the member row under it (hit.sub, -1 for none)
    // and shows the block menu for that row.
    bool OnRButtonUp(UINT flags, POINT point, HitRecord& hit) override;
    bool OnRButtonDown(UINT, POINT, HitRecord&) override { return false; }

    // ---- box operations ----
    void ClearHighlight() override;
    int GetWidth() override;
    void SetWidth(int width) override;
    void ResizeBy(int dx) override;
    void SetZOrder(int z) override;
    int NumViewItems() override { return int(m_states.size()); }
    bool IsActive() override;
    // -1 edits the block name, i member i's name.
    DMNameEdit* BeginRename(int member) override;
    // Member i's state and sub-operator; an index outside the members is
    // reported as a broken invariant and answers none.
    IPDViewItem* GetViewItem(int member) override;
    ReferenceTarget* GetSubOperator(int member) override;
    void BoxDeselect(bool undo) override;
    POINT GetHookLocation(DMHook* hook) override;
    void SetHookLocation(DMHook* hook, POINT location) override;
    // A box selection selects the whole block, as Select does.
    void SetBoxSelected(bool on, bool undo) override;
    void Flip(bool undo) override;
    bool HitTestComments(POINT point, int& onMark, int& member) override;
    void BuildRegion() override;
    void BuildSizeGripRegion() override;
    void BuildOpenCloseRegion() override;
    // The block's name band (a block has no activity button).
    void BuildActivityRegion() override;
    void BuildCommentsRegion() override;
    void LayoutSockets() override;
    void UpdateHookVisibility() override;
    int HitTestSockets(POINT layoutPoint) override;
    int SnapSocketPosition(int index, int& left) override;
    // The corner of member i's icon.
    POINT GetTitleOrigin(int member) override;
    // -1 the band text, i member i's label.
    COLORREF GetTextColor(int member) override;
    COLORREF GetFrameColor() override;
    COLORREF GetLabelColor() override;
    SIZE GetSize() override;
    POINT GetActivityButtonOrigin() override;
    int GetMinWidth() override;
    int GetMaxWidth() override;
    HBITMAP GetIconBitmap(int member) override;
    HBITMAP GetActivityBitmap() override;
    bool IsInputVisible(int input) override;
    bool HasInputs() override;
    bool HasOutput() override;
    bool HasFilter() override;

    // ---- block operations ----
    // The text of member i's row: its dynamic name when it uses one, else its
    // own name.
    CStr GetMemberLabel(int i);
    // -1: some member is selected or box-selected; false past the members.
    bool IsMemberSelected(int i);
    // Member-wise selection; no undo step of their own (the caller's hold
    // collects the changes). Indexes past the members do nothing.
    void SelectMember(int i);
    void DeselectMember(int i);
    // Member row i in map coordinates.
    RECT GetMemberRect(int i);
    // The label's left edge and vertical middle, layout coordinates.
    POINT GetTextOrigin(int i);
    // The 28 by 26 picture of a closed block.
    HBITMAP GetClosedBitmap();
    // Opens member i's comments editor at the location plus offset ((0, 0):
    // the last right click).
    void EditMemberComments(int i, POINT offset);
    // The member whose label was pressed (extraction), -1 for none.
    int GetPressedMember() const { return m_pressedMember; }
    // Members the extract mode drags out; they are not painted.
    std::vector<int>& ExtractedMembers() { return m_extracted; }
    HFONT GetBandFont() const { return HFONT(m_bandFont.m_hObject); }
    HRGN BandRegion() const { return HRGN(m_band.m_hObject); }
    // Rows of members (r(i) in the file comment): flipped blocks show member 0
    // at the bottom.
    int RowOf(int i);
    // Icon, label and comments mark of member i, layout coordinates.
    RECT GetIconRect(int i);
    RECT GetLabelRect(int i);
    bool OnCommentsMark(int i, POINT layoutPoint);
    // The closed picture's rectangle, layout coordinates.
    RECT GetClosedPictureRect();

private:
    IPDViewItem* Head() const { return m_states.empty() ? nullptr : m_states.front(); }
    IPDViewItem* Tail() const { return m_states.empty() ? nullptr : m_states.back(); }
    bool ValidMember(int i, int line);
    bool IsOpen();
    int StoredWidth();
    POINT StoredLocation();
    int BodyHeight();
    void Layout();

    std::vector<IPDViewItem*> m_states;
    std::vector<ReferenceTarget*> m_subops;
    int m_pressedMember = -1;
    CRgn m_band;
    CFont m_bandFont;
    CFont m_blockItalicFont;
    HBITMAP m_closedBitmaps[3] = {nullptr, nullptr, nullptr};
    std::vector<int> m_extracted;
};

// Reports one of the block errors ("Can not create block", "Can not join
// groups"): a modal error box, except while the undo system restores or
// redoes, where a box would open inside the restore; then the text goes to
// the host log.
void ReportBlockError(int stringId);

}  // namespace RADudeda
