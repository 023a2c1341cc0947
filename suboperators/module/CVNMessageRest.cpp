// Message-repeating undo records (see the header).
#include "suboperators/module/CVNMessageRest.h"

#include "host/base/Interval.h"
#include "host/object/ReferenceTarget.h"

namespace SubOperators {
namespace {
// Sends a reference message to a sub-operator's dependents, with the sub-operator's own pointer as
// the part id, on behalf of the undo and redo records; a null sub-operator sends nothing.
void Send(ReferenceTarget* subOperator, RefMessage message) {
    if (subOperator) subOperator->NotifyDependents(FOREVER, reinterpret_cast<PartID>(subOperator), message);
}
}  // namespace

void CVNUndoMessageRest::Restore(int isUndo) {
    (void)isUndo;
    Send(m_subOperator, m_message);
}

CVNRedoMessageRest::CVNRedoMessageRest(ReferenceTarget* subOperator, RefMessage message)
    : m_subOperator(subOperator), m_message(message) {
    // Redo runs only after an undo, so the edit itself is announced here.
    Send(m_subOperator, m_message);
}

void CVNRedoMessageRest::Redo() { Send(m_subOperator, m_message); }

}  // namespace SubOperators
