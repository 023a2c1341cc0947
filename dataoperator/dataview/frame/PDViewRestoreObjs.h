// The undo records of opening and closing the Data View: undoing the opening
// closes the window, redoing it opens the window again at the remembered
// rectangle; the closing the other way round. Playing a record records
// nothing new. A record holds the view with its life flag, so one that
// outlives its operator (and the view the operator owned) does nothing.
#pragma once

#include <memory>

#include "host/object/Hold.h"

namespace RADudeda {

class ParticleDataView;

class PDViewRestoreObj : public RestoreObj {
public:
    explicit PDViewRestoreObj(ParticleDataView* view);
    int Size() override { return 16; }

protected:
    void CloseView();
    void ReopenView();

private:
    ParticleDataView* m_view;
    std::weak_ptr<bool> m_alive;
};

class PDViewOpenRest : public PDViewRestoreObj {
public:
    using PDViewRestoreObj::PDViewRestoreObj;
    void Restore(int) override { CloseView(); }
    void Redo() override { ReopenView(); }
    TSTR Description() override { return TSTR("PDViewOpenRest"); }
};

class PDViewCloseRest : public PDViewRestoreObj {
public:
    using PDViewRestoreObj::PDViewRestoreObj;
    void Restore(int) override { ReopenView(); }
    void Redo() override { CloseView(); }
    TSTR Description() override { return TSTR("PDViewCloseRest"); }
};

}  // namespace RADudeda
