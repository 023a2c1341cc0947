// Pulling members out of a block: the pieces, their translucent images, and
// the new places and locks of the members at the drop.
#include "dataoperator/dataview/modes/ExtractMode.h"

#include <algorithm>

#include "core/IPDViewItem.h"
#include "dataoperator/dataview/DMBufferedDC.h"
#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/DataViewStrings.h"
#include "dataoperator/dataview/RedrawDataMapRestoreObj.h"
#include "dataoperator/dataview/items/DataMapBlockItem.h"
#include "dataoperator/dataview/modes/NormalMode.h"
#include "host/ui/AfxWin.h"

namespace RADudeda {

namespace {

// Drags runs of block members as separate images and, on a drop clear of the block, writes their
// new places to the members. The constructor splits the members into pieces, moves shift those
// pieces, and the left release tests them against the block before Extract edits anything. The
// pieces' items are temporary drawings owned by the mode; the lasting result lies in the
// locations, locks and block names of the block's view items. SetPoint must come before Do,
// because Do moves the pieces by the difference of the last two points.
constexpr int kMemberRow = 22;
constexpr int kRunGap = 55;
constexpr int kBlockPieceShift = 17;
constexpr int kOverlapX = 4, kOverlapY = 6;
constexpr int kPieceFeedbackMargin = 15;

bool Meets(const RECT& a, const RECT& b) {
    RECT x;
    return IntersectRect(&x, &a, &b) != FALSE;
}

void Unlock(DMBlock* block, int member) {
    if (IPDViewItem* s = block->GetViewItem(member)) s->SetLocked(false);
}

void Place(DMBlock* block, int member, POINT at) {
    if (IPDViewItem* s = block->GetViewItem(member)) s->SetLocation(at.x, at.y);
}

}  // namespace

// Members must come in ascending order, since a run is found by comparing neighbours. Members 1, 2
// and 5 give a block piece with first 1 and count 2, starting 22 below the block's top, and a
// single piece starting 110 below it. Rows outside the block are dropped. The mouse is captured
// even when the block is null.
ExtractMode::ExtractMode(DMBlock* block, const std::vector<int>& members)
    : OperatorMouseMode(kExtractMode, block, SystemCursor(IDC_SIZEALL), true), m_block(block) {
    CaptureMouse();
    if (!block) return;
    std::vector<int>& extracted = block->ExtractedMembers();
    std::vector<int> valid;
    for (int m : members)
        if (m >= 0 && m < block->NumViewItems()) {
            // The block's own list is extended too; Extract reads that list to tell which members
            // stay.
            extracted.push_back(m);
            valid.push_back(m);
        }
    const POINT at = block->GetLocation();
    DataMap* map = block->GetDataMap();
    for (size_t i = 0; i < valid.size();) {
        size_t j = i + 1;
        while (j < valid.size() && valid[j] == valid[j - 1] + 1) ++j;
        Piece piece;
        piece.first = valid[i];
        piece.count = int(j - i);
        piece.position = POINT{at.x, at.y + kMemberRow * valid[i]};
        if (piece.count == 1) {
            piece.item = new DMSubop(block->GetSubOperator(valid[i]), map);
        } else {
            std::vector<ReferenceTarget*> subs;
            for (size_t k = i; k < j; ++k) subs.push_back(block->GetSubOperator(valid[k]));
            piece.item = new DMBlock(subs, map);
            piece.block = true;
        }
        m_pieces.push_back(piece);
        i = j;
    }
}

ExtractMode::~ExtractMode() {
    // A piece goes with the hooks linked to it.
    for (Piece& piece : m_pieces) {
        // The links are collected first, because they can't be asked for once the item is deleted.
        std::vector<DMItem*> hooks;
        for (int i = 0; i < piece.item->NumLinks(); ++i)
            if (DMItem* link = piece.item->GetLink(i)) hooks.push_back(link);
        delete piece.item;
        for (DMItem* hook : hooks) delete hook;
    }
}

// Unlike the template's version, this keeps the previous point in m_start, so each move yields a
// step and not the whole distance. Points 10, 14, 20 give steps of 4 and 6. The first point sets
// both and so gives a step of zero.
void ExtractMode::SetPoint(POINT point) {
    if (m_startPending) {
        m_start = m_current = point;
        m_startPending = false;
        return;
    }
    m_start = m_current;
    m_current = point;
}

unsigned ExtractMode::HandleEvent(int event, bool, UINT) {
    switch (event) {
        case kEventMove:
            return kModeDo | kModeRepaint;
        case kEventLButtonUp:
            // Both releases rebuild and end the mode, but only the left one runs Do, so the right
            // button edits no member.
            return kModeRebuild | kModeNext | kModeDo;
        case kEventRButtonUp:
            return kModeRebuild | kModeNext;
        default:
            return 0;
    }
}

DMMouseMode* ExtractMode::NextMode(int, bool) { return new NormalMode(); }

RECT ExtractMode::PieceRect(const Piece& piece) const {
    // Only the size is taken from the item; its place comes from the piece, as the item itself is
    // never moved during the drag.
    RECT size = piece.item->GetRect();
    RECT r{piece.position.x, piece.position.y, piece.position.x + (size.right - size.left),
           piece.position.y + (size.bottom - size.top)};
    // A block's rectangle starts 17 pixels left of its position, a sub-operator's right at it.
    if (piece.block) OffsetRect(&r, -kBlockPieceShift, 0);
    return r;
}

bool ExtractMode::OverBlock() const {
    if (!m_block) return false;
    const RECT block = m_block->GetRect();
    for (const Piece& piece : m_pieces) {
        RECT r = PieceRect(piece);
        // The margin makes a near miss count as over the block, so a drop needs a clear gap to
        // extract.
        InflateRect(&r, kOverlapX, kOverlapY);
        if (Meets(r, block)) return true;
    }
    return false;
}

void ExtractMode::Do(int event, bool) {
    if (!m_block) return;
    if (event == kEventMove) {
        const int dx = m_current.x - m_start.x, dy = m_current.y - m_start.y;
        for (Piece& piece : m_pieces) piece.position = POINT{piece.position.x + dx, piece.position.y + dy};
        // Highlight 3 means that a release now would change nothing, 2 that it would extract.
        m_block->SetHighlight(OverBlock() ? 3 : 2);
        if (DataMap* map = m_block->GetDataMap()) map->InvalidateMapRect(m_block->GetRect());
        return;
    }
    if (event != kEventLButtonUp) return;
    // The release doesn't shift the pieces; the places reached by the last move decide, and
    // Extract stores them.
    if (!OverBlock()) Extract();
    m_block->ClearHighlight();
}

// Closes the gaps first, then places the pieces. With the block's top at 200 and members 1 and 2
// of six pulled out, member 0 stays at 200 and member 3 starts the next run at 277, that is 22 for
// one row plus 55 for the gap. A run that starts the block or follows another pulled-out member
// adds no gap.
void ExtractMode::Extract() {
    DMBlock* block = m_block;
    const POINT at = block->GetLocation();
    const std::vector<int>& extracted = block->ExtractedMembers();
    auto isExtracted = [&extracted](int m) { return std::find(extracted.begin(), extracted.end(), m) != extracted.end(); };
    // Opened before the first change, so that the whole extraction is undone together.
    DataViewUndoStep step(block->GetDataMap(), true);
    // The remaining members close up: each run from the next free row, the
    // runs 55 pixels apart, each run's first member heading its own chain.
    int offset = 0;
    std::vector<int> run;
    POINT runStart{0, 0};
    auto endRun = [&] {
        Unlock(block, run.front());
        if (run.size() == 1) Place(block, run.front(), runStart);
        run.clear();
    };
    for (int m = 0; m < block->NumViewItems(); ++m) {
        if (!isExtracted(m)) {
            if (run.empty()) {
                Unlock(block, m);
                runStart = POINT{at.x, at.y + offset};
                Place(block, m, runStart);
            }
            run.push_back(m);
            offset += kMemberRow;
        } else if (!run.empty()) {
            // The pulled-out member just below the run is unlocked as well, which parts it from
            // the run above.
            Unlock(block, m);
            endRun();
            offset += kRunGap;
        }
    }
    if (!run.empty()) endRun();
    for (const Piece& piece : m_pieces) {
        if (!piece.block) {
            if (IPDViewItem* s = block->GetViewItem(piece.first)) {
                s->SetLocation(piece.position.x, piece.position.y);
                s->SetLocked(false);
            }
            continue;
        }
        // A new block: named at the rebuild.
        for (int k = 0; k < piece.count; ++k)
            if (IPDViewItem* s = block->GetViewItem(piece.first + k)) {
                // Every member of the run gets the piece's own position; no row heights are added
                // here.
                s->SetLocation(piece.position.x, piece.position.y);
                s->SetBlockName(CStr("--"));
            }
    }
    // The label counts pieces, not members: one run of three still takes the singular text.
    step.Accept(m_pieces.size() == 1 ? IDS_DV_EXTRACT_SUBOP : IDS_DV_EXTRACT_SUBOPS);
}

void ExtractMode::InvalidateFeedback(DataMap* window) {
    if (!window || m_pieces.empty()) return;
    std::vector<RECT> images;
    for (const Piece& piece : m_pieces) images.push_back(PieceRect(piece));
    InvalidateDraggedImages(window, images, kPieceFeedbackMargin, m_lastFeedback);
}

void ExtractMode::DrawFeedback(CDC* dc) {
    if (!dc || m_pieces.empty()) return;
    // Any other device context has no transparent layer, so the images are drawn opaque.
    if (!dc->IsKindOf(RUNTIME_CLASS(DMBufferedDC))) {
        for (const Piece& piece : m_pieces) piece.item->DrawAt(dc, piece.position);
        return;
    }
    auto* buffered = static_cast<DMBufferedDC*>(dc);
    CDC* layer = buffered->BeginTransparentLayer();
    DataMap* map = m_block ? m_block->GetDataMap() : nullptr;
    const POINT o = map ? map->GetViewOrigin() : POINT{0, 0};
    CBrush key(DMBufferedDC::kKeyColor);
    std::vector<RECT> rects;
    for (const Piece& piece : m_pieces) {
        RECT r = PieceRect(piece);
        // The layer's rectangles are relative to the view, while DrawAt takes the map position.
        // With origin (20,10), a left top corner at (120,90) becomes (100,80), then (96,74) after
        // growing.
        OffsetRect(&r, -o.x, -o.y);
        InflateRect(&r, kOverlapX, kOverlapY);
        CBrush* oldBrush = layer->SelectObject(&key);
        CGdiObject* oldPen = layer->SelectStockObject(NULL_PEN);
        // The key colour is laid under the image one pixel beyond the blended rectangle, so its
        // edges are covered although Rectangle leaves out the right and bottom border.
        layer->Rectangle(r.left - 1, r.top - 1, r.right + 1, r.bottom + 1);
        // The local brush must leave the layer before it is destroyed, as GDI doesn't delete a
        // selected object.
        layer->SelectObject(oldBrush);
        if (oldPen) layer->SelectObject(oldPen->m_hObject);
        piece.item->DrawAt(layer, piece.position);
        rects.push_back(r);
    }
    buffered->BlendTransparentLayerRects(rects);
}

}  // namespace RADudeda
