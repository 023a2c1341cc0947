// The Data View's texts in the data-operator module's string table.
#include "dataoperator/dataview/DataViewStrings.h"

#include "host/base/Resources.h"

namespace RADudeda {

namespace {

const ResourceEntry kDataViewStrings[] = {
    StringResource(IDS_DV_CANNOT_CREATE_OBJECT, "Can not create object"),
    StringResource(IDS_DV_CANNOT_CREATE_NODE, "Can not create node"),
};

ModuleResources g_dataViewStrings(kDataViewStrings, sizeof kDataViewStrings / sizeof kDataViewStrings[0]);

}  // namespace

}  // namespace RADudeda
