// The undo records that rebuild the Data View.
#include "dataoperator/dataview/RedrawDataMapRestoreObj.h"

#include "core/ICVNDataOperator.h"
#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/DataViewState.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"

namespace RADudeda {

RedrawDataMapRestoreObj::RedrawDataMapRestoreObj(ICVNDataOperator* op) : m_operator(op) {
    if (auto* anim = dynamic_cast<Animatable*>(op)) m_life = anim->GetLifeToken();
}

void RedrawDataMapRestoreObj::Play() {
    if (!m_life.Alive()) return;
    DataMap* map = FindDataMap(m_operator);
    if (!map) return;
    map->Rebuild();
    if (map->m_hWnd) map->SendMessage(WM_PAINT);
}

void RedrawDataMapOnRedoRestoreObj::Redo() {
    Play();
    if (m_life.Alive()) SendToDataMap(m_operator, kDataMapUpdateScrollRanges);
}

DataViewUndoStep::DataViewUndoStep(DataMap* map, bool open)
    : m_operator(map ? map->GetDataOperator() : nullptr), m_open(open) {
    if (!m_open) return;
    theHold.Begin();
    theHold.Put(new RedrawDataMapOnUndoRestoreObj(m_operator));
}

void DataViewUndoStep::Accept(int labelId) {
    if (!m_open) return;
    m_open = false;
    theHold.Put(new RedrawDataMapOnRedoRestoreObj(m_operator));
    theHold.Accept(GetString(labelId));
    // What the step changed may reach past the scrolled area (a group's
    // frame and title above its boxes, a flipped or moved item): the bars
    // follow now, as they do on undo and redo, not at the next rebuild.
    SendToDataMap(m_operator, kDataMapUpdateScrollRanges);
}

void DataViewUndoStep::Cancel() {
    if (!m_open) return;
    m_open = false;
    theHold.Cancel();
}

}  // namespace RADudeda
