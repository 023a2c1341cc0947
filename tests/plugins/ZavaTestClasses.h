// What the tests know of the test module ZavaTestClasses.so: the class ids of
// its two classes and the interface their objects share. Tests reach the
// objects only through these virtual functions, so nothing of the module is
// linked into them; every call crosses the module boundary.
#pragma once

#include "host/object/ReferenceTarget.h"

// A hub and a leaf: each holds reference 0, its "link", that may point at a
// node of either class, and reference 1, its "Parameters" block (block id 0)
// with one int parameter "Amount" (id kTestAmountParam, default 5).
constexpr Class_ID kTestHubClassID(0x5a7a0a01, 0x00005a7a);
constexpr Class_ID kTestLeafClassID(0x5a7a0a02, 0x00005a7a);
constexpr ParamID kTestAmountParam = 0;

class IParamBlock2;

class ZavaTestNode : public ReferenceTarget {
public:
    // An int whose changes are undoable; a node made by its descriptor starts
    // at 1, set through the undoable setter.
    virtual int GetValue() = 0;
    virtual void SetValue(int v) = 0;
    // A text saved as wide text.
    virtual const char* GetLabel() = 0;
    virtual void SetLabel(const char* label) = 0;
    // Reference 0. SetLink answers false when the reference would close a loop.
    virtual ZavaTestNode* GetLink() = 0;
    virtual bool SetLink(ZavaTestNode* node) = 0;
    virtual IParamBlock2* GetParams() = 0;
    // The link's value as a post-load callback saw it, once every object of
    // the stream was loaded; -1 without link, -2 when no load happened.
    virtual int LinkValueAfterLoad() = 0;
};

inline ZavaTestNode* AsTestNode(void* created) {
    return created ? dynamic_cast<ZavaTestNode*>(static_cast<Animatable*>(created)) : nullptr;
}
