// The context menus of the Data View's items: a right click on a sub-operator
// box, a block (its band and sockets, or one of its member rows) or a group
// frame offers that item's commands, greyed and ticked by the item's state.
//
// A menu only builds and shows itself. The item makes it on the stack in its
// right-button release, with the click point in screen coordinates; when
// Build answers true the menu is tracked with the right button, owned by the
// graph window, and the chosen entry is posted to the window as WM_COMMAND
// with the entry's id. Posting (rather than sending) lets the mouse walk that
// opened the menu finish first, so that the command finds the clicked item
// in the mouse mode's visitor, as it does on the platform, where a popup
// menu's command is queued for after the menu loop. The window carries the
// command out; the menus change nothing.
//
// Entry ids: the menus of a box and of a block member row share their ids;
// where an item lies in a closed group the data entries carry ids of their
// own (528, 477, 520, 492), which the window handles like 474, 476, 418 and
// 530. The group menu's New entries are 100 + i for the operator's class i,
// at most the first 256 classes (100 to 355), so that no New id reaches the
// command ids from 401 on.
#pragma once

#include "host/ui/AfxWin.h"

class IPDViewItem;

namespace RADudeda {

class DataMap;
class DMBlock;
class DMGroup;
class DMItem;
class DMSubop;

// The command ids the item menus send.
enum ItemMenuCommand : UINT {
    kMenuNewFirst = 100,  // New: 100 + the class's index in the operator's list
    kMenuNewLast = 355,
    kMenuCopy = 401,
    kMenuFlip = 405,
    kMenuBlockFlip = 406,
    kMenuBlockDelete = 410,
    kMenuBlockRename = 411,
    kMenuMakeUnique = 415,
    kMenuDelete = 416,
    kMenuRename = 417,
    kMenuComments = 418,
    kMenuShowData = 474,
    kMenuExpose = 476,
    kMenuClosedExpose = 477,
    kMenuGroup = 484,
    kMenuBlockGroup = 488,
    kMenuClosedDynamicName = 492,
    kMenuGroupDelete = 498,
    kMenuGroupRename = 499,
    kMenuGroupFlip = 505,
    kMenuTighten = 506,
    kMenuTransparent = 507,
    kMenuAttach = 508,
    kMenuDetach = 509,
    kMenuBlockAttach = 510,
    kMenuBlockDetach = 511,
    kMenuOpen = 512,
    kMenuClose = 513,
    kMenuUngroup = 515,
    kMenuClosedComments = 520,
    kMenuClosedShowData = 528,
    kMenuDynamicName = 530,
    kMenuBlockCopy = 534,
    kMenuGroupCopy = 536,
};

// The most classes the New submenu lists.
constexpr int kMaxNewMenuClasses = int(kMenuNewLast - kMenuNewFirst) + 1;

// The base of the item menus: a popup menu made at construction and
// destroyed with the object.
class DMItemMenu : public CMenu {
    DECLARE_DYNAMIC(DMItemMenu)
public:
    DMItemMenu(DMItem* item, DataMap* map, POINT screenPoint);
    ~DMItemMenu() override;

    // Fills the popup for the item (member: the block member row under the
    // click, -1 for none); false when there is nothing to show: no item, no
    // menu handle, or nothing the item offers. Called once per menu.
    virtual bool Build(int member) = 0;

    // Tracks the built menu with the right button at the point, owned by the
    // graph window, and posts the chosen id to the window as WM_COMMAND.
    // Answers the chosen id, 0 when nothing was chosen or the window has no
    // window handle.
    UINT Track();

    DMItem* GetItem() const { return m_item; }
    DataMap* GetDataMap() const { return m_map; }
    POINT GetPoint() const { return m_point; }

protected:
    // Entries: a text of the module's string table (empty when the string is
    // missing), or a literal text.
    void AppendEntry(CMenu& menu, UINT id, int stringId, bool grayed = false, bool checked = false);
    void AppendText(CMenu& menu, UINT id, const char* text, bool grayed);
    void AppendSeparator(CMenu& menu);
    // A submenu under a text of the string table; false when the submenu
    // handle cannot be made (the submenu object stays empty).
    bool AppendSubmenu(CMenu& submenu, int stringId, bool grayed);
    // The entry runs a box and a block member row share, greyed and ticked by
    // the sub-operator's state r: the edits (Flip, Make Unique, Copy, a
    // separator, Delete, Rename), and the data entries (Show Data, Expose,
    // Comments, Dynamic Name) with their own ids in a closed group.
    void AppendMemberEdits(IPDViewItem* r);
    void AppendMemberData(IPDViewItem* r, bool inClosedGroup);

    DMItem* m_item;
    DataMap* m_map;
    POINT m_point;
};

// A sub-operator box: the full menu, or in a closed group the copy and data
// entries only.
class DMSubopMenu : public DMItemMenu {
    DECLARE_DYNAMIC(DMSubopMenu)
public:
    DMSubopMenu(DMSubop* item, DataMap* map, POINT screenPoint);
    bool Build(int member) override;

private:
    DMSubop* m_subop;
};

// A block: its own menu for the band and the sockets (none in a closed
// group), a member's menu for a member row (the four data entries in a
// closed group).
class DMBlockMenu : public DMItemMenu {
    DECLARE_DYNAMIC(DMBlockMenu)
public:
    DMBlockMenu(DMBlock* item, DataMap* map, POINT screenPoint);
    bool Build(int member) override;

private:
    DMBlock* m_block;
};

// A group frame.
class DMGroupMenu : public DMItemMenu {
    DECLARE_DYNAMIC(DMGroupMenu)
public:
    DMGroupMenu(DMGroup* item, DataMap* map, POINT screenPoint);
    bool Build(int member) override;

private:
    DMGroup* m_group;
};

// The screen point of a point in the graph window's client coordinates (the
// point itself when the window has no handle).
POINT MenuScreenPoint(DataMap* map, POINT clientPoint);

}  // namespace RADudeda
