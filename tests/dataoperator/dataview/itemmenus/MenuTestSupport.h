// Helpers of the item menu tests: a graph window that records the commands it
// receives, menus written as lines of text, and selection edits.
#pragma once

#include <string>
#include <vector>

#include "dataoperator/dataview/items/DataMapBlockItem.h"
#include "dataoperator/dataview/items/ItemMenus.h"
#include "host/object/Hold.h"
#include "host/ui/Menu.h"
#include "host/ui/Window.h"
#include "tests/dataoperator/dataview/support/DataViewTestSupport.h"

namespace dataview_test {

// A graph window that records every WM_COMMAND id it receives.
class CommandMap : public DataMap {
public:
    using DataMap::DataMap;
    std::vector<UINT> commands;
    BOOL OnCommand(WPARAM wParam, LPARAM) override {
        commands.push_back(LOWORD(wParam));
        return TRUE;
    }
};

// The operator's graph window (client 400 x 300) in a parent placed away
// from the screen's origin, so that client and screen points differ.
class MenuWindow {
public:
    explicit MenuWindow(ICVNDataOperator* op) {
        m_parent = CreateWindowEx(0, "STATIC", "menu test parent", WS_POPUP | WS_VISIBLE, 50, 40, 400, 300, nullptr,
                                  nullptr, nullptr, nullptr);
        m_map = std::make_unique<CommandMap>(op);
        RECT r{0, 0, 400, 300};
        m_map->Create(CWnd::FromHandle(m_parent), r, 100);
    }
    ~MenuWindow() {
        m_map.reset();
        if (m_parent && IsWindow(m_parent)) DestroyWindow(m_parent);
    }
    CommandMap* map() const { return m_map.get(); }

private:
    HWND m_parent = nullptr;
    std::unique_ptr<CommandMap> m_map;
};

// One line per entry: "id text", "-" for a separator, "[text]{a | b}" for a
// submenu, each followed by " grey" and " ticked" where they apply.
inline std::string EntryLine(const ui::MenuItemDescription& d) {
    if (d.separator) return "-";
    std::string line;
    if (!d.submenu.empty() || d.id == 0) {
        line = "[" + d.text + "]{";
        for (size_t i = 0; i < d.submenu.size(); ++i) line += (i ? " | " : "") + EntryLine(d.submenu[i]);
        line += "}";
    } else {
        line = std::to_string(d.id) + " " + d.text;
    }
    if (d.grayed) line += " grey";
    if (d.checked) line += " ticked";
    return line;
}

inline std::vector<std::string> Lines(const std::vector<ui::MenuItemDescription>& items) {
    std::vector<std::string> out;
    for (const auto& d : items) out.push_back(EntryLine(d));
    return out;
}

// The lines of a menu built for a member index; empty when Build refused.
template <class Menu, class Item>
std::vector<std::string> BuiltLines(Item* item, DataMap* map, int member = -1, bool* built = nullptr) {
    Menu menu(item, map, POINT{0, 0});
    bool ok = menu.Build(member);
    if (built) *built = ok;
    return ok ? Lines(ui::DescribeMenu(menu.m_hMenu)) : std::vector<std::string>{};
}

// Scene edits outside any undo step.
inline void Quietly(const std::function<void()>& edit) {
    HoldSuspendGuard guard;
    edit();
}

}  // namespace dataview_test
