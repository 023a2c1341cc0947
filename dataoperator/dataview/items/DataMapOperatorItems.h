// Operator items: the box of a sub-operator (DMSubop) or of a block of locked
// sub-operators (DMBlock, DataMapBlockItem.h) in the Data View.
//
// A box carries its socket items (hooks) and the hit regions of its body.
// Geometry: the body is width by 25 pixels; a hook row of 7 pixels lies above
// it when the box shows an input or the filter socket and below it when it
// has an output (the other way round when flipped). The location is the
// box's top-left corner in map coordinates; the body always lies 7 pixels
// below it. Socket rectangles and regions are relative to the layout origin:
// the location with a hook row above the body, else the body's corner.
#pragma once

#include "dataoperator/dataview/items/DMItem.h"
#include "host/ui/WinDefs.h"

class IPDViewItem;
class ReferenceTarget;

namespace RADudeda {

class DMHook;
class DMNameEdit;

class DMOperator : public DMItem {
    DECLARE_DYNAMIC(DMOperator)
public:
    explicit DMOperator(DataMap* owner) : DMItem(owner) {}

    // ---- operations every box adds, in slot order ----
    // Highlight 0 and invalidate the box.
    virtual void ClearHighlight() = 0;
    virtual int GetWidth() = 0;
    // Stores a new width with undo.
    virtual void SetWidth(int width) = 0;
    // One step of a resize drag.
    virtual void ResizeBy(int dx) = 0;
    virtual void SetZOrder(int z) = 0;
    // Number of sub-operators shown (1 for a sub-operator box).
    virtual int NumViewItems() = 0;
    virtual bool IsActive() = 0;
    // Opens the name editor over the title (for a block, -1 is the block's
    // own name); none when it cannot be made.
    virtual DMNameEdit* BeginRename(int member) = 0;
    virtual IPDViewItem* GetViewItem(int member) = 0;
    virtual ReferenceTarget* GetSubOperator(int member) = 0;
    virtual void BoxDeselect(bool undo) = 0;
    virtual POINT GetHookLocation(DMHook* hook) = 0;
    virtual void SetHookLocation(DMHook* hook, POINT location) = 0;
    virtual void SetBoxSelected(bool on, bool undo) = 0;
    virtual void Flip(bool undo) = 0;
    // Point (window coordinates) on the box; onMark tells the comments mark,
    // member which member's (for a block).
    virtual bool HitTestComments(POINT point, int& onMark, int& member) = 0;
    virtual void BuildRegion() = 0;
    virtual void BuildSizeGripRegion() = 0;
    virtual void BuildOpenCloseRegion() = 0;
    virtual void BuildActivityRegion() = 0;
    virtual void BuildCommentsRegion() = 0;
    virtual void LayoutSockets() = 0;
    virtual void UpdateHookVisibility() = 0;
    // Hook index of the socket under a layout point.
    virtual int HitTestSockets(POINT layoutPoint) = 0;
    virtual void SnapSocketPosition(int index, int& left) = 0;
    virtual POINT GetTitleOrigin(int member) = 0;
    virtual COLORREF GetTextColor(int member) = 0;
    virtual COLORREF GetFrameColor() = 0;
    virtual COLORREF GetLabelColor() = 0;
    virtual SIZE GetSize() = 0;
    virtual POINT GetActivityButtonOrigin() = 0;
    virtual int GetMinWidth() = 0;
    virtual int GetMaxWidth() = 0;
    virtual HBITMAP GetIconBitmap(int member) = 0;
    virtual HBITMAP GetActivityBitmap() = 0;
    virtual bool IsInputVisible(int input) = 0;
    virtual bool HasInputs() = 0;
    virtual bool HasOutput() = 0;
    virtual bool HasFilter() = 0;
};

// The box of one sub-operator.
class DMSubop : public DMOperator {
    DECLARE_DYNAMIC(DMSubop)
public:
    explicit DMSubop(DataMap* owner) : DMOperator(owner) {}
};

}  // namespace RADudeda
