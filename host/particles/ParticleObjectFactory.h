// Making the particle engine's plain objects from a stored class id.
//
// Caches store containers, channels and action states by class id and make
// them again when they read a file. A class id from a file may name anything
// of the reference-target super class, and most such classes are not plain
// objects at all, so they are made only through this function: it answers an
// object only for a class whose descriptor promises one (the container, the
// action-state class, and the channel classes of the engine and of modules).
#pragma once

#include "host/base/ClassID.h"

class IObject;

// A new object of the class (use count 1, the caller's), or null when the
// class is unknown, makes no plain object, or its descriptor made nothing.
IObject* CreateParticleIObject(Class_ID classID);
