// Search visitors.
#include "dataoperator/dataview/items/SearchVisitors.h"

#include <algorithm>

#include "core/IPDViewItem.h"
#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/items/DMHook.h"
#include "dataoperator/dataview/items/DMWire.h"
#include "dataoperator/dataview/items/DataMapOperatorItems.h"
#include "host/ui/Gdi.h"

namespace RADudeda {

namespace {

// Hook numbers used in these visitors: -2 is the filter hook, -1 the output hook, and 0 upwards
// the inputs. A null box gives a null hook.
DMHook* HookAt(DMOperator* op, int index) {
    if (!op) return nullptr;
    if (index == -2) return op->GetFilterHook();
    if (index == -1) return op->GetOutputHook();
    return op->GetInputHook(index);
}

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
// The test for empty matters for inverted rectangles: {10,10,5,5} has two negative sides, whose
// product would be 25 instead of 0.
int Area(const RECT& r) { return Empty(r) ? 0 : (r.right - r.left) * (r.bottom - r.top); }
int CenterX(const RECT& r) { return (r.left + r.right) / 2; }
int CenterY(const RECT& r) { return (r.top + r.bottom) / 2; }
// The left and top edges belong to the rectangle, the right and bottom edges do not.
bool Inside(const RECT& r, LONG x, LONG y) { return r.left <= x && x < r.right && r.top <= y && y < r.bottom; }

// A box's rectangle united with the rectangles of its shown hooks.
RECT WithHooks(DMOperator* op) {
    RECT r = op->GetRect();
    // A box's links may be something other than hooks, hence the dynamic cast. Hidden hooks add no
    // room.
    for (int i = 0; i < op->NumLinks(); ++i) {
        auto* hook = dynamic_cast<DMHook*>(op->GetLink(i));
        if (hook && hook->IsShown()) {
            RECT h = hook->GetRect();
            UnionRect(&r, &r, &h);
        }
    }
    return r;
}

}  // namespace

// Creates the wire only when both ends exist. Index -1 is refused because it would name the
// target's output, and a wire has to end at an input or the filter.
void WireToHook(DataMap* map, DMOperator* from, DMOperator* to, int hookIndex) {
    DMHook* out = from ? from->GetOutputHook() : nullptr;
    DMHook* in = HookAt(to, hookIndex);
    if (out && in && hookIndex != -1) new DMWire(map, out, in);
}

OperatorByNodeSearchCallback::OperatorByNodeSearchCallback(ReferenceTarget* subOperator)
    : GraphCallback(RUNTIME_CLASS(DMOperator), 0, 0, 1), m_subOperator(subOperator) {}

BYTE OperatorByNodeSearchCallback::Visit(DMItem* item) {
    if (!item || !Accept(item)) return 0;
    auto* op = static_cast<DMOperator*>(item);
    // All view items are compared, so a box is found by any sub-operator it shows, not just by its
    // first. The first box that matches ends the walk.
    for (int i = 0; i < op->NumViewItems(); ++i)
        if (op->GetSubOperator(i) == m_subOperator) {
            m_found = op;
            return 1;
        }
    return 0;
}

TopSearchCallback::TopSearchCallback() : GraphCallback(RUNTIME_CLASS(DMOperator), 0, 0, 1) {}

// Looks at the first view item only and wants a Z order of exactly 10000. A box without view items
// does not match.
BYTE TopSearchCallback::Visit(DMItem* item) {
    if (!item || !Accept(item)) return 0;
    auto* op = static_cast<DMOperator*>(item);
    IPDViewItem* first = op->GetViewItem(0);
    if (!first || first->GetZOrder() != 10000) return 0;
    m_found = op;
    return 1;
}

OpenInputsSearchCallback::OpenInputsSearchCallback() : GraphCallback(RUNTIME_CLASS(DMOperator)) {}

// An input is open when the view item names a source node for it but the hook on the box has no
// wire yet. The result is 1 only if this box added something to the list.
BYTE OpenInputsSearchCallback::Visit(DMItem* item) {
    if (!Accept(item)) return 0;
    auto* op = static_cast<DMOperator*>(item);
    IPDViewItem* v = op->GetViewItem(0);
    if (!v) return 0;
    size_t before = m_open.size();
    for (int i = 0; i < v->NumInputs(); ++i) {
        ReferenceTarget* source = v->GetInputNode(i);
        DMHook* hook = op->GetInputHook(i);
        if (source && hook && !hook->IsLinked()) m_open.push_back(OpenInput{source, op, i});
    }
    if (ReferenceTarget* source = v->GetFilterNode()) {
        DMHook* hook = op->GetFilterHook();
        // The filter is recorded as -2, the number HookAt turns back into the filter hook when the
        // wire is made.
        if (hook && !hook->IsLinked()) m_open.push_back(OpenInput{source, op, -2});
    }
    return m_open.size() > before ? 1 : 0;
}

OpenLinkResolvingCallback::OpenLinkResolvingCallback(const OpenInput& open)
    : ItemUpdateCallback(RUNTIME_CLASS(DMSubop)), m_source(open.source), m_target(open.item), m_hookIndex(open.hookIndex) {}

// Only remembers the source box. The wires are made later in Update, so the graph's links do not
// change while it is being walked.
BYTE OpenLinkResolvingCallback::Visit(DMItem* item) {
    if (!Accept(item)) return 0;
    auto* op = static_cast<DMOperator*>(item);
    if (op->GetSubOperator(0) != m_source) return 0;
    m_found.push_back(op);
    return 1;
}

void OpenLinkResolvingCallback::Update(DataMap* map) {
    for (DMOperator* found : m_found) WireToHook(map, found, m_target, m_hookIndex);
    // Emptied so that a second call to Update does not wire the same boxes again.
    m_found.clear();
}

// m_found runs parallel to m_sought: slot k holds the box for sought node k, or null as long as
// none was met.
MultipleOperatorsByNodeSearchCallback::MultipleOperatorsByNodeSearchCallback(const std::vector<ReferenceTarget*>& sought)
    : GraphCallback(RUNTIME_CLASS(DMOperator)), m_sought(sought), m_found(sought.size(), nullptr) {}

BYTE MultipleOperatorsByNodeSearchCallback::Visit(DMItem* item) {
    if (m_sought.empty() || !Accept(item)) return 0;
    auto* op = static_cast<DMOperator*>(item);
    ReferenceTarget* sub = op->GetSubOperator(0);
    BYTE result = 0;
    // The loop does not stop at a match, so a node sought twice fills both slots. If several boxes
    // show the same node, the one visited last stays.
    for (size_t k = 0; k < m_sought.size(); ++k)
        if (m_sought[k] == sub) {
            m_found[k] = op;
            result = 1;
        }
    return result;
}

DynamicNamesSearchCallback::DynamicNamesSearchCallback(bool timeDependentOnly)
    : GraphCallback(RUNTIME_CLASS(DMOperator)), m_timeDependentOnly(timeDependentOnly) {}

// A box enters the list once at most, since the first view item that qualifies ends the loop. With
// m_timeDependentOnly set, a name that is not animated is passed over and the next view item is
// tried.
BYTE DynamicNamesSearchCallback::Visit(DMItem* item) {
    if (!Accept(item)) return 0;
    auto* op = static_cast<DMOperator*>(item);
    for (int i = 0; i < op->NumViewItems(); ++i) {
        IPDViewItem* v = op->GetViewItem(i);
        if (!v || !v->IsUsingDynamicName()) continue;
        CStr name;
        bool animated = false;
        if (!v->GetDynamicName(name, animated)) continue;
        if (m_timeDependentOnly && !animated) continue;
        m_items.push_back(op);
        return 1;
    }
    return 0;
}

// ---- converter placement ----

ConverterRectSearchCallback::ConverterRectSearchCallback(DMOperator* converter)
    : GraphCallback(RUNTIME_CLASS(DMOperator)), m_converter(converter) {
    // The neighbours are found through the first wire at input 0 and the first wire at the output.
    // If either is missing, the constructor returns before it computes a candidate.
    DMHook* in = converter ? converter->GetInputHook(0) : nullptr;
    DMHook* out = converter ? converter->GetOutputHook() : nullptr;
    DMWire* inWire = in ? in->GetLinkedItem(0) : nullptr;
    DMWire* outWire = out ? out->GetLinkedItem(0) : nullptr;
    m_source = inWire && inWire->GetSourceHook() ? inWire->GetSourceHook()->GetOperator() : nullptr;
    m_target = outWire && outWire->GetTargetHook() ? outWire->GetTargetHook()->GetOperator() : nullptr;
    if (!m_source || !m_target) return;
    RECT rs = WithHooks(m_source), rt = WithHooks(m_target), rc = WithHooks(converter);
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    // u is the upper neighbour and l the lower, judged by their centres; at equal height the
    // target counts as upper.
    const RECT& u = CenterY(rs) >= CenterY(rt) ? rt : rs;
    const RECT& l = CenterY(rs) >= CenterY(rt) ? rs : rt;
    int mx = (CenterX(u) + CenterX(l)) / 2, my = (CenterY(u) + CenterY(l)) / 2, hw = w / 2, hh = h / 2;
    LONG left0 = std::min(u.left, l.left), right0 = std::max(u.right, l.right);
    // False when the boxes overlap in height. The two candidates that lie between them are then
    // empty and drop out.
    bool gap = l.top >= u.bottom;
    // Candidates in order of preference. With u {0,0,100,40}, l {200,200,300,240} and a converter
    // of 60 by 20, the first is centred between the neighbours at {120,110,180,130}, and the
    // second is the gap {0,40,300,200}. The third is the span of both boxes moved up by the
    // converter's height, {0,-20,300,220}. The last two widen the gap and the full span by 60 on
    // each side.
    m_candidates[0] = RECT{mx - hw, my - hh, mx + hw, my + hh};
    m_candidates[1] = gap ? RECT{left0, u.bottom, right0, l.top} : RECT{0, 0, 0, 0};
    m_candidates[2] = RECT{left0, u.top - h, right0, l.bottom - h};
    m_candidates[3] = gap ? RECT{left0 - w, u.bottom, right0 + w, l.top} : RECT{0, 0, 0, 0};
    m_candidates[4] = RECT{left0 - w, u.top, right0 + w, l.bottom};
}

// Each box visited cuts the candidates further, working on what earlier boxes left. An emptied
// candidate stays empty.
BYTE ConverterRectSearchCallback::Visit(DMItem* item) {
    if (!Accept(item)) return 0;
    RECT obstacle = item->GetRect();
    for (RECT& c : m_candidates)
        if (!Empty(c)) ReduceCandidate(c, obstacle);
    return 1;
}

// Shrinks r to a rectangle that avoids the obstacle o. First come the cases where o covers corners
// of r, then those where corners of o lie within r.
void ConverterRectSearchCallback::ReduceCandidate(RECT& r, const RECT& o) {
    bool tl = Inside(o, r.left, r.top), tr = Inside(o, r.right, r.top);
    bool br = Inside(o, r.right, r.bottom), bl = Inside(o, r.left, r.bottom);
    if (tl && tr && br && bl) {
        r = RECT{0, 0, 0, 0};
        return;
    }
    // Two covered corners mean that a whole edge is covered, so that edge moves to the far side of
    // o. For r {0,0,100,100} and o {-10,-10,120,30}, the top becomes 30.
    if (tl && tr) {
        r.top = o.bottom;
        return;
    }
    if (tr && br) {
        r.right = o.left;
        return;
    }
    if (br && bl) {
        r.bottom = o.top;
        return;
    }
    if (tl && bl) {
        r.left = o.right;
        return;
    }
    bool otl = Inside(r, o.left, o.top), otr = Inside(r, o.right, o.top);
    bool obr = Inside(r, o.right, o.bottom), obl = Inside(r, o.left, o.bottom);
    // The four strips beside o, each running the full width or height of r, so neighbouring strips
    // overlap at the corners.
    RECT above{r.left, r.top, r.right, o.top}, below{r.left, o.bottom, r.right, r.bottom};
    RECT left{r.left, r.top, o.left, r.bottom}, right{o.right, r.top, r.right, r.bottom};
    int corners = int(otl) + int(otr) + int(obr) + int(obl);
    if (corners == 0) return;
    // The obstacle lies within r and the largest strip is kept. For r {0,0,100,100} and o
    // {40,10,60,30} the areas are 1000 above, 7000 below and 4000 on either side, so r becomes
    // {0,30,100,100}.
    if (corners == 4) {
        RECT v = Area(above) > Area(below) ? above : below;
        RECT hz = Area(left) > Area(right) ? left : right;
        r = Area(v) > Area(hz) ? v : hz;
        return;
    }
    auto best3 = [&r](const RECT& p1, const RECT& p2, const RECT& p3) {
        RECT best = Area(p1) > Area(p2) ? p1 : p2;
        r = Area(best) > Area(p3) ? best : p3;
    };
    auto best2 = [&r](const RECT& a, const RECT& b) { r = Area(a) > Area(b) ? a : b; };
    if (corners == 2 || corners == 3) {
        // Two adjacent corners: the last matching row decides.
        const RECT* p[3] = {nullptr, nullptr, nullptr};
        // With both top corners within r, the obstacle leaves through the bottom edge, so there is
        // no strip below to choose. The other rows follow the same pattern for the other edges.
        if (otl && otr) p[0] = &left, p[1] = &above, p[2] = &right;
        if (otr && obr) p[0] = &below, p[1] = &right, p[2] = &above;
        if (obl && obr) p[0] = &left, p[1] = &below, p[2] = &right;
        if (otl && obl) p[0] = &above, p[1] = &left, p[2] = &below;
        if (p[0]) best3(*p[0], *p[1], *p[2]);
        return;
    }
    // With one corner of o within r, only the two strips that meet beyond that corner remain. For
    // the top left corner these are the ones above and to the left; at equal areas the second is
    // taken.
    const RECT* a = nullptr;
    const RECT* b = nullptr;
    if (otl) a = &above, b = &left;
    if (otr) a = &right, b = &above;
    if (obr) a = &below, b = &right;
    if (obl) a = &left, b = &below;
    if (a) best2(*a, *b);
}

POINT ConverterRectSearchCallback::GetConverterLocation() {
    RECT c = m_converter ? m_converter->GetRect() : RECT{0, 0, 0, 0};
    int w = c.right - c.left, h = c.bottom - c.top;
    // The size is that of the converter's own rectangle, without its hooks.
    auto fits = [w, h](const RECT& r) { return !Empty(r) && r.bottom - r.top >= h && r.right - r.left >= w; };
    if (fits(m_candidates[0])) return POINT{m_candidates[0].left, m_candidates[0].top};
    // The first candidate large enough wins, even if a later one is larger. A converter of 60 by
    // 20 in {0,40,300,200} is centred there, at (120,110).
    for (int k = 1; k < 5; ++k)
        if (fits(m_candidates[k])) return POINT{CenterX(m_candidates[k]) - w / 2, CenterY(m_candidates[k]) - h / 2};
    // When nothing fits, the converter goes midway between its neighbours, whatever else lies
    // there. Its own rectangle stands in for a missing neighbour.
    RECT s = m_source ? m_source->GetRect() : c, t = m_target ? m_target->GetRect() : c;
    return POINT{(CenterX(s) + CenterX(t)) / 2 - w / 2, (CenterY(s) + CenterY(t)) / 2 - h / 2};
}

}  // namespace RADudeda
