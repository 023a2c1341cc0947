// The Data View frame's texts in the data-operator module's string table.
#include "dataoperator/dataview/frame/FrameStrings.h"

#include "host/base/Resources.h"

namespace RADudeda {

namespace {

// Pairs each string id of the frame with its English text, one row per id, and hands the whole
// array to a ModuleResources object built at static initialisation, so no function here has to be
// called. Several ids carry the same words, such as "Output Order" for a label and its tip: each
// row stands alone, and a new wording for one leaves its twin as it was. The trailing spaces in
// the dynamic and custom name texts and the line break inside the preferences question are part of
// the strings.
const ResourceEntry kFrameStrings[] = {
    StringResource(IDS_DVF_NEW, "New"),
    StringResource(IDS_DVF_COPY, "Copy"),
    StringResource(IDS_DVF_PASTE, "Paste"),
    StringResource(IDS_DVF_DELETE, "Delete"),
    StringResource(IDS_DVF_RENAME, "Rename"),
    StringResource(IDS_DVF_SELECT_TOOL, "Select Tool"),
    StringResource(IDS_DVF_SELECT_ALL, "Select All"),
    StringResource(IDS_DVF_SELECT_NONE, "Select None"),
    StringResource(IDS_DVF_PAN_TOOL, "Pan Tool"),
    StringResource(IDS_DVF_PARAMETERS, "Parameters"),
    StringResource(IDS_DVF_DEPOT, "Depot"),
    StringResource(IDS_DVF_DESCRIPTION, "Description"),
    StringResource(IDS_DVF_MENU_EDIT, "Edit"),
    StringResource(IDS_DVF_MENU_SELECT, "Select"),
    StringResource(IDS_DVF_MENU_DISPLAY, "Display"),
    StringResource(IDS_DVF_MENU_OPTIONS, "Options"),
    StringResource(IDS_DVF_PAN_TIP, "Pan"),
    StringResource(IDS_DVF_OPEN_DATA_VIEW, "Open Data View"),
    StringResource(IDS_DVF_CLOSE_DATA_VIEW, "Close Data View"),
    StringResource(IDS_DVF_PRODUCT_CAPTION, "Corvane"),
    StringResource(IDS_DVF_SELECT, "Select"),
    StringResource(IDS_DVF_OUTPUT_ORDER, "Output Order"),
    StringResource(IDS_DVF_NAVIGATION, "Navigation"),
    StringResource(IDS_DVF_OUTPUT_ORDER_TIP, "Output Order"),
    StringResource(IDS_DVF_NAVIGATION_TIP, "Navigation"),
    StringResource(IDS_DVF_DESCRIPTION_TIP, "Description"),
    StringResource(IDS_DVF_FLIP, "Flip"),
    StringResource(IDS_DVF_MAKE_UNIQUE, "Make Unique"),
    StringResource(IDS_DVF_ATTACH, "Attach"),
    StringResource(IDS_DVF_DETACH, "Detach"),
    StringResource(IDS_DVF_GROUP, "Group"),
    StringResource(IDS_DVF_OPEN_GROUPS, "Open"),
    StringResource(IDS_DVF_CLOSE_GROUPS, "Close"),
    StringResource(IDS_DVF_UNGROUP, "Ungroup"),
    StringResource(IDS_DVF_USE_DYNAMIC_NAMES, "Use Dynamic Names For New "),
    StringResource(IDS_DVF_CONVERT_TO_DYNAMIC, "Convert All To Dynamic Names "),
    StringResource(IDS_DVF_CONVERT_TO_CUSTOM, "Convert All To Custom Names "),
    StringResource(IDS_DVF_SAVE_PREFERENCES, "Save Preferences"),
    StringResource(IDS_DVF_CANNOT_SAVE_PREFERENCES, "Cannot save preferences."),
    StringResource(IDS_DVF_SAVE_PREFERENCES_QUESTION,
                   "Do you want to save current layout \nand options as default configuration?"),
    StringResource(IDS_DVF_PASTE_INSTANCED, "Paste Instanced"),
    StringResource(IDS_DVF_SELECT_OUTPUTS, "Select Outputs"),
    StringResource(IDS_DVF_AUTO_UPDATE_ON_CLOSE, "Auto Update On Data View Close"),
    StringResource(IDS_DVF_CONVERT_TO_DYNAMIC_STEP, "Convert All To Dynamic Names "),
    StringResource(IDS_DVF_CONVERT_TO_CUSTOM_STEP, "Convert All To Custom Names "),
};

// Defined after the array because objects in one source file are initialised in the order they are
// written, so the rows are complete when this constructor receives them. The count is the array's
// size in bytes divided by that of one row, 45 at present, and follows by itself when a row is
// added or removed. The array has static storage, so the pointer passed here stays valid after the
// constructor returns.
ModuleResources g_frameStrings(kFrameStrings, sizeof kFrameStrings / sizeof kFrameStrings[0]);

}  // namespace

}  // namespace RADudeda
