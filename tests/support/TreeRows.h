// A tree view's rows as a person reads them (header-only): each top-level
// entry, and under it each of its children, by their texts. The Expose
// window's tests compare an open window's tree with a fresh one's this way.
#pragma once

#include <string>
#include <vector>

#include "host/ui/CommonControls.h"

// The text of one entry of `tree`.
inline std::string TreeItemText(HWND tree, HTREEITEM item)
{
    char buffer[256] = {};
    TVITEM tv{};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = buffer;
    tv.cchTextMax = sizeof buffer;
    TreeView_GetItem(tree, &tv);
    return buffer;
}

// One row: a top-level entry (`top`, `child` empty), or a child of one.
struct TreeRowText {
    std::string item;
    std::string child;
    bool top = false;
};

// Each entry in order: a top-level entry, then its children.
inline std::vector<TreeRowText> TreeRowTexts(HWND tree)
{
    std::vector<TreeRowText> rows;
    for (HTREEITEM root = TreeView_GetRoot(tree); root; root = TreeView_GetNextSibling(tree, root)) {
        const std::string item = TreeItemText(tree, root);
        rows.push_back({item, std::string(), true});
        for (HTREEITEM child = TreeView_GetChild(tree, root); child; child = TreeView_GetNextSibling(tree, child))
            rows.push_back({item, TreeItemText(tree, child), false});
    }
    return rows;
}
