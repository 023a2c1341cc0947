// The undo records that rebuild the Data View.
#include "dataoperator/dataview/RedrawDataMapRestoreObj.h"

#include "core/ICVNDataOperator.h"
#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/DataViewState.h"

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

}  // namespace RADudeda
