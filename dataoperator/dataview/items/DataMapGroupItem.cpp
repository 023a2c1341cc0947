// Group items.
#include "dataoperator/dataview/items/DataMapGroupItem.h"

#include "core/IPDViewGroup.h"
#include "dataoperator/dataview/DataMap.h"

namespace RADudeda {

IMPLEMENT_DYNAMIC(DMGroup, DMItem)

DMGroup::DMGroup(IPDViewGroup* group, DataMap* owner) : DMItem(owner), m_group(group) {
    if (owner) owner->RegisterGroupItem(this);
}

DMGroup::~DMGroup() {
    if (m_owner) m_owner->ForgetGroupItem(this);
}

bool DMGroup::IsClosed() const { return !m_group || m_group->IsClosed(); }

}  // namespace RADudeda
