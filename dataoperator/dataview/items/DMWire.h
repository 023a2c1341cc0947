// Wires: the item of one connection, from the output hook of a source box to
// an input or filter hook of a target box. The connection itself lives in the
// target sub-operator (its input or filter reference); the wire shows it,
// carries its selection (stored in the target's Data View state), marks where
// later wires cross it and hit-tests the mouse on it.
//
// Creating a wire connects both hooks, which writes the evaluation link into
// the core; Delete disconnects them again (clearing the link when asked).
#pragma once

#include <vector>

#include "dataoperator/dataview/items/DMItem.h"
#include "dataoperator/dataview/items/WireRouting.h"

namespace RADudeda {

class DMHook;
class ObstacleSearchCallback;

// One straight part or one jump of a wire drawn with jumps.
struct WirePiece {
    POINT start{0, 0};
    POINT end{0, 0};
    int kind = 1;         // 1 straight, 2 jump
    int orientation = 0;  // 0 vertical, 1 horizontal
};

class DMWire : public DMItem {
    DECLARE_DYNAMIC(DMWire)
public:
    // Routes the wire, places its ends on the hooks and connects both hooks.
    DMWire(DataMap* owner, DMHook* source, DMHook* target);
    ~DMWire() override;

    // ---- item operations ----
    bool IsMovable() override { return false; }
    void MoveBy(POINT) override {}
    void SetLocation(POINT, bool) override {}
    // A wire has no location: (0, 0).
    POINT GetLocation() override { return POINT{0, 0}; }
    RECT GetRect() override;
    bool IntersectsRect(const RECT& box) override;
    bool IsSelectable() override { return true; }
    bool IsSelected() override;
    void Select(bool select, bool undo) override;
    void Deselect(bool undo) override;
    bool CanFlip() override { return false; }
    bool IsFlipped() override { return false; }
    bool CanBeGrouped() override { return false; }
    int NumGroups() override;
    DMGroup* GetGroup(int index, bool sorted) override;
    int NumLinks() override { return 2; }
    DMItem* GetLink(int index) override;
    CStr GetLabel() override;
    void Draw(CDC* dc) override;
    void DrawAt(CDC*, POINT) override {}
    void DrawSketch(CDC* dc, float scale, POINT offset) override;
    bool OnMouseMove(UINT, POINT, HitRecord&) override { return false; }
    bool OnLButtonUp(UINT flags, POINT point, HitRecord& hit) override;
    bool OnLButtonDown(UINT flags, POINT point, HitRecord& hit) override;
    bool OnRButtonUp(UINT flags, POINT point, HitRecord& hit) override;
    bool OnRButtonDown(UINT flags, POINT point, HitRecord& hit) override;
    // Routes the path between the hooks around the boxes in its way.
    void UpdateLayout() override;

    // ---- wire operations ----
    // Disconnects both hooks (clearing the core link with inCore) and deletes
    // the wire.
    void Delete(bool inCore);
    // Routes again and puts both ends on the hooks' wire points. An update
    // re-routing many wires hands in the obstacles it gathered once.
    void UpdateEndPoints(const ObstacleSearchCallback* obstacles = nullptr);
    // Replaces the path by the routed one (the hooks' tips, not yet their
    // wire points).
    void RouteWire(const ObstacleSearchCallback* obstacles);
    std::vector<POINT> GetCrossings() const { return m_crossings; }
    std::vector<WirePiece> GetPieces() const { return m_pieces; }
    // Stores the points where later wires cross this one; true with a jump.
    bool SetCrossings(const std::vector<POINT>& crossings);
    bool UpdateJumps();
    COLORREF GetColor();
    bool HitTestPolyline(POINT mapPoint);
    const std::vector<POINT>& Points() const { return m_points; }
    // Replaces the path (the routing).
    void SetPoints(const std::vector<POINT>& points) {
        m_points = points;
        PlacesChanged();
    }
    DMHook* GetSourceHook() const { return m_source; }
    DMHook* GetTargetHook() const { return m_target; }

    // Pieces of segment i split at its crossings; true when split.
    bool BuildSegmentPieces(int segment, std::vector<WirePiece>& pieces);
    static void SplitAtCrossing(std::vector<WirePiece>& pieces, POINT crossing);

    // ---- painting, in window pixels ----
    // A straight piece: a line from start to end, the end pixel left out.
    static void DrawLinePiece(CDC* dc, POINT start, POINT end);
    // A jump: half an ellipse over the piece, a hop above a horizontal piece
    // (orientation 1) and to the left of a vertical one (0).
    static void DrawJumpPiece(CDC* dc, POINT start, POINT end, int orientation);
    // The stepped arrowhead at the last point, pointing along the segment
    // from the point before it: 5, 3 and 1 pixels wide toward the tip.
    static void DrawEndMarker(CDC* dc, POINT last, POINT before);

private:
    void PlaceEnds();
    bool Hit(POINT windowPoint, int grow);
    std::vector<DMGroup*> GroupUnion();

    std::vector<POINT> m_points;
    std::vector<POINT> m_crossings;
    std::vector<WirePiece> m_pieces;
    DMHook* m_source;
    DMHook* m_target;
};

}  // namespace RADudeda
