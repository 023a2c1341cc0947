// The data-operator module's class list: the fixed classes in their fixed
// order (Data Operator, Data Icon, Data Test, Test Icon, the delete catcher,
// the global utility, the plug-in marker and Display Data; the classes of the
// preset and cache code join at their places as they are built).
#pragma once

class ClassDesc;

namespace RADudeda {

int NumModuleClasses();
// Class i of the list; null outside it.
ClassDesc* ModuleClass(int i);

}  // namespace RADudeda
