// The two undo records around a selection change in the Data View. While the
// selection changes the parameter rollouts of the selected sub-operators are
// taken down (SuspendRolloutUpdate) and built again afterwards
// (ResumeRolloutUpdate); the records replay that bracket in both directions,
// so that undoing or redoing a selection change leaves the rollouts of the
// then-selected sub-operators shown.
//
// A record holds the operator and its life token: it does nothing once the
// operator is gone.
#pragma once

#include "host/object/Animatable.h"
#include "host/object/Hold.h"

class ICVNDataOperator;

namespace RADudeda {

class RolloutUpdateRest : public RestoreObj {
public:
    int Size() override { return 32; }

protected:
    explicit RolloutUpdateRest(ICVNDataOperator* op);
    // Takes the rollouts down and suspends their update.
    void Suspend();
    // Ends the suspension and shows the rollouts again.
    void Resume();

    ICVNDataOperator* m_operator;
    ObjectLifeToken m_life;
};

// Put by SuspendRolloutUpdate: undo resumes, redo suspends again.
class SuspendRolloutUpdateRest : public RolloutUpdateRest {
public:
    explicit SuspendRolloutUpdateRest(ICVNDataOperator* op) : RolloutUpdateRest(op) {}
    void Restore(int) override { Resume(); }
    void Redo() override { Suspend(); }
    TSTR Description() override { return TSTR("SuspendRolloutUpdateRest"); }
};

// Put by ResumeRolloutUpdate: undo suspends, redo resumes again.
class ResumeRolloutUpdateRest : public RolloutUpdateRest {
public:
    explicit ResumeRolloutUpdateRest(ICVNDataOperator* op) : RolloutUpdateRest(op) {}
    void Restore(int) override { Suspend(); }
    void Redo() override { Resume(); }
    TSTR Description() override { return TSTR("ResumeRolloutUpdateRest"); }
};

}  // namespace RADudeda
