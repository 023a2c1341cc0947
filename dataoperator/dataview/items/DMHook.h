// Hooks: the item of one socket of a box. An input hook per input socket, one
// filter hook and one output hook; wires end on them, and dragging one draws
// a new wire or moves the socket.
//
// A hook is a stem from its socket to a marker (input: a circle with the
// letter of the socket's type; output: a dot; filter: a triangle). Its shape
// is kept in shape coordinates, whose origin is the hook's location plus
// (2, 2) for an input hook and the location itself for the others; the hit
// regions are read relative to location + (2, 2) for all three kinds, so the
// sensitive area of output and filter hooks lies 2 pixels right of and below
// the drawn figure. The place of the marker comes from the owner box, which
// stores it in the sub-operator's Data View state.
//
// Linking an input or filter hook writes the core link inside the caller's
// hold. A link is refused to the same box, between wrong kinds, for types
// that neither match nor convert, and when it would close a reference loop
// over the whole time range.
#pragma once

#include <vector>

#include "core/CVNRawDataType.h"
#include "dataoperator/dataview/items/DMItem.h"
#include "dataoperator/dataview/items/DataMapOperatorItems.h"
#include "host/ui/AfxWin.h"

class IPDViewItem;
class ReferenceTarget;

namespace RADudeda {

class DMOperator;
class DMWire;

class DMHook : public DMItem {
    DECLARE_DYNAMIC(DMHook)
public:
    DMHook(DataMap* owner, DMOperator* op, int stemLength);
    ~DMHook() override;

    // ---- item operations ----
    bool IsMovable() override { return false; }
    void MoveBy(POINT) override {}
    // Moves the marker to a window point (the hook-moving mode).
    void SetLocation(POINT windowPoint, bool undo) override;
    POINT GetLocation() override;
    RECT GetRect() override;
    bool IntersectsRect(const RECT& box) override;
    bool IsSelectable() override { return false; }
    bool IsSelected() override { return false; }
    void Select(bool, bool) override {}
    void Deselect(bool) override {}
    bool CanFlip() override { return true; }
    bool IsFlipped() override;
    bool CanBeGrouped() override { return false; }
    int NumGroups() override;
    DMGroup* GetGroup(int index, bool sorted) override;
    CStr GetLabel() override;
    void Draw(CDC* dc) override;
    void DrawAt(CDC*, POINT) override {}
    void DrawSketch(CDC* dc, float scale, POINT offset) override;
    bool OnMouseMove(UINT flags, POINT point, HitRecord& hit) override;
    bool OnLButtonUp(UINT flags, POINT point, HitRecord& hit) override;
    bool OnLButtonDown(UINT flags, POINT point, HitRecord& hit) override;
    bool OnRButtonUp(UINT, POINT, HitRecord&) override { return false; }
    bool OnRButtonDown(UINT, POINT, HitRecord&) override { return false; }
    void UpdateLayout() override;

    // ---- hook operations ----
    virtual bool IsWireSelected() = 0;
    virtual void SetWireSelected(bool on) = 0;
    virtual bool IsShown() { return m_shown; }
    virtual int NumLinkedItems() = 0;
    virtual bool IsLinked() { return NumLinkedItems() > 0; }
    virtual DMWire* GetLinkedItem(int i) = 0;
    virtual CVNRawDataType GetDataType() = 0;
    // The end of a polyline at this hook (its first point, or its last with
    // fromEnd): the point of the marker that faces the polyline.
    virtual POINT GetWirePoint(const POINT* points, int count, bool fromEnd) = 0;
    virtual POINT GetTipPoint() = 0;
    virtual void BuildShape() = 0;
    // Asks the owner to move the socket and marker to a map point.
    virtual void SetMarkerLocation(POINT mapPoint);
    virtual POINT GetRelativeLocation();
    virtual int GetMarkerSize() = 0;
    virtual int NumShapePoints() { return int(m_stem.size()); }
    virtual int NumMarkerPoints() { return 0; }
    // Member 0 of the box at the other end of linked wire i; none without one.
    virtual ReferenceTarget* GetLinkedSubOperator(int i);
    // Links a wire; an input or filter hook writes the link into the core.
    virtual void Connect(DMWire* wire) = 0;
    // Drops linked wire i; with inCore an input or filter hook clears the link
    // in the core and hides as an unwired socket of its box hides.
    virtual void Disconnect(bool inCore, int i) = 0;
    // Drops a wire; with inCore the link in the core is cleared; no layout.
    virtual void DisconnectItem(bool inCore, DMWire* wire) = 0;
    // A plain wire from or to the other hook is possible.
    virtual bool CanLinkExact(DMHook* other);
    // A converter between the two hooks is possible.
    virtual bool CanLinkConverted(DMHook* other);

    DMOperator* GetOperator() const { return m_operator; }
    int GetHookIndex() const;
    void SetShown(bool on) { m_shown = on; }
    bool GetShownFlag() const { return m_shown; }
    int GetStemLength() const { return m_stemLength; }
    const std::vector<POINT>& StemPoints() const { return m_stem; }
    // The origin of shape coordinates (location, plus (2, 2) for inputs).
    virtual POINT ShapeOrigin() { return GetLocation(); }
    HRGN MarkerRegion() const { return HRGN(m_marker.m_hObject); }
    HRGN OutlineRegion() const { return HRGN(m_outline.m_hObject); }
    COLORREF PenColor();
    // The window point lies on the shown marker of a hook outside closed groups.
    bool HitMarker(POINT windowPoint);
    // The map rectangle holding every point HitMarker can take, shown or not.
    RECT MarkerHitBounds();

protected:
    // Brings the wires on the hook up to date after the hook moved.
    virtual void UpdateWires();
    // The link would close a reference loop; source and target are the
    // output side's last member and the input side's member 0.
    bool MakesLoop(DMHook* other);
    // Output side first: (output hook, input or filter hook) of the pair, or
    // none when the pair is not one of each.
    static bool Orient(DMHook* a, DMHook* b, DMHook*& out, DMHook*& in);
    // Marker region from the shape; the outline adds the stem bands.
    virtual void BuildMarkerRegion() = 0;
    void BuildRegions();
    // The stem's far end (the foot) in shape coordinates.
    POINT Foot() const { return m_stem.empty() ? POINT{0, 0} : m_stem.back(); }
    // Height of the outline region's bounding box.
    int OutlineHeight();
    // The owner's member 0 state and its index (-3 without one).
    IPDViewItem* Member0();
    IPDViewItem* LastMember();
    // The direction of a polyline's first segment of non-zero length from
    // its start (or from its end); false when every segment is empty.
    static bool FirstSegment(const POINT* points, int count, bool fromEnd, POINT& delta);
    // The rim point of a round marker of radius r facing the polyline,
    // relative to the marker's centre.
    static POINT RimOffset(const POINT* points, int count, bool fromEnd, int r);

    // The location as the hit tests read it: kept while the box's placement
    // key, the box's layout origin and the hook's own layout stay the same.
    POINT HitLocation();
    // The marker region's bounds, relative to the hit location plus (2, 2).
    const RECT& MarkerBounds();

    COLORREF m_activeColor = 0x000000;
    COLORREF m_inactiveColor = 0x757575;
    CFont m_font;
    CRgn m_marker;
    CRgn m_outline;
    std::vector<POINT> m_stem;
    int m_stemLength;
    bool m_shown = true;
    DMOperator* m_operator;
    // Counts the changes of the hook's own shape and regions.
    unsigned m_layoutSerial = 0;
    // The marker region's bounds, found at a layout count.
    RECT m_markerBounds{0, 0, 0, 0};
    unsigned m_markerBoundsSerial = 0;
    bool m_markerBoundsValid = false;
    struct KeptLocation {
        bool valid = false;
        unsigned serial = 0;
        std::uint64_t placement = 0;  // the box's placement stamp
        POINT origin{0, 0};
        POINT location{0, 0};
    };
    KeptLocation m_kept;
};

class DMInputHook : public DMHook {
    DECLARE_DYNAMIC(DMInputHook)
public:
    void Connect(DMWire* wire) override;
    void Disconnect(bool inCore, int i) override;
    void DisconnectItem(bool inCore, DMWire* wire) override;
    DMInputHook(DataMap* owner, DMOperator* op);
    int NumLinks() override { return 2; }
    DMItem* GetLink(int index) override;
    CStr GetLabel() override;
    bool IsWireSelected() override;
    void SetWireSelected(bool on) override;
    bool IsShown() override;
    int NumLinkedItems() override { return m_wire ? 1 : 0; }
    DMWire* GetLinkedItem(int) override { return m_wire; }
    CVNRawDataType GetDataType() override;
    POINT GetWirePoint(const POINT* points, int count, bool fromEnd) override;
    POINT GetTipPoint() override;
    void BuildShape() override;
    POINT GetLocation() override;
    int GetMarkerSize() override { return 7; }
    POINT ShapeOrigin() override;

protected:
    void BuildMarkerRegion() override;
    DMWire* m_wire = nullptr;
};

class DMOutputHook : public DMHook {
    DECLARE_DYNAMIC(DMOutputHook)
public:
    void Connect(DMWire* wire) override;
    void Disconnect(bool inCore, int i) override;
    void DisconnectItem(bool inCore, DMWire* wire) override;
    DMOutputHook(DataMap* owner, DMOperator* op);
    int NumLinks() override { return 1 + int(m_wires.size()); }
    DMItem* GetLink(int index) override;
    CStr GetLabel() override;
    bool IsWireSelected() override { return false; }
    void SetWireSelected(bool) override {}
    int NumLinkedItems() override { return int(m_wires.size()); }
    DMWire* GetLinkedItem(int i) override;
    CVNRawDataType GetDataType() override;
    POINT GetWirePoint(const POINT* points, int count, bool fromEnd) override;
    POINT GetTipPoint() override;
    void BuildShape() override;
    POINT GetLocation() override;
    int GetMarkerSize() override { return 2; }

protected:
    void BuildMarkerRegion() override;
    std::vector<DMWire*> m_wires;
};

class DMFilterHook : public DMHook {
    DECLARE_DYNAMIC(DMFilterHook)
public:
    void Connect(DMWire* wire) override;
    void Disconnect(bool inCore, int i) override;
    void DisconnectItem(bool inCore, DMWire* wire) override;
    DMFilterHook(DataMap* owner, DMOperator* op);
    int NumLinks() override { return 2; }
    DMItem* GetLink(int index) override;
    CStr GetLabel() override;
    bool IsWireSelected() override;
    void SetWireSelected(bool on) override;
    int NumLinkedItems() override { return m_wire ? 1 : 0; }
    DMWire* GetLinkedItem(int) override { return m_wire; }
    CVNRawDataType GetDataType() override { return CVNRawDataType::Bool; }
    POINT GetWirePoint(const POINT* points, int count, bool fromEnd) override;
    POINT GetTipPoint() override;
    void BuildShape() override;
    POINT GetLocation() override;
    int GetMarkerSize() override { return 0; }
    int NumMarkerPoints() override { return 4; }
    const POINT* MarkerPoints() const { return m_triangle; }

protected:
    void BuildMarkerRegion() override;
    POINT m_triangle[4] = {};
    DMWire* m_wire = nullptr;
};

}  // namespace RADudeda
