// The Data View's texts in the data-operator module's string table.
#include "dataoperator/dataview/DataViewStrings.h"

#include "host/base/Resources.h"

namespace RADudeda {

namespace {

// Pairs each Data View text with the number that the rest of the module uses to ask for it, and
// hands the whole table to the module's resources through the object defined after it. From there
// a text travels by number: DataViewUndoStep::Accept, for example, looks up its label with
// GetString and gives it to the hold as the name of the undo step, and CreateDepot shows one in a
// message box when its drop target can't be registered. Several texts stand under two numbers,
// such as "Delete" and "Flip" with and without MENU in the name, so rewording one leaves its twin
// unchanged.
const ResourceEntry kDataViewStrings[] = {
    StringResource(IDS_DV_MENU_NEW, "New"),
    StringResource(IDS_DV_MENU_COPY, "Copy"),
    StringResource(IDS_DV_MENU_DELETE, "Delete"),
    StringResource(IDS_DV_MENU_RENAME, "Rename"),
    StringResource(IDS_DV_NO_NAME, "No Name"),
    StringResource(IDS_DV_MENU_FLIP, "Flip"),
    StringResource(IDS_DV_MENU_MAKE_UNIQUE, "Make Unique"),
    StringResource(IDS_DV_MENU_ATTACH, "Attach"),
    StringResource(IDS_DV_MENU_DETACH, "Detach"),
    StringResource(IDS_DV_MENU_COMMENTS, "Comments..."),
    StringResource(IDS_DV_MENU_DYNAMIC_NAME, "Dynamic Name"),
    StringResource(IDS_DV_MENU_SHOW_DATA, "Show Data"),
    StringResource(IDS_DV_MENU_GROUP, "Group"),
    StringResource(IDS_DV_MENU_OPEN, "Open"),
    StringResource(IDS_DV_MENU_CLOSE, "Close"),
    StringResource(IDS_DV_MENU_UNGROUP, "Ungroup"),
    StringResource(IDS_DV_MENU_EXPOSE, "Expose..."),
    StringResource(IDS_DV_SELECT_SUBOP, "Select Sub-Operator"),
    StringResource(IDS_DV_DESELECT_SUBOP, "Deselect Sub-Operator"),
    StringResource(IDS_DV_MOVE_SUBOP, "Move Sub-Operator"),
    StringResource(IDS_DV_RESIZE_SUBOP, "Resize Sub-Operator"),
    StringResource(IDS_DV_INPUT_MOVE, "Input Move"),
    StringResource(IDS_DV_FILTER_MOVE, "Filter Move"),
    StringResource(IDS_DV_OUTPUT_MOVE, "Output  Move"),
    StringResource(IDS_DV_ROLLOUT_SUBOP, "Rollout Sub-Operator"),
    StringResource(IDS_DV_ROLLUP_SUBOP, "Rollup Sub-Operator"),
    StringResource(IDS_DV_ACTIVATE_SUBOP, "Activate Sub-Operator"),
    StringResource(IDS_DV_DEACTIVATE_SUBOP, "Dectivate Sub-Operator"),
    StringResource(IDS_DV_WIRE_SUBOPS, "Wire Sub-Operators"),
    StringResource(IDS_DV_DELETE_WIRE, "Delete Wire"),
    StringResource(IDS_DV_CREATE_CONVERTER, "Create Converter"),
    StringResource(IDS_DV_CREATE_SUBOP, "Create Sub-Opereator"),
    StringResource(IDS_DV_DELETE, "Delete"),
    StringResource(IDS_DV_MOVE_BLOCK, "Move Block"),
    StringResource(IDS_DV_RESIZE_BLOCK, "Resize Block"),
    StringResource(IDS_DV_FLIP, "Flip"),
    StringResource(IDS_DV_BOX_SELECTION, "Box Selection"),
    StringResource(IDS_DV_BOX_DESELECTION, "Box Deselection"),
    StringResource(IDS_DV_MOVE_GROUP, "Move Group"),
    StringResource(IDS_DV_GROUP, "Group"),
    StringResource(IDS_DV_COLOR_CHANGE, "Color Change"),
    StringResource(IDS_DV_OPEN_GROUP, "Open Group"),
    StringResource(IDS_DV_CLOSE_GROUP, "Close Group"),
    StringResource(IDS_DV_RESIZE_GROUP, "Resize Group"),
    StringResource(IDS_DV_DESELECT_GROUP, "Deselect Group"),
    StringResource(IDS_DV_SELECT_GROUP, "Select Group"),
    StringResource(IDS_DV_BOX_DESELECT, "Box Deselect"),
    StringResource(IDS_DV_OPAQUE_GROUP, "Opaque Group"),
    StringResource(IDS_DV_TRANSPARENT_GROUP, "Transparent Group"),
    StringResource(IDS_DV_DETACH, "Detach"),
    StringResource(IDS_DV_DETACH_ITEMS, "Detach items"),
    StringResource(IDS_DV_UNGROUP, "Ungroup"),
    StringResource(IDS_DV_DELETE_GROUP, "Delete Group"),
    StringResource(IDS_DV_MAKE_UNIQUE, "Make Unique"),
    StringResource(IDS_DV_ATTACH, "Attach"),
    StringResource(IDS_DV_INPUT_OF, "input of"),
    StringResource(IDS_DV_OUTPUT_OF, "output of"),
    StringResource(IDS_DV_FILTER_OF, "filter of"),
    StringResource(IDS_DV_WIRE_FROM, " wire from "),
    StringResource(IDS_DV_WIRE_TO, " to "),
    StringResource(IDS_DV_CANNOT_CREATE_OBJECT, "Can not create object"),
    StringResource(IDS_DV_CANNOT_CREATE_NODE, "Can not create node"),
    StringResource(IDS_DV_CANNOT_CREATE_LINK, "Can not create wire or converter"),
    StringResource(IDS_DV_CANNOT_CREATE_BLOCK, "Can not create block"),
    StringResource(IDS_DV_CANNOT_JOIN_GROUPS, "Can not join groups"),
    StringResource(IDS_DV_CANNOT_DRAW_TRANSPARENT_BITMAP, "Can not draw transparent bitmap"),
    StringResource(IDS_DV_DROP_TARGET_FAILED, "Ole Register Drop Target Failed"),
    StringResource(IDS_DV_DATAMAP_CREATION_FAILED, "DataMap creation failed"),
    StringResource(IDS_DV_CLIPBOARD_FORMAT_FAILED, "Sub-operator drag format registration failed"),
    StringResource(IDS_DV_CANNOT_CLONE_ITEM, "Can not clone item"),
    StringResource(IDS_DV_CANNOT_CLONE_ITEMS, "Can not clone items"),
};

// Constructing this object is what hands the table over, and it happens during static
// initialization, without a call from elsewhere. It must stay below the array: objects in one
// source file are initialized in order of definition, so the rows are ready when the constructor
// receives their address. Both names are local to this file, so other code can reach the texts
// only through the module's resources. The count is the array's size divided by one row's size, 71
// for the rows above, and follows when a row is added; it holds only while kDataViewStrings is a
// true array, not a pointer.
ModuleResources g_dataViewStrings(kDataViewStrings, sizeof kDataViewStrings / sizeof kDataViewStrings[0]);

}  // namespace

}  // namespace RADudeda
