// The two undo records that bracket every Data View edit: the first rebuilds
// the operator's graph window when the step is undone, the second when it is
// redone, so that both directions end with a view built from the restored
// graph.
//
// A record holds the operator, not the window: the window is made and freed
// as the editor opens and closes, while the undo step lives on. Playing, the
// record finds the operator's live window (if any) and rebuilds that; it does
// nothing once the operator is gone.
#pragma once

#include "host/object/Animatable.h"
#include "host/object/Hold.h"

class ICVNDataOperator;

namespace RADudeda {

class DataMap;

class RedrawDataMapRestoreObj : public RestoreObj {
public:
    int Size() override { return 32; }

protected:
    explicit RedrawDataMapRestoreObj(ICVNDataOperator* op);
    // Rebuilds and repaints the operator's open graph window.
    void Play();

    ICVNDataOperator* m_operator;
    ObjectLifeToken m_life;
};

class RedrawDataMapOnUndoRestoreObj : public RedrawDataMapRestoreObj {
public:
    explicit RedrawDataMapOnUndoRestoreObj(ICVNDataOperator* op) : RedrawDataMapRestoreObj(op) {}
    // Only an undo rebuilds: a cancelled step is played back inside the edit
    // that opened it, whose items are still in use (and a cancel changed
    // nothing the view shows, or its edit asks for the rebuild itself).
    void Restore(int isUndo) override {
        if (isUndo) Play();
    }
    void Redo() override {}
    TSTR Description() override { return TSTR("RedrawDataMapOnUndoRestoreObj"); }
};

class RedrawDataMapOnRedoRestoreObj : public RedrawDataMapRestoreObj {
public:
    explicit RedrawDataMapOnRedoRestoreObj(ICVNDataOperator* op) : RedrawDataMapRestoreObj(op) {}
    void Restore(int) override {}
    // After the redo of an edit the scroll ranges and the navigator follow
    // the items as well.
    void Redo() override;
    TSTR Description() override { return TSTR("RedrawDataMapOnRedoRestoreObj"); }
};

// One Data View edit as one undo step: the constructor begins the hold and
// puts the undo record, Accept puts the redo record and accepts the step with
// a text of the module's string table. Made with open false it does nothing,
// and the changes fall into the caller's hold.
class DataViewUndoStep {
public:
    DataViewUndoStep(DataMap* map, bool open);
    DataViewUndoStep(const DataViewUndoStep&) = delete;
    DataViewUndoStep& operator=(const DataViewUndoStep&) = delete;
    void Accept(int labelId);
    // Undoes what was put since the start and records nothing.
    void Cancel();

private:
    ICVNDataOperator* m_operator;
    bool m_open;
};

}  // namespace RADudeda
