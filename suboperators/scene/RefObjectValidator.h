// The judge of what a Select Object may hold: one shared validator, attached
// to the Select Object's node parameters, that every caller prepares right
// before it runs (the owner sub-operator, the selection type and whether the
// reference loop test applies) and that may put a closed group's head in
// place of a group member it is shown.
//
// Everything runs on the host's thread; the fields are rewritten by each
// caller, so a judgement always uses the preparation made just before it.
#pragma once

#include "host/params/ParamTypes.h"

class INode;
class ReferenceTarget;

namespace SubOperators {

// The selection types (the Select Object's Type parameter).
enum RefObjectSelection : int {
    kSelectAll = 0,
    kSelectGeometry = 1,
    kSelectSystems = 2,
};

class RefObjectValidatorClass : public PBValidator {
public:
    // Judges the node in v.r (see the source for the order of the rules); a
    // group member is replaced in v by its outermost closed group head.
    BOOL Validate(PB2Value& v) override;

    // Prepares every field at once.
    void Prepare(ReferenceTarget* owner, int selectionType, bool loopTest) {
        this->owner = owner;
        this->selectionType = selectionType;
        this->loopTest = loopTest;
    }

    ReferenceTarget* owner = nullptr;
    int selectionType = kSelectAll;
    bool loopTest = true;
};

// The one validator every Select Object shares.
RefObjectValidatorClass& TheRefObjectValidator();

// True when the node's object is a particle system.
bool IsParticleSystemNode(INode* node);

}  // namespace SubOperators
