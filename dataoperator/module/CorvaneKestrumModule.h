// The data-operator module's class list: the fixed classes in their fixed
// order (Data Operator, Data Icon, Data Test, Test Icon, the four empty
// preset operators, the three "Data Preset" entries, the delete catcher,
// the global utility, the plug-in marker and Display Data; the classes of the
// preset and cache code join at their places as they are built).
#pragma once

class ClassDesc;

namespace RADudeda {

int NumModuleClasses();
// Class i of the list; null outside it.
ClassDesc* ModuleClass(int i);
// The list the host sees: the fixed classes, then the preset classes (the
// first call discovers the presets).
int NumLibClasses();
ClassDesc* LibClass(int i);

}  // namespace RADudeda
