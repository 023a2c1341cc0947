// Questions the editor's commands and menus ask about the selection and the
// groups, each answered by a visitor applied over every item graph and read
// afterwards; none of them changes anything.
//
// - Which items are selected (SelectedMultySearchCallback), with switches for
//   what a command acts on: items inside closed groups left out, blocks with
//   a selected member counted, selected groups left out.
// - Which selected items may form a new group, whether they lie in the same
//   groups, and what the new group is called (GroupCandidatesSearchCallback).
//   Only selected items in no group are candidates: grouping inside an
//   existing group goes through Attach.
// - Into which group a set of items can be attached (OpenGroupSearchCallback):
//   open groups at the set's own nesting level, selected groups preferred,
//   never a group that already holds an item of the set.
// - Which group lies under a point or a rectangle (GroupsOverBoxSearchCallback):
//   the outermost of the groups met, none when the groups met are not nested
//   in one another.
//
// "The groups of an item" are, for a box, the groups holding it at any depth,
// and for a group item its parent groups.
#pragma once

#include <vector>

#include "dataoperator/dataview/items/DMItemGraph.h"

namespace RADudeda {

class DMGroup;
class DMOperator;

// The selected items. Accept: the class filter and the item is selectable.
// With skipClosed, items inside a closed group are not taken themselves, nor
// are selected groups lying inside a closed group; with blocksWithSelected-
// Member a block that is not selected but has a selected (or box-selected)
// member is taken; without itemsOnly the selected groups of every item met
// are taken too. Each item once, in the order met.
class SelectedMultySearchCallback : public ItemUpdateCallback {
public:
    SelectedMultySearchCallback(const CRuntimeClass* filter, bool skipClosed, bool blocksWithSelectedMember,
                                bool itemsOnly);
    bool Accept(DMItem* item) override;
    BYTE Visit(DMItem* item) override;
    void Update(DataMap*) override {}

    std::vector<DMItem*> m_found;
    bool m_skipClosed;
    bool m_blocksWithSelectedMember;
    bool m_itemsOnly;

private:
    bool Take(DMItem* item);
};

// The candidates of a new group: the selected boxes (sub-operator boxes and
// blocks) in no group. With collectGroups every group of every box met is
// counted once, selected or not, for the new group's name.
class GroupCandidatesSearchCallback : public GraphCallback {
public:
    explicit GroupCandidatesSearchCallback(bool collectGroups);
    // The class filter and the item may be grouped.
    bool Accept(DMItem* item) override;
    BYTE Visit(DMItem* item) override;

    // At least two candidates, every one in exactly the groups of the first.
    bool HaveCommonGroups();
    // Appends the candidates to out and answers true when there are at least
    // `minimum` of them and they all lie in the same groups; else false and
    // out is left alone.
    bool GetCandidates(std::vector<DMItem*>& out, int minimum);
    // With collectGroups "Group " and the two-digit count of the groups met
    // ("Group 00" in a map without groups); else "No Name".
    CStr MakeNewGroupName();

    std::vector<DMGroup*> m_groupsSeen;
    std::vector<DMItem*> m_candidates;
    bool m_collectGroups;

private:
    bool SameGroupsAsFirst();
};

// The open groups a set of items (boxes and group items) can be attached to.
// The set's reference level is the innermost group of its first box (or of
// its first group when it has no box). A group item met on its own is
// offered when it lies directly in the reference group (or in no group when
// there is none); a group of an item met is offered when it lies directly in
// the reference group. Closed groups, the set's groups and the groups around
// them, and groups holding a box of the set are never offered. Once a
// selected group has been offered only selected groups are collected (the
// unselected ones found before are dropped). Without a set every open group
// met is offered.
class OpenGroupSearchCallback : public GraphCallback {
public:
    explicit OpenGroupSearchCallback(const std::vector<DMItem*>& set);
    BYTE Visit(DMItem* item) override;

    std::vector<DMGroup*> m_found;
    std::vector<DMGroup*> m_setGroups;
    std::vector<DMOperator*> m_setOperators;
    DMGroup* m_reference = nullptr;
    bool m_setNotEmpty = false;
    bool m_selectedFound = false;

private:
    // Adds a group as the selection preference says; whether it was added.
    bool Offer(DMGroup* group);
    // A set group, or a group around one, or a group holding a set box.
    bool HoldsSetItem(DMGroup* group);
};

// The groups whose frames meet a rectangle in map coordinates. With
// skipClosed closed groups are passed over (an open group around one is
// still found); the excluded item and the groups holding it are never found.
class GroupsOverBoxSearchCallback : public GraphCallback {
public:
    GroupsOverBoxSearchCallback(const RECT& box, bool skipClosed, DMItem* excluded = nullptr);
    BYTE Visit(DMItem* item) override;
    // The one found group that holds all the others, or none (nothing found,
    // or two groups met that are not nested in one another).
    DMGroup* GetOutermostGroup();

    std::vector<DMGroup*> m_found;
    RECT m_box;
    bool m_skipClosed;
    DMItem* m_excluded;

private:
    bool Consider(DMGroup* group);
};

}  // namespace RADudeda
