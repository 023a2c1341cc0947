// The validator of the exposed node slots ("Parameters" 117 to 124).
//
// A node picked into an exposed node or node-list slot must be one the
// slot's source sub-operator accepts. The rollout's pick buttons tell the
// operator which slot is being picked (messages 80825 to 80834), and the
// operator records it here; the validator then asks the source of the entry
// that owns that slot. An empty node is always accepted; without a recorded
// slot, or once its operator is gone, every node is refused.
//
// It is the Data Operator's own class: the Select Object sub-operator's
// validator of the same name, in the other module, judges its own lists.
#pragma once

#include "host/object/Animatable.h"
#include "host/params/ParamTypes.h"

namespace RADudeda {

class PFDataOperator;

class RefObjectValidatorClass : public PBValidator {
public:
    BOOL Validate(PB2Value& v) override;
    // The operator and slot of the last pick message.
    void Record(PFDataOperator* op, int slot);
    int RecordedSlot() const { return m_slot; }

private:
    PFDataOperator* m_op = nullptr;
    ObjectLifeToken m_life;
    int m_slot = 0;
};

// The one validator the "Parameters" descriptors of every variant name.
RefObjectValidatorClass& TheExposureNodeValidator();

}  // namespace RADudeda
