// Pulling members out of a block.
//
// The pulled-out members (the pieces) follow the pointer as translucent
// images while the block leaves their rows empty: a run of consecutive
// members makes one piece, drawn as a block of its own, a single member a
// sub-operator box. Releasing away from the block makes the pieces
// independent (a single member a free sub-operator, a run a new block named
// at the rebuild) and closes the gaps in the block: the remaining runs stand
// one under the other from the block's top, each member 22 pixels below the
// one before and 55 pixels between runs, and each run's first member heads a
// chain of its own. That is one undo step ("Extract Sub-Operator", or
// "Extract Sub-Operators" for several); the window then rebuilds its items.
// Releasing with a piece over the block, or the right button, leaves the
// block as it was.
#pragma once

#include <memory>
#include <vector>

#include "dataoperator/dataview/modes/DMMouseMode.h"

namespace RADudeda {

class DMBlock;

class ExtractMode : public OperatorMouseMode, public PointModeTemplate {
public:
    // One pulled-out run of members: the item drawn for it (made for the
    // block's window, in no graph) and its map position.
    struct Piece {
        DMItem* item = nullptr;
        POINT position{0, 0};
        bool block = false;
        int first = 0;
        int count = 1;
    };

    // members: the block's member rows pulled out, in order.
    ExtractMode(DMBlock* block, const std::vector<int>& members);
    ~ExtractMode() override;

    unsigned HandleEvent(int event, bool hit, UINT keyFlags) override;
    DMMouseMode* OnKey(int, UINT) override { return this; }
    DMMouseMode* NextMode(int event, bool hit) override;
    void SetPoint(POINT point) override;
    void DrawFeedback(CDC* dc) override;
    void Do(int event, bool hit) override;
    void InvalidateFeedback(DataMap* window) override;

    int NumPieces() const { return int(m_pieces.size()); }
    const Piece& GetPiece(int i) const { return m_pieces[size_t(i)]; }
    // The piece's rectangle in map coordinates.
    RECT PieceRect(const Piece& piece) const;
    // Some piece, grown by 4 across and 6 down, meets the block.
    bool OverBlock() const;

private:
    void Extract();

    DMBlock* m_block;
    std::vector<Piece> m_pieces;
    RECT m_lastFeedback{0, 0, 0, 0};
};

}  // namespace RADudeda
