// The rollout-suspension undo records (RolloutUpdateRest.h).
#include "dataoperator/operator/RolloutUpdateRest.h"

#include "core/ICVNDataOperator.h"

namespace RADudeda {

RolloutUpdateRest::RolloutUpdateRest(ICVNDataOperator* op) : m_operator(op) {
    // The cast gives null for a null operator or one without an Animatable part, and m_life then
    // keeps its default state.
    if (auto* anim = dynamic_cast<Animatable*>(op)) m_life = anim->GetLifeToken();
}

void RolloutUpdateRest::Suspend() {
    // m_operator is a plain pointer that may outlive its object, so the token is asked before it
    // is used.
    if (!m_life.Alive()) return;
    m_operator->RemoveParameterRollouts();
    m_operator->SuspendRolloutUpdate();
}

void RolloutUpdateRest::Resume() {
    if (m_life.Alive()) m_operator->ResumeRolloutUpdate();
}

}  // namespace RADudeda
