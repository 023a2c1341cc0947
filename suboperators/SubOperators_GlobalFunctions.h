// Helpers every class of the sub-operator module uses: the module's string
// loader and interface getters (shared with the data-operator module through
// common/), the module's string and resource ids, and the pure helpers of the
// module (mesh measures, random directions, per-particle times, collections).
#pragma once

#include "common/PluginCommon.h"

class ClassDesc2;

namespace SubOperators {

using CorvaneShared::GetDataCreatorInterface;
using CorvaneShared::GetDataExposureInterface;
using CorvaneShared::GetParticleGroupInterface;
using CorvaneShared::GetPDViewItemInterface;
using CorvaneShared::GetString;
using CorvaneShared::GetSubOperatorInterface;
using CorvaneShared::IsAnimatedController;
using CorvaneShared::PluginModuleHandle;

}  // namespace SubOperators
