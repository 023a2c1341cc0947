// The item base: index from the owner's counter and the two group queries
// every item answers the same way.
#include "dataoperator/dataview/items/DMItem.h"

#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/items/DataMapGroupItem.h"

namespace RADudeda {

IMPLEMENT_DYNAMIC(DMItem, CObject)

std::uint64_t DMItem::s_linkSerial = 0;
std::uint64_t DMItem::s_placeSerial = 0;

DMItem::DMItem(DataMap* owner) : m_owner(owner), m_index(owner ? owner->TakeItemIndex() : -1) { LinksChanged(); }

DMItem::~DMItem() { LinksChanged(); }

bool DMItem::IsInClosedGroup() {
    for (int i = 0; i < NumGroups(); ++i) {
        DMGroup* g = GetGroup(i, false);
        if (g && g->IsClosed()) return true;
    }
    return false;
}

DMGroup* DMItem::GetInnermostGroup() {
    int n = NumGroups();
    if (n <= 0) return nullptr;
    if (n == 1) return GetGroup(0, false);
    for (int i = 0; i < n; ++i) {
        DMGroup* g = GetGroup(i, false);
        if (g && g->NumGroups() == n - 1) return g;
    }
    return nullptr;
}

}  // namespace RADudeda
