// Test support for the sub-operator module's objects linked into a test
// program: files the module's classes in the host's class directory, as
// loading the module would, so that the host creates them by class id.
#pragma once

#include "host/object/ClassDesc.h"
#include "host/object/ClassDirectory.h"

extern "C" {
int LibNumberClasses();
ClassDesc* LibClassDesc(int i);
}

inline void RegisterSubopsClasses() {
    ClassDirectory& dir = GetClassDirectory();
    for (int i = 0; i < LibNumberClasses(); ++i) {
        ClassDesc* cd = LibClassDesc(i);
        if (cd && !dir.FindClass(cd->SuperClassID(), cd->ClassID())) dir.AddClass(cd);
    }
}
