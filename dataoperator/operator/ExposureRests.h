// The undo records every exposure edit puts around its table changes, and
// the Particle View rollup refresh they call.
//
// An edit records, in this order: SuspendCloseExposeRemoveRest(true),
// ClearRollupInPViewRest, the block's own table records,
// UpdateRollupInPViewRest, SuspendCloseExposeRemoveRest(false). Undo plays
// them last to first and redo first to last, so the operator's suspend-close
// flag is set exactly while the tables change back or forward (its rollouts
// close and open again then without closing the Expose window), and the
// Particle View's parameter rollup is emptied before and built after. This
// host has no Particle View: its command panel is where the operator's
// rollouts show, and the two rollup records empty and rebuild it alike, so
// that the "Parameters" rollout is made again on the template that fits the
// changed tables.
#pragma once

#include "host/object/Hold.h"

class INode;

namespace RADudeda {

class PFDataOperator;

// Walks from the node down; the first node whose particle object answers the
// Particle View interface is asked to refresh (or, clear true, empty) its
// parameter rollup, and the walk stops there. Nothing happens where no
// Particle View exists.
void UpdatePViewRollup(INode* node, bool clear = false);

class SuspendCloseExposeRemoveRest : public RestoreObj {
public:
    // Sets the operator's suspend-close flag to the value.
    SuspendCloseExposeRemoveRest(PFDataOperator* op, bool value);
    void Restore(int isUndo) override;
    void Redo() override;
    TSTR Description() override { return TSTR("SuspendCloseExposeRemoveRest"); }

private:
    PFDataOperator* m_op;
    bool m_value;
};

// Empties the Particle View rollup (and the command panel's) now; undo
// builds it, redo empties it.
class ClearRollupInPViewRest : public RestoreObj {
public:
    ClearRollupInPViewRest();
    void Restore(int isUndo) override;
    void Redo() override;
    TSTR Description() override { return TSTR("ClearRollupInPViewRest"); }
};

// Builds the Particle View rollup (and the command panel's) now; undo
// empties it, redo builds it.
class UpdateRollupInPViewRest : public RestoreObj {
public:
    UpdateRollupInPViewRest();
    void Restore(int isUndo) override;
    void Redo() override;
    TSTR Description() override { return TSTR("UpdateRollupInPViewRest"); }
};

}  // namespace RADudeda
