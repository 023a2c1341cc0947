// Cache Selective's texts in the data-operator module's string table.
#include "dataoperator/cache/CacheSelectiveStrings.h"

#include <iterator>

#include "host/base/Resources.h"

namespace RADudeda {

namespace {

// Holds the texts of Cache Selective, each paired with its string number, and passes them as one
// table to a ModuleResources object during static initialisation. Some of these texts are list
// choices that Cache Disk uses as well, so rewording one of them changes both operators. The
// class, object and depot names differ only in their last character (none, a space, an asterisk),
// so that character must survive an edit.
const ResourceEntry kCacheSelectiveStrings[] = {
    StringResource(IDS_CS_USE_AT, "Use At"),
    StringResource(IDS_CS_VIEWPORT, "Viewport"),
    StringResource(IDS_CS_RENDER, "Render"),
    StringResource(IDS_CS_VIEWPORT_RENDER, "Viewport/Render"),
    StringResource(IDS_CS_RANGE_TYPE, "Range Type"),
    StringResource(IDS_CS_ACTIVE_SEGMENT, "Active Segment"),
    StringResource(IDS_CS_CUSTOM, "Custom"),
    StringResource(IDS_CS_START_TIME, "Start Time"),
    StringResource(IDS_CS_END_TIME, "End Time"),
    StringResource(IDS_CS_SAMPLING_TYPE, "Sampling Type"),
    StringResource(IDS_CS_EVERY_FRAME, "Every Frame"),
    StringResource(IDS_CS_INTEGRATION_STEP, "Integration Step"),
    StringResource(IDS_CS_NTH_FRAME, "Nth Frame"),
    StringResource(IDS_CS_EVERY_NTH_FRAME, "Every Nth Frame"),
    StringResource(IDS_CS_CACHE_TEST_RESULTS, "Cache Test Results"),
    StringResource(IDS_CS_SAVE_WITH_FILE, "Save Cache With File"),
    StringResource(IDS_CS_SAVE_WITH_HOLD, "Save Cache With Hold"),
    StringResource(IDS_CS_UPDATE_RANGE_TYPE, "Update/Clear Range Type"),
    StringResource(IDS_CS_UPDATE_START_TIME, "Update/Clear Start Time"),
    StringResource(IDS_CS_UPDATE_END_TIME, "Update/Clear End Time"),
    StringResource(IDS_CS_UPDATE_VIEWPORTS, "Update Viewports"),
    StringResource(IDS_CS_EXCLUDE_SHAPE, "Exclude Shape"),
    StringResource(IDS_CS_EXCLUDE_SCALE, "Exclude Scale"),
    StringResource(IDS_CS_EXCLUDE_MAPPING, "Exclude Mapping"),
    StringResource(IDS_CS_EXCLUDE_SCRIPT_DATA, "Exclude Script Data"),
    StringResource(IDS_CS_EXCLUDE_MATERIAL_ID, "Exclude Material ID"),
    StringResource(IDS_CS_EXCLUDE_ROTATION, "Exclude Rotation"),
    StringResource(IDS_CS_MEMORY_LIMIT, "Memory Limit"),
    StringResource(IDS_CS_CLASS_NAME, "Cache Selective"),
    StringResource(IDS_CS_DESCRIPTION,
                   "Cache Selective operator records particle states for faster feedback. Some particle properties "
                   "can be excluded from caching, and extra operators can be called to restore these data."),
    StringResource(IDS_CS_DEPOT_NAME, "Cache Selective*"),
    StringResource(IDS_CS_OBJECT_NAME, "Cache Selective "),
    StringResource(IDS_CS_USE_POST_CACHE_OPERATORS, "Use Post Cache Operators"),
    StringResource(IDS_CS_SELECT_POST_CACHE_OPERATORS, "Select Post-Cache Operators"),
    StringResource(IDS_CS_SELECT, "Select"),
    StringResource(IDS_CS_PARAMETER_CHANGE, "Parameter Change"),
};

// The count comes from std::size, so a new row needs no second change here, only a number of its
// own in the enumeration. The object has internal linkage and is not used by name in this file;
// its constructor receives the table, which is why the table has to be defined above it.
const ModuleResources g_cacheSelectiveStrings(kCacheSelectiveStrings, std::size(kCacheSelectiveStrings));

}  // namespace

}  // namespace RADudeda
