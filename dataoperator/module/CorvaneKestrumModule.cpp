// The data-operator module as the host sees it: its string table and its
// class list (the entry points that hand them out are CorvaneKestrumExports).
//
// The class list is the module's fixed list of classes in its fixed order,
// followed later by one class per preset found. Only the classes the module
// carries are listed, so LibNumberClasses counts exactly the descriptors
// LibClassDesc hands out.
#include "dataoperator/module/CorvaneKestrumModule.h"

#include "dataoperator/module/DataOperatorStrings.h"
#include "dataoperator/module/PFDataOperatorDesc.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "host/base/Resources.h"

namespace RADudeda {

namespace {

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
    StringResource(IDS_ICON_BOX, "Box"),
    StringResource(IDS_ICON_CYLINDER, "Cylinder"),
    StringResource(IDS_ICON_SPHERE, "Sphere"),
    StringResource(IDS_ICON_CONE, "Cone"),
    StringResource(IDS_ICON_OPEN_CONE, "Open Cone"),
    StringResource(IDS_ICON_HALF_CYLINDER, "Half Cylinder"),
    StringResource(IDS_ICON_OPEN_CYLINDER, "Open Cylinder"),
    StringResource(IDS_ICON_PLANE, "Plane"),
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
    StringResource(IDS_COPY, "Copy"),
    StringResource(IDS_PASTE, "Paste"),
    StringResource(IDS_PASTE_INSTANCED, "Paste Instanced"),
    StringResource(IDS_SELECT_OUTPUTS, "Select Outputs"),
    StringResource(IDS_CUT, "Cut"),
    StringResource(IDS_AUTO_UPDATE_ON_CLOSE, "Auto Update On Data View Close"),
    StringResource(IDS_REPEATS, "Repeats"),
    StringResource(IDS_USE_PROFILE_TOOLS, "useProfileTools"),
    StringResource(IDS_PARAMETERS, "Parameters"),
    StringResource(IDS_OPERATOR, "Operator"),
    StringResource(IDS_CLONE, "Clone"),
    StringResource(IDS_SELECT_NONE, "Select None"),
    StringResource(IDS_SELECT_ALL, "Select All"),
    StringResource(IDS_COLOR_COORDINATED, "Color Coordinated"),
    StringResource(IDS_PRODUCT_LINE_1, "Corvane Kestrum for Riredove Zava."),
    StringResource(IDS_PRODUCT_LINE_2, "Built on Linux with the Zava host."),
};

ModuleResources g_resources(kStrings, sizeof kStrings / sizeof kStrings[0]);

}  // namespace

ClassDesc* ModuleClass(int i) {
    switch (i) {
        case 0:
            return GetPFDataOperatorDesc();
        case 1:
            return GetPFDataOperIconDesc();
        case 2:
            return GetPFDataTestDesc();
        case 3:
            return GetPFDataTestIconDesc();
        default:
            return nullptr;
    }
}

int NumModuleClasses() { return 4; }

}  // namespace RADudeda
