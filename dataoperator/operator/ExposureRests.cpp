// The exposure edits' undo records (see ExposureRests.h).
#include "dataoperator/operator/ExposureRests.h"

#include "dataoperator/operator/PFDataOperator.h"
#include "host/particles/PFInterfaces.h"
#include "host/particles/ParticleIds.h"
#include "host/scene/CommandPanel.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"

namespace RADudeda {

namespace {

bool VisitRollup(INode* node, bool clear) {
    if (!node) return false;
    Object* object = node->GetObjectRef() ? GetPFObject(node->GetObjectRef()) : nullptr;
    if (auto* view = object ? static_cast<IParticleObjectExt*>(object->GetInterface(PARTICLEOBJECTEXT_INTERFACE))
                            : nullptr) {
        if (clear)
            view->ClearParamRollup();
        else
            view->RefreshParamRollup();
        return true;
    }
    for (int i = 0; i < node->NumberOfChildren(); ++i)
        if (VisitRollup(node->GetChildNode(i), clear)) return true;
    return false;
}

// The Particle Views of the scene, and the host's command panel: where this
// host shows an operator's rollouts, so its rollup is emptied and built again
// the same way (the operator then picks its templates for the new tables).
void SceneRollup(bool clear) {
    Interface* ip = GetCOREInterface();
    if (!ip) return;
    VisitRollup(ip->GetRootNode(), clear);
    if (CommandPanel* panel = ip->GetCommandPanel()) {
        if (clear)
            panel->ClearRollup();
        else
            panel->RefreshRollup();
    }
}

}  // namespace

void UpdatePViewRollup(INode* node, bool clear) { VisitRollup(node, clear); }

SuspendCloseExposeRemoveRest::SuspendCloseExposeRemoveRest(PFDataOperator* op, bool value) : m_op(op), m_value(value) {
    if (m_op) m_op->SetExposureSuspendClose(value);
}

void SuspendCloseExposeRemoveRest::Restore(int) {
    if (m_op) m_op->SetExposureSuspendClose(!m_value);
}

void SuspendCloseExposeRemoveRest::Redo() {
    if (m_op) m_op->SetExposureSuspendClose(m_value);
}

ClearRollupInPViewRest::ClearRollupInPViewRest() { SceneRollup(true); }
void ClearRollupInPViewRest::Restore(int) { SceneRollup(false); }
void ClearRollupInPViewRest::Redo() { SceneRollup(true); }

UpdateRollupInPViewRest::UpdateRollupInPViewRest() { SceneRollup(false); }
void UpdateRollupInPViewRest::Restore(int) { SceneRollup(true); }
void UpdateRollupInPViewRest::Redo() { SceneRollup(false); }

}  // namespace RADudeda
