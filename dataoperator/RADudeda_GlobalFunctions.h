// Small free functions of the data-operator module that its classes share:
// the module handle, the string loader over the module's string table, the
// interface getters and text copies, and the scene walks and helpers the
// operator, its rollouts and the editor use (finding particle systems,
// un-hiding operator nodes around a pick, the activity-master validator, the
// free-position finder of the Data View).
#pragma once

#include "host/base/Strings.h"
#include "host/base/Tab.h"
#include "host/base/WinTypes.h"
#include "host/params/ParamTypes.h"

class ICVNDataOperator;
class INode;
class Object;
class ReferenceMaker;

namespace RADudeda {

// The module's handle: set when the host loads the module; inside a test
// program that links the module's objects, the program's own handle.
HINSTANCE ModuleHandle();
void SetModuleHandle(HINSTANCE module);

// Text `id` of the module's string table in one of four ring buffers of 1024
// characters (valid until four more texts were loaded); null when missing.
char* GetString(int id);
// GetString, or "" where a missing text must still format.
const char* GetStringOrEmpty(int id);

// The object's particle-engine object asked for ICVNDataOperator; null for null.
ICVNDataOperator* GetDataOperatorInterface(Object* object);
CStr CopyString(const CStr& text);

}  // namespace RADudeda
