// Collects the selected boxes, blocks and groups of a window, each once, in
// walk order (front-most graph first): what a clone drag of the selection
// images. Groups are reached through the boxes they hold and as the roots of
// their own entries when they hold nothing.
#pragma once

#include <vector>

#include "dataoperator/dataview/items/DMItemGraph.h"

namespace RADudeda {

class SelectedMultySearchCallback : public GraphCallback {
public:
    SelectedMultySearchCallback();
    BYTE Visit(DMItem* item) override;
    std::vector<DMItem*> m_items;

private:
    void Add(DMItem* item);
};

}  // namespace RADudeda
