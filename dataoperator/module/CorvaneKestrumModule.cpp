// The data-operator module as the host sees it: its string table and its
// class list (the entry points that hand them out are CorvaneKestrumExports).
//
// The class list is the module's fixed list of classes in its fixed order,
// followed by one class per preset found (discovered at the first count). Only the classes the module
// carries are listed, so LibNumberClasses counts exactly the descriptors
// LibClassDesc hands out. The order: Data Operator, Data Icon, Data Test and
// Test Icon (class ids 0x73626c01 to 0x73626c04, second word 0x1eb34200), the
// four empty preset operators, the three "Data Preset" entries, Cache
// Selective, Cache Disk and its cache-file object, the delete catcher, the global utility, the
// plug-in marker and Display Data (0x73626c0e).
//
// The module's resources include the accelerator table 179: the Data View's
// fourteen default keys, which the action table reads.
#include "dataoperator/module/CorvaneKestrumModule.h"

#include "dataoperator/display/PFOperatorDisplayData.h"
#include "dataoperator/cache/CVNCacheFile.h"
#include "dataoperator/cache/PFOperatorCacheDisk.h"
#include "dataoperator/cache/PFOperatorCacheSelective.h"
#include "dataoperator/module/DataOperatorStrings.h"
#include "dataoperator/module/PFDataOperatorDesc.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "dataoperator/operator/CVNActionTable.h"
#include "dataoperator/operator/DataOpDeleteCatcher.h"
#include "dataoperator/operator/PFDataGlobalUtility.h"
#include "dataoperator/operator/PluginMarker.h"
#include "dataoperator/presets/PFPresetDummyDesc.h"
#include "dataoperator/presets/PFPresetRegistry.h"
#include "host/base/Resources.h"
#include "host/ui/Menu.h"

namespace RADudeda {

namespace {

// Each row pairs a string id with its text, and code elsewhere asks by id, as LibDescription does
// with IDS_LIB_DESCRIPTION. The option labels use eight consecutive ids, from IDS_OPTION_1 for
// "Option 1" to IDS_OPTION_1 + 7 for "Option 8", so no other string may take an id in that run.
// Some texts appear under two ids, such as "Copy" for IDS_COPY and IDS_ACTION_COPY_SHORT, and
// changing one row leaves the other as it was. The blank that ends an object name keeps the
// appended number apart from the word, and the presets folder ends in a single backslash, written
// here as an escape.
const ResourceEntry kStrings[] = {
    StringResource(IDS_LIB_DESCRIPTION, "Corvane Kestrum: data-driven operators and tests for Riredove Zava"),
    StringResource(IDS_CATEGORY, "Riredove Zava"),
    StringResource(IDS_DATA_OPERATOR, "Data Operator"),
    StringResource(IDS_DATA_OPERATOR_DEPOT, "Data Operator*"),
    StringResource(IDS_SUBOPERATORS, "SubOperators"),
    StringResource(IDS_SELECTED_SUBOPERATORS, "Selected SubOperators"),
    StringResource(IDS_DATA_OPERATOR_DESCRIPTION,
                   "Data Operator directly modifies particle channel data by using sub-operators wired in Particle "
                   "Data View."),
    StringResource(IDS_PDVIEW_ORIGIN_X, "PDView Origin X"),
    StringResource(IDS_PDVIEW_ORIGIN_Y, "PDView Origin Y"),
    StringResource(IDS_PDVIEW_WIDTH, "PDView Width"),
    StringResource(IDS_PDVIEW_HEIGHT, "PDView Height"),
    StringResource(IDS_PDVIEW_DIVIDER, "PDView Divider"),
    StringResource(IDS_PDVIEW_SHOW_DEPOT, "PDView Show Depot"),
    StringResource(IDS_PDVIEW_DESCRIPTION_TYPE, "PDView Description Type"),
    StringResource(IDS_PDVIEW_SHOW_PARAMETERS, "PDView Show Parameters"),
    StringResource(IDS_CONTROL, "Control"),
    StringResource(IDS_AUTO_UPDATE, "Auto Update"),
    StringResource(IDS_ACTIVITY_TYPE, "Activity Type"),
    StringResource(IDS_ANIMATABLE_ACTIVE, "Animatable Active"),
    StringResource(IDS_ICON_PARAMETER_1, "Icon Parameter 1"),
    StringResource(IDS_ICON_PARAMETER_2, "Icon Parameter 2"),
    StringResource(IDS_ICON_PARAMETER_3, "Icon Parameter 3"),
    StringResource(IDS_OBJECT_NAME_OPERATOR, "Data Operator "),
    StringResource(IDS_DATA_ICON, "Data Icon"),
    StringResource(IDS_DATA_ICON_DESCRIPTION,
                   "Data Icon directly modifies particle channel data by using sub-operators wired in Particle Data "
                   "View. The operator has visible icon in viewports."),
    StringResource(IDS_DATA_TEST, "Data Test"),
    StringResource(IDS_DATA_TEST_DESCRIPTION,
                   "Data Test directly modifies and checks particle channel data by using sub-operators wired in "
                   "Particle Data View."),
    StringResource(IDS_TEST_ICON, "Test Icon"),
    StringResource(IDS_TEST_ICON_DESCRIPTION,
                   "Data Test directly modifies and checks particle channel data by using sub-operators wired in "
                   "Particle Data View. The test has visible icon in viewports."),
    StringResource(IDS_DATA_ICON_DEPOT, "Data Icon*"),
    StringResource(IDS_DATA_TEST_DEPOT, "Data Test*"),
    StringResource(IDS_TEST_ICON_DEPOT, "Data Icon Test*"),
    StringResource(IDS_ICON_ARROW, "Arrow"),
    StringResource(IDS_ICON_CIRCLE, "Circle"),
    StringResource(IDS_ICON_POINT, "Point"),
    StringResource(IDS_ICON_RECTANGLE, "Rectangle"),
    // Object names of new nodes: the host appends a number.
    StringResource(IDS_OBJECT_NAME_TEST_ICON, "Data Icon Test "),
    StringResource(IDS_OBJECT_NAME_ICON, "Data Icon "),
    StringResource(IDS_OBJECT_NAME_TEST, "Data Test "),
    StringResource(IDS_DISABLE_BY_DEPENDENCY, "Disable By Dependency"),
    StringResource(IDS_OPTION_1, "Option 1"),
    StringResource(IDS_OPTION_1 + 1, "Option 2"),
    StringResource(IDS_OPTION_1 + 2, "Option 3"),
    StringResource(IDS_OPTION_1 + 3, "Option 4"),
    StringResource(IDS_OPTION_1 + 4, "Option 5"),
    StringResource(IDS_OPTION_1 + 5, "Option 6"),
    StringResource(IDS_OPTION_1 + 6, "Option 7"),
    StringResource(IDS_OPTION_1 + 7, "Option 8"),
    StringResource(IDS_PICK_OBJECT, "Pick Object"),
    StringResource(IDS_DEFAULT_WIDTH, "Default Width"),
    StringResource(IDS_DEFAULT_OFFSET, "Default Offset"),
    StringResource(IDS_DEFAULT_HEIGHT, "Default Height"),
    StringResource(IDS_PRESETS_FOLDER, "Riredove Zava Data Presets\\"),
    StringResource(IDS_DELETE_CATCHER, "DataOp Delete Catcher"),
    StringResource(IDS_ICON_BOX, "Box"),
    StringResource(IDS_ICON_CYLINDER, "Cylinder"),
    StringResource(IDS_ICON_SPHERE, "Sphere"),
    StringResource(IDS_ICON_CONE, "Cone"),
    StringResource(IDS_ICON_OPEN_CONE, "Open Cone"),
    StringResource(IDS_ICON_HALF_CYLINDER, "Half Cylinder"),
    StringResource(IDS_ICON_OPEN_CYLINDER, "Open Cylinder"),
    StringResource(IDS_ICON_PLANE, "Plane"),
    StringResource(IDS_ACTION_RENAME, "Rename Suboperator In Data View"),
    StringResource(IDS_ACTION_RENAME_SHORT, "Rename"),
    StringResource(IDS_ICON_TYPE, "Icon Type"),
    StringResource(IDS_TIME_ON, "Time On"),
    StringResource(IDS_TIME_OFF, "Time Off"),
    StringResource(IDS_DEFAULT_RANGE_TYPE, "Default Range Type"),
    StringResource(IDS_DEFAULT_RANGE_MIN, "Default Range Minimum"),
    StringResource(IDS_DEFAULT_RANGE_MAX, "Default Range Maximum"),
    StringResource(IDS_GROUPS, "Groups"),
    StringResource(IDS_GROUP, "Group"),
    StringResource(IDS_TIGHTEN, "Tighten"),
    StringResource(IDS_TRANSPARENT, "Transparent"),
    StringResource(IDS_USE_DYNAMIC_NAMES, "Use Dynamic Name For New"),
    StringResource(IDS_GLOBAL_UTILITY, "Corvane Global Utility"),
    StringResource(IDS_COPY, "Copy"),
    StringResource(IDS_PASTE, "Paste"),
    StringResource(IDS_PASTE_INSTANCED, "Paste Instanced"),
    StringResource(IDS_ACTION_SELECT_ALL, "Select All In Data View"),
    StringResource(IDS_ACTION_SELECT_ALL_SHORT, "Select All"),
    StringResource(IDS_ACTION_SELECT_NONE, "Select None In Data View"),
    StringResource(IDS_ACTION_SELECT_NONE_SHORT, "Select None"),
    StringResource(IDS_ACTION_COPY, "Copy Selected In Data View"),
    StringResource(IDS_ACTION_COPY_SHORT, "Copy"),
    StringResource(IDS_ACTION_CUT, "Cut Selected In Data View"),
    StringResource(IDS_ACTION_CUT_SHORT, "Cut"),
    StringResource(IDS_ACTION_PASTE, "Paste In Data View"),
    StringResource(IDS_ACTION_PASTE_SHORT, "Paste"),
    StringResource(IDS_ACTION_MOVE_DOWN, "Move Selected Down In Data View"),
    StringResource(IDS_ACTION_MOVE_DOWN_SHORT, "Move Down"),
    StringResource(IDS_ACTION_MOVE_LEFT, "Move Selected Left In Data View"),
    StringResource(IDS_ACTION_MOVE_LEFT_SHORT, "Move Left"),
    StringResource(IDS_ACTION_MOVE_RIGHT, "Move Selected Right In Data View"),
    StringResource(IDS_ACTION_MOVE_RIGHT_SHORT, "Move Right"),
    StringResource(IDS_ACTION_MOVE_UP, "Move Selected Up In Data View"),
    StringResource(IDS_ACTION_MOVE_UP_SHORT, "Move Up"),
    StringResource(IDS_ACTION_MOVE_DOWN_10, "Move Selected Down x10 In Data View"),
    StringResource(IDS_ACTION_MOVE_DOWN_10_SHORT, "Move Down x10"),
    StringResource(IDS_ACTION_MOVE_LEFT_10, "Move Selected Left x10 In Data View"),
    StringResource(IDS_ACTION_MOVE_LEFT_10_SHORT, "Move Left x10"),
    StringResource(IDS_ACTION_MOVE_RIGHT_10, "Move Selected Right x10 In Data View"),
    StringResource(IDS_ACTION_MOVE_RIGHT_10_SHORT, "Move Right x10"),
    StringResource(IDS_ACTION_MOVE_UP_10, "Move Selected Up x10 In Data View"),
    StringResource(IDS_ACTION_MOVE_UP_10_SHORT, "Move Up x10"),
    StringResource(IDS_ACTION_CATEGORY, "Corvane"),
    StringResource(IDS_SELECT_OUTPUTS, "Select Outputs"),
    StringResource(IDS_CUT, "Cut"),
    StringResource(IDS_AUTO_UPDATE_ON_CLOSE, "Auto Update On Data View Close"),
    StringResource(IDS_REPEATS, "Repeats"),
    StringResource(IDS_USE_PROFILE_TOOLS, "useProfileTools"),
    StringResource(IDS_PARAMETERS, "Parameters"),
    StringResource(IDS_OPERATOR, "Operator"),
    StringResource(IDS_PLUGIN_MARKER, "Kestrum Plugin Marker"),
    StringResource(IDS_CLONE, "Clone"),
    StringResource(IDS_SELECT_NONE, "Select None"),
    StringResource(IDS_SELECT_ALL, "Select All"),
    StringResource(IDS_COLOR_COORDINATED, "Color Coordinated"),
    StringResource(IDS_PRODUCT_LINE_1, "Corvane Kestrum for Riredove Zava."),
    StringResource(IDS_PRODUCT_LINE_2, "Built on Linux with the Zava host."),
};

// The name is private to this source file and nothing below uses it, so the string table takes
// effect through the construction of this object when the module loads. It must stay below
// kStrings: objects of one source file are initialised in the order they are defined, and the
// constructor is handed that array. The count comes from the array's size, so a new row needs no
// second change here.
ModuleResources g_resources(kStrings, sizeof kStrings / sizeof kStrings[0]);

// The default keys of the Data View's keyboard actions (the action table
// names this resource).
const ACCEL kDataViewKeys[] = {
    {FVIRTKEY | FCONTROL, 'A', kActionSelectAll},   {FVIRTKEY | FCONTROL, 'D', kActionSelectNone},
    {FVIRTKEY | FCONTROL, 'C', kActionCopy},        {FVIRTKEY | FCONTROL, 'X', kActionCut},
    {FVIRTKEY | FCONTROL, 'V', kActionPaste},       {FVIRTKEY, 'S', kActionMoveDown},
    {FVIRTKEY, 'A', kActionMoveLeft},               {FVIRTKEY, 'D', kActionMoveRight},
    {FVIRTKEY, 'W', kActionMoveUp},                 {FVIRTKEY | FSHIFT, 'S', kActionMoveDown10},
    {FVIRTKEY | FSHIFT, 'A', kActionMoveLeft10},    {FVIRTKEY | FSHIFT, 'D', kActionMoveRight10},
    {FVIRTKEY | FSHIFT, 'W', kActionMoveUp10},      {FVIRTKEY, VK_F2, kActionRename},
};
// The last field is the number of keys, fourteen, and not a size in bytes. FVIRTKEY makes each
// letter a virtual key code, so the modifier flags alone tell apart the actions that share a
// letter: A moves left, Shift+A moves left by ten and Ctrl+A selects everything. A new key must
// therefore differ from the present rows in its letter or its modifiers. The entry points at
// kDataViewKeys, which lasts as long as the module does.
const ResourceEntry kAccelerators[] = {
    ResourceEntry{RT_ACCELERATOR, kDataViewAcceleratorId, kDataViewKeys, sizeof kDataViewKeys / sizeof kDataViewKeys[0]},
};
// A second resource object, separate from the string table and likewise working through its
// construction. Its count is the literal 1, so an entry added to kAccelerators needs this number
// raised with it, while keys added to kDataViewKeys are counted by the entry itself.
ModuleResources g_accelerators(kAccelerators, 1);

// The fixed classes the module carries, in their fixed order.
ClassDesc* const kClasses[] = {
    GetPFDataOperatorDesc(), GetPFDataOperIconDesc(),     GetPFDataTestDesc(), GetPFDataTestIconDesc(),
    GetPFPresetOperatorDesc(), GetPFPresetOperIconDesc(), GetPFPresetTestDesc(), GetPFPresetTestIconDesc(),
    GetPFPresetDummyOperatorDesc(), GetPFPresetDummyOperIconDesc(), GetPFPresetDummyTestDesc(),
    GetPFOperatorCacheSelectiveDesc(), GetPFOperatorCacheDiskDesc(), GetCVNCacheFileDesc(),
    GetDataOpDeleteCatcherDesc(), GetPFDataGlobalUtilityDesc(), GetPluginMarkerDesc(), GetPFOperatorDisplayDataDesc(),
};

}  // namespace

// Covers the fixed classes alone and never asks for the presets. The valid range is 0 to 17 with
// the present list, so -1 and 18 both give null. The pointers in kClasses come from getter calls
// made while this file's static objects are initialised. Such a getter must not depend on a static
// object of another source file being constructed already, since the language does not fix that
// order between files.
ClassDesc* ModuleClass(int i) { return i >= 0 && i < NumModuleClasses() ? kClasses[i] : nullptr; }

// Taken from the array, at present 18, so adding a class to kClasses moves this number by itself.
// It is also the index at which the presets begin, which means that a class added to the fixed
// list shifts the index of every preset by one.
int NumModuleClasses() { return static_cast<int>(sizeof kClasses / sizeof kClasses[0]); }

// With 18 fixed classes and 5 presets this gives 23, and LibClass then answers the indices 0 to
// 22. The two functions agree only as long as ScanPresets gives both of them the same list. With
// no presets found the count is just that of the fixed classes.
int NumLibClasses() { return NumModuleClasses() + static_cast<int>(ScanPresets().size()); }

// Maps one running index onto two lists, the fixed classes first and the presets after them. With
// 18 fixed classes and 2 presets, index 17 is the last fixed class, 18 and 19 are the presets, and
// 20 gives null.
ClassDesc* LibClass(int i) {
    // A negative index also takes this branch and comes back as null from ModuleClass, so it never
    // reaches the unsigned conversion below. A fixed class is returned before the presets are
    // asked for, so looking one up does not start a scan.
    if (i < NumModuleClasses()) return ModuleClass(i);
    // The list is fetched here and not taken from an earlier count, so a preset index can be
    // answered even if NumLibClasses has not been called before.
    const std::vector<ClassDesc*>& presets = ScanPresets();
    // Position within the preset list: index 19 becomes 1 when there are 18 fixed classes. The
    // difference cannot be negative here, because smaller indices have already returned; a
    // negative value would turn into a huge unsigned one.
    const std::size_t index = static_cast<std::size_t>(i - NumModuleClasses());
    // The upper bound is checked here because the exported LibClassDesc rejects only negative
    // indices. With an empty preset list even the first index past the fixed classes fails this
    // test and gives null.
    return index < presets.size() ? presets[index] : nullptr;
}

}  // namespace RADudeda
