// Cache Disk's texts in the data-operator module's string table.
#include "dataoperator/cache/CacheDiskStrings.h"

#include <iterator>

#include "host/base/Resources.h"

namespace RADudeda {

namespace {

// Pairs the Cache Disk string numbers with their texts and hands the table to a ModuleResources
// object while the program's static objects are set up. Each text is tied to its number by its own
// entry, so the order of the rows carries no meaning and gaps in the numbering do no harm.
const ResourceEntry kCacheDiskStrings[] = {
    StringResource(IDS_CD_CLASS_NAME, "Cache Disk"),
    StringResource(IDS_CD_OBJECT_NAME, "Cache Disk "),
    StringResource(IDS_CD_DESCRIPTION,
                   "Cache Disk operator records particle states to disk for faster feedback. Some particle properties "
                   "can be excluded from caching, and extra operators can be called to restore these data."),
    StringResource(IDS_CD_DEPOT_NAME, "Cache Disk*"),
    StringResource(IDS_CD_FILE_TYPES, "Riredove Zava Cache(*.pfc)|*.pfc|"),
    StringResource(IDS_CD_SELECT_FILE, "Select File"),
    StringResource(IDS_CD_CACHE_FILE, "Cache File"),
    StringResource(IDS_CD_INVALID_NAME, "Invalid cache filename"),
    StringResource(IDS_CD_TRUNCATED_NAME, "Cache filename is truncated to remove trailing numeric symbols."),
    StringResource(IDS_CD_COLLISION, "Cache filename collision with operator"),
    StringResource(IDS_CD_CORRECT_NAME, "Correct filename to avoid cache data corruption."),
    StringResource(IDS_CD_OPERATOR_CAPTION, "Cache Disk Operator"),
};

// Must stay below the table: within one source file, static objects are initialised in the order
// they are defined.
const ModuleResources g_cacheDiskStrings(kCacheDiskStrings, std::size(kCacheDiskStrings));

}  // namespace

}  // namespace RADudeda
