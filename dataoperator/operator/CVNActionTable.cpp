// The Data View's action table (CVNActionTable.h).
#include "dataoperator/operator/CVNActionTable.h"

#include <iterator>

#include "dataoperator/module/DataOperatorStrings.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"

namespace RADudeda {

namespace {

// Rows are not in the numeric order of their command ids: the move down row comes before move
// right, although its id is larger. Code that needs a particular action must therefore search by
// id and not compute an index. The array has static storage, so pointers to it stay valid while
// the module is loaded.
const ActionDescription kActions[] = {
    {kActionSelectAll, IDS_ACTION_SELECT_ALL, IDS_ACTION_SELECT_ALL_SHORT, IDS_ACTION_CATEGORY},
    {kActionSelectNone, IDS_ACTION_SELECT_NONE, IDS_ACTION_SELECT_NONE_SHORT, IDS_ACTION_CATEGORY},
    {kActionCopy, IDS_ACTION_COPY, IDS_ACTION_COPY_SHORT, IDS_ACTION_CATEGORY},
    {kActionCut, IDS_ACTION_CUT, IDS_ACTION_CUT_SHORT, IDS_ACTION_CATEGORY},
    {kActionPaste, IDS_ACTION_PASTE, IDS_ACTION_PASTE_SHORT, IDS_ACTION_CATEGORY},
    {kActionMoveDown, IDS_ACTION_MOVE_DOWN, IDS_ACTION_MOVE_DOWN_SHORT, IDS_ACTION_CATEGORY},
    {kActionMoveLeft, IDS_ACTION_MOVE_LEFT, IDS_ACTION_MOVE_LEFT_SHORT, IDS_ACTION_CATEGORY},
    {kActionMoveRight, IDS_ACTION_MOVE_RIGHT, IDS_ACTION_MOVE_RIGHT_SHORT, IDS_ACTION_CATEGORY},
    {kActionMoveUp, IDS_ACTION_MOVE_UP, IDS_ACTION_MOVE_UP_SHORT, IDS_ACTION_CATEGORY},
    {kActionMoveDown10, IDS_ACTION_MOVE_DOWN_10, IDS_ACTION_MOVE_DOWN_10_SHORT, IDS_ACTION_CATEGORY},
    {kActionMoveLeft10, IDS_ACTION_MOVE_LEFT_10, IDS_ACTION_MOVE_LEFT_10_SHORT, IDS_ACTION_CATEGORY},
    {kActionMoveRight10, IDS_ACTION_MOVE_RIGHT_10, IDS_ACTION_MOVE_RIGHT_10_SHORT, IDS_ACTION_CATEGORY},
    {kActionMoveUp10, IDS_ACTION_MOVE_UP_10, IDS_ACTION_MOVE_UP_10_SHORT, IDS_ACTION_CATEGORY},
    {kActionRename, IDS_ACTION_RENAME, IDS_ACTION_RENAME_SHORT, IDS_ACTION_CATEGORY},
};

}  // namespace

// The count comes from the array itself, so a new row is included without a second edit.
int NumDataViewActions() { return static_cast<int>(std::size(kActions)); }
const ActionDescription* DataViewActions() { return kActions; }

// Count and array go to the base class together and must describe the same rows. The category text
// is loaded through GetStringOrEmpty, so a missing string arrives as empty text and not as null.
CVNActionTable::CVNActionTable()
    : ActionTable(kDataViewActionTableId, kDataViewActionContextId, GetStringOrEmpty(IDS_ACTION_CATEGORY),
                  kDataViewAcceleratorId, NumDataViewActions(), kActions, ModuleHandle()) {}

}  // namespace RADudeda
