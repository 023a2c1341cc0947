// Questions about the selection and the groups, answered by visitors.
#include "dataoperator/dataview/items/GroupQueryVisitors.h"

#include <algorithm>

#include "dataoperator/dataview/DataViewUtilities.h"
#include "dataoperator/dataview/items/DataMapBlockItem.h"
#include "dataoperator/dataview/items/DataMapGroupItem.h"
#include "dataoperator/dataview/items/DataMapOperatorItems.h"

namespace RADudeda {

namespace {

// Compares bare addresses, so a DMGroup pointer can be looked up in a list of DMItem pointers, as
// GetOutermostGroup does. This needs the DMItem part to lie at the start of a DMGroup.
template <class T>
bool Holds(const std::vector<T*>& list, const void* p) {
    return std::find(list.begin(), list.end(), p) != list.end();
}

// The result tells the visitors whether the item was new, which is what they return from Visit.
template <class T>
bool AddOnce(std::vector<T*>& list, T* p) {
    if (!p || Holds(list, p)) return false;
    list.push_back(p);
    return true;
}

bool IsGroupOf(DMItem* item, DMGroup* group) {
    for (int i = 0; i < item->NumGroups(); ++i)
        if (item->GetGroup(i, false) == group) return true;
    return false;
}

}  // namespace

// ---- the selected items ----

SelectedMultySearchCallback::SelectedMultySearchCallback(const CRuntimeClass* filter, bool skipClosed,
                                                         bool blocksWithSelectedMember, bool itemsOnly)
    : ItemUpdateCallback(filter),
      m_skipClosed(skipClosed),
      m_blocksWithSelectedMember(blocksWithSelectedMember),
      m_itemsOnly(itemsOnly) {}

// Adds the selectable test to the class filter. An item refused here is not asked about its groups
// either.
bool SelectedMultySearchCallback::Accept(DMItem* item) {
    return item && GraphCallback::Accept(item) && item->IsSelectable();
}

bool SelectedMultySearchCallback::Take(DMItem* item) { return AddOnce(m_found, item); }

BYTE SelectedMultySearchCallback::Visit(DMItem* item) {
    if (!Accept(item)) return 0;
    bool added = false;
    // m_skipClosed only keeps the item itself out; its groups are still looked at below.
    if (!(m_skipClosed && item->IsInClosedGroup())) {
        if (item->IsSelected()) {
            added |= Take(item);
        } else if (m_blocksWithSelectedMember && item->IsKindOf(RUNTIME_CLASS(DMBlock)) &&
                   static_cast<DMBlock*>(item)->IsMemberSelected(-1)) {
            added |= Take(item);
        }
    }
    // Groups are taken without the class filter, so a search for blocks can also return groups
    // unless m_itemsOnly is set.
    if (!m_itemsOnly) {
        for (int i = 0; i < item->NumGroups(); ++i) {
            DMGroup* g = item->GetGroup(i, false);
            if (!g || !g->IsSelected()) continue;
            // The test asks about the group's parents, so a selected group is not left out merely
            // for being closed.
            if (m_skipClosed && g->IsInClosedParent()) continue;
            added |= Take(g);
        }
    }
    return added ? 1 : 0;
}

// ---- grouping candidates ----

GroupCandidatesSearchCallback::GroupCandidatesSearchCallback(bool collectGroups)
    : GraphCallback(RUNTIME_CLASS(DMOperator)), m_collectGroups(collectGroups) {}

bool GroupCandidatesSearchCallback::Accept(DMItem* item) {
    return item && GraphCallback::Accept(item) && item->CanBeGrouped();
}

// The groups are noted before the selection test, so boxes that are not selected also count
// towards the number in a new group's name. A candidate must be selected and belong to no group.
BYTE GroupCandidatesSearchCallback::Visit(DMItem* item) {
    if (!Accept(item) || item->IsKindOf(RUNTIME_CLASS(DMGroup))) return 0;
    if (m_collectGroups)
        for (int i = 0; i < item->NumGroups(); ++i) AddOnce(m_groupsSeen, item->GetGroup(i, false));
    if (!item->IsSelected() || item->NumGroups() != 0) return 0;
    m_candidates.push_back(item);
    return 1;
}

// Equal counts plus every group of the first found in the other mean the same groups, in whatever
// order. No candidates counts as agreement, so callers test the number themselves.
bool GroupCandidatesSearchCallback::SameGroupsAsFirst() {
    if (m_candidates.empty()) return true;
    DMItem* first = m_candidates.front();
    int n = first->NumGroups();
    for (DMItem* c : m_candidates) {
        if (c->NumGroups() != n) return false;
        for (int i = 0; i < n; ++i)
            if (!IsGroupOf(c, first->GetGroup(i, false))) return false;
    }
    return true;
}

bool GroupCandidatesSearchCallback::HaveCommonGroups() { return m_candidates.size() >= 2 && SameGroupsAsFirst(); }

// Candidates are appended to what the caller's list already holds, and on failure that list stays
// as it was. One candidate with a minimum of 2 gives false.
bool GroupCandidatesSearchCallback::GetCandidates(std::vector<DMItem*>& out, int minimum) {
    if (int(m_candidates.size()) < minimum || !SameGroupsAsFirst()) return false;
    out.insert(out.end(), m_candidates.begin(), m_candidates.end());
    return true;
}

// The number is the count of distinct groups the walk met, so three groups give 3. Without
// m_collectGroups nothing was counted and the fixed name is used.
CStr GroupCandidatesSearchCallback::MakeNewGroupName() {
    if (!m_collectGroups) return CStr("No Name");
    CStr name("Group ");
    name += FormatTwoDigitNumber(int(m_groupsSeen.size()));
    return name;
}

// ---- attach targets ----

OpenGroupSearchCallback::OpenGroupSearchCallback(const std::vector<DMItem*>& set)
    : GraphCallback(RUNTIME_CLASS(DMItem)), m_setNotEmpty(!set.empty()) {
    // Entries that are neither groups nor operators are dropped here, yet they still count for
    // m_setNotEmpty, which is taken from the whole set.
    for (DMItem* item : set) {
        if (!item) continue;
        if (item->IsKindOf(RUNTIME_CLASS(DMGroup)))
            m_setGroups.push_back(static_cast<DMGroup*>(item));
        else if (item->IsKindOf(RUNTIME_CLASS(DMOperator)))
            m_setOperators.push_back(static_cast<DMOperator*>(item));
    }
    // The first operator decides the reference level, and the first group does so only when the
    // set has no operators. Later entries are not compared with it.
    if (!m_setOperators.empty())
        m_reference = m_setOperators.front()->GetInnermostGroup();
    else if (!m_setGroups.empty())
        m_reference = m_setGroups.front()->GetInnermostGroup();
}

// Selected groups displace the rest. If A and B are offered unselected and then C selected, the
// list becomes just C; after that an unselected D is refused and a selected E joins C.
bool OpenGroupSearchCallback::Offer(DMGroup* group) {
    if (Holds(m_found, group)) return false;
    bool selected = group->IsSelected();
    if (m_selectedFound && !selected) return false;
    if (selected && !m_selectedFound) {
        m_found.clear();
        m_selectedFound = true;
    }
    m_found.push_back(group);
    return true;
}

// True for a group that is in the set or already holds something from it, so the set is not
// offered itself or a group it is already in.
bool OpenGroupSearchCallback::HoldsSetItem(DMGroup* group) {
    if (Holds(m_setGroups, group)) return true;
    for (DMGroup* s : m_setGroups)
        if (IsGroupOf(s, group)) return true;
    for (DMOperator* op : m_setOperators)
        if (IsGroupOf(op, group)) return true;
    return false;
}

BYTE OpenGroupSearchCallback::Visit(DMItem* item) {
    if (!item) return 0;
    bool isGroup = item->IsKindOf(RUNTIME_CLASS(DMGroup));
    if (!isGroup && !item->IsKindOf(RUNTIME_CLASS(DMOperator))) return 0;
    bool added = false;
    if (isGroup) {
        auto* g = static_cast<DMGroup*>(item);
        // The group must sit at the same level as the set: its own innermost group has to equal
        // m_reference, and null matches only null.
        if (!g->IsClosed() && !(m_setNotEmpty && HoldsSetItem(g)) && g->GetInnermostGroup() == m_reference)
            added |= Offer(g);
    }
    for (int i = 0; i < item->NumGroups(); ++i) {
        DMGroup* p = item->GetGroup(i, false);
        if (!p || p->IsClosed()) continue;
        // With an empty set a box's groups need only be open. The level is compared here only when
        // there is a reference group.
        if (m_setNotEmpty) {
            if (HoldsSetItem(p)) continue;
            if (m_reference && p->GetInnermostGroup() != m_reference) continue;
        }
        added |= Offer(p);
    }
    return added ? 1 : 0;
}

// ---- groups under a rectangle ----

GroupsOverBoxSearchCallback::GroupsOverBoxSearchCallback(const RECT& box, bool skipClosed, DMItem* excluded)
    : GraphCallback(RUNTIME_CLASS(DMItem)), m_box(box), m_skipClosed(skipClosed), m_excluded(excluded) {}

// The excluded item's own groups are refused as well as the item itself. IntersectRect fails for
// rectangles that merely touch, so a frame ending at x = 100 does not meet a box starting there.
bool GroupsOverBoxSearchCallback::Consider(DMGroup* group) {
    if (!group || (m_skipClosed && group->IsClosed())) return false;
    if (group == m_excluded || (m_excluded && IsGroupOf(m_excluded, group))) return false;
    RECT frame = group->GetRect();
    RECT meet;
    if (!IntersectRect(&meet, &frame, &m_box)) return false;
    return AddOnce(m_found, group);
}

// Only group frames are compared with the rectangle. A box just leads to its groups, wherever the
// box itself lies.
BYTE GroupsOverBoxSearchCallback::Visit(DMItem* item) {
    if (!item || item == m_excluded) return 0;
    bool isGroup = item->IsKindOf(RUNTIME_CLASS(DMGroup));
    if (!isGroup && !item->IsKindOf(RUNTIME_CLASS(DMOperator))) return 0;
    bool added = false;
    if (isGroup) added |= Consider(static_cast<DMGroup*>(item));
    for (int i = 0; i < item->NumGroups(); ++i) added |= Consider(item->GetGroup(i, false));
    return added ? 1 : 0;
}

// Drops every found group that another found group lists as a member and answers only if one is
// left. If A holds B, the result is A; two groups that do not hold each other give null.
DMGroup* GroupsOverBoxSearchCallback::GetOutermostGroup() {
    if (m_found.empty()) return nullptr;
    if (m_found.size() == 1) return m_found.front();
    std::vector<DMGroup*> remaining;
    for (DMGroup* g : m_found) {
        bool inside = false;
        for (DMGroup* other : m_found) {
            if (other == g) continue;
            // The list is made anew for each group compared, so members of one group are not
            // mistaken for those of the next.
            std::vector<DMItem*> members;
            other->CollectMembers(members);
            if (Holds(members, g)) {
                inside = true;
                break;
            }
        }
        if (!inside) remaining.push_back(g);
    }
    return remaining.size() == 1 ? remaining.front() : nullptr;
}

}  // namespace RADudeda
