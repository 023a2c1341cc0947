// Small free functions of the data-operator module that its classes share:
// the module handle, the string loader over the module's string table, the
// interface getters and text copies, and the scene walks and helpers the
// operator, its rollouts and the editor use (finding particle systems,
// un-hiding operator nodes around a pick, the activity-master validator, the
// free-position finder of the Data View).
#pragma once

#include "common/GroupNodes.h"
#include "common/PluginCommon.h"
#include "host/base/Strings.h"
#include "host/base/Tab.h"
#include "host/base/WinTypes.h"
#include "host/params/ParamTypes.h"

class ICVNDataOperator;
class INode;
class Object;
class ReferenceMaker;

namespace RADudeda {

// The helpers both plug-ins carry (module handle, string loader, interface
// getters, group heads), in this module's own copy.
using CorvaneShared::GetDataCreatorInterface;
using CorvaneShared::GetDataExposureInterface;
using CorvaneShared::GetOutermostClosedGroupHead;
using CorvaneShared::GetParticleGroupInterface;
using CorvaneShared::GetPDViewItemInterface;
using CorvaneShared::GetString;
using CorvaneShared::GetSubOperatorInterface;
using CorvaneShared::MarkGroupSelectionNodesPickable;

inline HINSTANCE ModuleHandle() { return CorvaneShared::PluginModuleHandle(); }

// GetString, or "" where a missing text must still format.
const char* GetStringOrEmpty(int id);

// The object's particle-engine object asked for ICVNDataOperator; null for null.
ICVNDataOperator* GetDataOperatorInterface(Object* object);
CStr CopyString(const CStr& text);

}  // namespace RADudeda
