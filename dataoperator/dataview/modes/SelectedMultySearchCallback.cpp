// The search for the selection of a clone drag.
#include "dataoperator/dataview/modes/SelectedMultySearchCallback.h"

#include <algorithm>

#include "dataoperator/dataview/items/DataMapBlockItem.h"
#include "dataoperator/dataview/items/DataMapGroupItem.h"
#include "dataoperator/dataview/items/DataMapOperatorItems.h"

namespace RADudeda {

// Gathers selected operators and groups from a graph walk: Visit tests an item and the groups it
// reports, and Add keeps the list free of duplicates.
SelectedMultySearchCallback::SelectedMultySearchCallback() : GraphCallback(RUNTIME_CLASS(DMItem)) {}

// A selected group around three boxes is offered once per box but stored once, at the place where
// it was first met.
void SelectedMultySearchCallback::Add(DMItem* item) {
    if (item && std::find(m_items.begin(), m_items.end(), item) == m_items.end()) m_items.push_back(item);
}

BYTE SelectedMultySearchCallback::Visit(DMItem* item) {
    if (!item) return 0;
    const bool box = item->IsKindOf(RUNTIME_CLASS(DMOperator));
    const bool group = item->IsKindOf(RUNTIME_CLASS(DMGroup));
    if (!box && !group) return 0;
    BYTE found = 0;
    const bool blockWithMember =
        item->IsKindOf(RUNTIME_CLASS(DMBlock)) && static_cast<DMBlock*>(item)->IsMemberSelected(-1);
    if (item->IsSelected() || blockWithMember) {
        Add(item);
        found = 1;
    }
    // Runs even when the item itself was not selected, so a selected group around an unselected
    // box is still found.
    for (int i = 0; i < item->NumGroups(); ++i) {
        DMGroup* g = item->GetGroup(i, false);
        if (g && g->IsSelected()) {
            Add(g);
            found = 1;
        }
    }
    return found;
}

}  // namespace RADudeda
