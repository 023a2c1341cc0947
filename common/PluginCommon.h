// What both plug-in modules carry in their own copy: the module's string
// loader and the tiny interface getters every class of a module uses.
//
// The sources of this folder are compiled into each plug-in (and into the
// plug-in's object library for the tests), never into a library of their own:
// every module keeps its own module handle and its own string ring, so texts
// come from the string table of the module that asks. Each module brings these
// names into its own namespace with using-declarations.
#pragma once

#include "host/base/WinTypes.h"

class Animatable;
class Control;
class INode;
class ICVNSubOperator;
class IPDViewItem;
class ICVNDataExposure;
class ICVNDataCreator;
class IParticleGroup;

namespace CorvaneShared {

// The handle the module's entry point kept. Until the entry point ran (unit
// tests link the module's objects into a program) it is the handle of the
// shared object this code lives in, where the module's resources register.
HINSTANCE PluginModuleHandle();
// Kept by the entry point on process attach; null makes GetString answer null.
void SetPluginModuleHandle(HINSTANCE module);

// Text `id` of the module's string table, or null when it is missing, empty,
// or no module handle is known. Texts are loaded into one of four buffers of
// 1024 bytes used in turn (the slot advances on every call, also on a miss),
// so a text stays valid until four more have been asked for; callers that
// keep one longer copy it. Not safe to call from two threads at once.
char* GetString(int id);

// True when the controller is given and its IsAnimated answers exactly 1.
bool IsAnimatedController(Control* controller);

// The object's interfaces by their core ids; null for a null object or when
// the object has no such interface.
ICVNSubOperator* GetSubOperatorInterface(Animatable* object);
IPDViewItem* GetPDViewItemInterface(Animatable* object);
ICVNDataExposure* GetDataExposureInterface(Animatable* object);
ICVNDataCreator* GetDataCreatorInterface(Animatable* object);
// The particle-group interface of the particle-system object behind the
// node's object reference; null for a null node or a node without object.
IParticleGroup* GetParticleGroupInterface(INode* node);

}  // namespace CorvaneShared
