// The item of a Data View group: a frame around its member boxes and groups,
// wrapping one group object of the operator (IPDViewGroup). A group with
// members is reached and painted through them; a group without members roots
// a graph entry of its own.
#pragma once

#include "dataoperator/dataview/items/DMItem.h"

class IPDViewGroup;

namespace RADudeda {

class DMGroup : public DMItem {
    DECLARE_DYNAMIC(DMGroup)
public:
    // The item registers with its window, which deletes it with the items.
    DMGroup(IPDViewGroup* group, DataMap* owner);
    ~DMGroup() override;

    IPDViewGroup* GetViewGroup() const { return m_group; }
    // The group object is closed (a group without a group object counts as
    // closed, as the group object answers without its parameters).
    bool IsClosed() const;
    // Forgets the answers the group keeps between calls, so that the next
    // question is answered from the members as they are now.
    void ClearMemberCaches() { m_frontMember = nullptr; }

protected:
    IPDViewGroup* m_group;
    // The member painted last (hit first), kept between paints.
    DMItem* m_frontMember = nullptr;
};

}  // namespace RADudeda
