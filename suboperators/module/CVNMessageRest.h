// Undo records that repeat a reference message after undo and redo.
//
// A sub-operator whose sockets change through an edit (a Switch gaining or
// losing an input, for example) must tell the items wired to it, and the
// Data View, to check their wiring again: after the edit, after its undo and
// after its redo. The edit is bracketed by the two records: the undo record,
// put before the change, sends its message when the step is undone (then the
// change has already been reverted); the redo record, put after the change,
// sends its message at once and again on every redo.
#pragma once

#include "host/object/Hold.h"
#include "host/object/RefTypes.h"

class ReferenceTarget;

namespace SubOperators {

class CVNUndoMessageRest : public RestoreObj {
public:
    CVNUndoMessageRest(ReferenceTarget* subOperator, RefMessage message)
        : m_subOperator(subOperator), m_message(message) {}
    void Restore(int isUndo) override;
    void Redo() override {}
    int Size() override { return 40; }

    ReferenceTarget* m_subOperator;
    RefMessage m_message;
};

class CVNRedoMessageRest : public RestoreObj {
public:
    // Sends the message now.
    CVNRedoMessageRest(ReferenceTarget* subOperator, RefMessage message);
    void Restore(int isUndo) override { (void)isUndo; }
    void Redo() override;
    int Size() override { return 40; }

    ReferenceTarget* m_subOperator;
    RefMessage m_message;
};

}  // namespace SubOperators
