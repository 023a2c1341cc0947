// The data-operator module's class list: the fixed classes in their fixed
// order (Data Operator, Data Icon, Data Test, Test Icon, then the classes of
// the preset, cache, display and utility code as they join the module).
#pragma once

class ClassDesc;

namespace RADudeda {

int NumModuleClasses();
// Class i of the list; null outside it.
ClassDesc* ModuleClass(int i);

}  // namespace RADudeda
