// The block descriptors the parameter tests share: a "Parameters" block with
// every parameter type, declared out of id order, with empty and unusual
// internal names and a gap in the ids; an "Inputs" block of reference
// parameters (the graph's sockets); and a class-level block.
#pragma once

#include "ParamsTestSupport.h"

enum TestParamID : short {
    kRadio = 0,
    kFloat = 1,
    kBool = 2,
    kAngle = 3,
    kPercent = 4,
    kWorld = 5,
    kTime = 6,
    kString = 7,
    kFile = 8,
    kPoint = 9,
    kColor = 10,
    kMatrix = 11,
    kNode = 12,
    kTarget = 13,
    kIntTab = 14,
    kFloatTab = 15,
    kStringTab = 16,
    kNodeTab = 17,
    kList = 18,
    kInt = 20,  // no parameter 19
    kTransient = 21,
    kRefTab = 22,
};

enum TestInputID : short { kFilter = 0, kInput1 = 1, kInput2 = 2 };

class TestOwnerDesc : public ClassDesc2 {
public:
    int IsPublic() override { return 0; }
    // Objects made for loading get their blocks from the file.
    void* Create(BOOL loading) override { return static_cast<Animatable*>(new TestOwner(this, !loading)); }
    const TCHAR* ClassName() override { return "Test Owner"; }
    SClass_ID SuperClassID() override { return 0x200; }
    Class_ID ClassID() override { return Class_ID(0x5e570002, 0x1); }
    const TCHAR* Category() override { return ""; }
};

class TestTargetDesc : public ClassDesc {
public:
    int IsPublic() override { return 0; }
    void* Create(BOOL) override { return static_cast<Animatable*>(new TestTarget()); }
    const TCHAR* ClassName() override { return "Test Target"; }
    SClass_ID SuperClassID() override { return 0x200; }
    Class_ID ClassID() override { return Class_ID(0x5e570001, 0x1); }
    const TCHAR* Category() override { return ""; }
};

class TestNodeTargetDesc : public ClassDesc {
public:
    int IsPublic() override { return 0; }
    void* Create(BOOL) override { return static_cast<Animatable*>(new TestNodeTarget()); }
    const TCHAR* ClassName() override { return "Test Node"; }
    SClass_ID SuperClassID() override { return 0x0001; }
    Class_ID ClassID() override { return Class_ID(0x5e570001, 0x2); }
    const TCHAR* Category() override { return ""; }
};

TestOwnerDesc* TheTestOwnerDesc();
// Files the test classes and the host's block, wire and controller classes.
void RegisterTestClasses();
ParamBlockDesc2& TestParamsDesc();
ParamBlockDesc2& TestInputsDesc();
ParamBlockDesc2& TestClassBlockDesc();
