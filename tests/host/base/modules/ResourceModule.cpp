// A module whose only content is a string table, declared the way every
// module declares its resources, and a function that tells its handle.
#include "host/base/Resources.h"

#include <iterator>

namespace {
const ResourceEntry kEntries[] = {
    StringResource(102, "module description"),
    StringResource(13, "Corvane Data Preset"),
};
const ModuleResources kTable(kEntries, std::size(kEntries));
}  // namespace

extern "C" __attribute__((visibility("default"))) HINSTANCE ResourceModuleHandle() { return kTable.Module(); }
