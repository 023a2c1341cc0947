// The mouse visitors: how a mouse message finds the item under the pointer.
//
// For every mouse message the graph window takes its current mouse mode's
// visitor for that event, writes the message's key flags and point (window
// coordinates) into it and applies it to every graph entry, from the last
// entry (the front-most) to the first. Each graph is walked from its root,
// breadth first, so the item painted last is asked first; the first item whose
// mouse operation answers true ends the walk. That item rewrites the hit code,
// which names the mouse mode to enter next, and a block may also write the
// member row under the point into the sub-index; the visitor records the item.
// The mode reads hit code, sub-index and hit item after a hit. Neither is reset
// between messages: a miss leaves them as they were.
//
// Group frames. A group with members is no link of any graph: its frame is
// asked when the walk passes the lowest item of the outermost group holding
// it (its bottom operator for boxes, its bottom item for hooks and wires), so
// a frame lies just below all its members and above whatever is painted
// before them. All frames of a nest are asked there, the most deeply nested
// group first. A group without members roots a graph entry of its own; there
// it is asked first, then the groups around it.
//
// A left-button press on a box brings the box to the front: the other boxes
// of its outermost group first, then the clicked box's own graph entry, so
// the box ends on top of everything.
//
// Passing entries by. A mouse move asks every box and socket of the window,
// most of them far from the pointer. The window keeps, per entry, a map
// rectangle holding every point where the shared visit can find something in
// that entry: its boxes' outlines, its sockets' markers, its wires, and the
// frames its walk asks (a nest's frames in the entry of the outermost group's
// bottom box or item, an empty group's frame with its parents'). The plain
// move visitors pass over an entry whose rectangle does not hold the point;
// a miss changes nothing, so the walk finds what the full walk finds.
#pragma once

#include <vector>

#include "dataoperator/dataview/items/DMItemGraph.h"

namespace RADudeda {

class DMGroup;
class DMOperator;

// The mouse event a visitor asks the items about.
enum class MouseEvent { kMove, kLButtonDown, kLButtonUp, kRButtonDown, kRButtonUp };

// The record every mouse visitor shares, and the shared visit.
class GraphMouseCallback : public GraphCallback {
public:
    // code: the id of the mode that builds the visitor.
    GraphMouseCallback(const CRuntimeClass* filter, MouseEvent event, int code);

    // The window's part of each message.
    void SetMessage(UINT flags, POINT point) {
        m_flags = flags;
        m_point = point;
    }

    BYTE Visit(DMItem* item) override;
    // The plain move visitors (the classes below, not derived ones with
    // visits of their own) let the window pass entries by.
    bool SkipsEntriesAt(POINT& windowPoint) override;

    // Hit code and sub-index, rewritten by the items.
    HitRecord m_hit;
    UINT m_flags = 0;
    POINT m_point{0, 0};
    DMItem* m_hitItem = nullptr;

protected:
    // The item's operation for this visitor's event.
    bool Ask(DMItem* item);
    // The frames of the group g and of every group nested in it, the most
    // deeply nested first; 1 when one of them holds the point. With
    // skipClosedParents, groups inside a closed group are not asked.
    BYTE FramesTest(DMGroup* g, bool skipClosedParents);
    // A group without members under the point, or one of its parents: the
    // parent found is the innermost for moves and right-button events, the
    // outermost for left-button events.
    BYTE VisitEmptyGroup(DMGroup* group);
    // Runs after a box or a frame was hit by a left-button press.
    virtual void OnPressHit(DMOperator* item);
    // The outermost group of an item (none outside groups).
    static DMGroup* OutermostGroup(DMItem* item);

    MouseEvent m_event;

private:
    // The frames test's copy of the frames order.
    std::vector<DMGroup*> m_frames;
};

// The map rectangle holding every point where the shared visit can find
// something in the entry, for a move or any button (see above); false when an
// item or a group asked is not of the window's own classes, whose places and
// answers the window cannot follow.
bool EntryHitBounds(DMItemGraph& graph, RECT& bounds);

class OnMouseMoveCallback : public GraphMouseCallback {
public:
    explicit OnMouseMoveCallback(int code, const CRuntimeClass* filter = nullptr);
};

class OperatorMouseMoveCallback : public OnMouseMoveCallback {
public:
    explicit OperatorMouseMoveCallback(int code);
};

class HookMouseMoveCallback : public OnMouseMoveCallback {
public:
    explicit HookMouseMoveCallback(int code);
};

class OnLButtonDownCallback : public GraphMouseCallback {
public:
    explicit OnLButtonDownCallback(int code, const CRuntimeClass* filter = nullptr);

    // Brings the box a to the front after a press on it: every other box of
    // its outermost group (at any depth) that roots a graph entry first, then
    // a's own entry with a as its root; the whole view is repainted.
    static void BringToFront(GraphCallback& visitor, DMOperator* a);

    // Whether a graph holds one box (stop mask 1).
    class VerifyOperatorPresenceCallback : public GraphCallback {
    public:
        explicit VerifyOperatorPresenceCallback(DMOperator* sought);
        BYTE Visit(DMItem* item) override;
        DMOperator* m_sought;
    };

protected:
    void OnPressHit(DMOperator* item) override;
};

class HookLButtonDownCallback : public OnLButtonDownCallback {
public:
    explicit HookLButtonDownCallback(int code);
};

// The operator modes' press: boxes only, no group handling; a hit box becomes
// its graph's root, but the entry keeps its place in the table.
class OperatorLButtonDownCallback : public OnLButtonDownCallback {
public:
    explicit OperatorLButtonDownCallback(int code);
    BYTE Visit(DMItem* item) override;
};

class OnLButtonUpCallback : public GraphMouseCallback {
public:
    explicit OnLButtonUpCallback(int code, const CRuntimeClass* filter = nullptr);
};

class OperatorLButtonUpCallback : public OnLButtonUpCallback {
public:
    explicit OperatorLButtonUpCallback(int code);
};

class HookLButtonUpCallback : public OnLButtonUpCallback {
public:
    explicit HookLButtonUpCallback(int code);
};

class OnRButtonDownCallback : public GraphMouseCallback {
public:
    explicit OnRButtonDownCallback(int code, const CRuntimeClass* filter = nullptr);
};

// The cut-wire mode's right-button release: it asks the wires' right-button
// press, so a release over a wire finds that wire and nothing else.
class WireRButtonUpCallback : public OnRButtonDownCallback {
public:
    explicit WireRButtonUpCallback(int code);
};

class OnRButtonUpCallback : public GraphMouseCallback {
public:
    explicit OnRButtonUpCallback(int code, const CRuntimeClass* filter = nullptr);
};

}  // namespace RADudeda
