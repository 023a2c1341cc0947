// Hooks: the item of one socket of a box. An input hook per input socket, one
// filter hook and one output hook; wires end on them, and dragging one draws
// a new wire.
#pragma once

#include "dataoperator/dataview/items/DMItem.h"

namespace RADudeda {

class DMOperator;

class DMHook : public DMItem {
    DECLARE_DYNAMIC(DMHook)
public:
    DMHook(DataMap* owner, DMOperator* op) : DMItem(owner), m_operator(op) {}
    DMOperator* GetOperator() const { return m_operator; }

protected:
    DMOperator* m_operator;
};

class DMInputHook : public DMHook {
    DECLARE_DYNAMIC(DMInputHook)
public:
    using DMHook::DMHook;
};

class DMOutputHook : public DMHook {
    DECLARE_DYNAMIC(DMOutputHook)
public:
    using DMHook::DMHook;
};

class DMFilterHook : public DMHook {
    DECLARE_DYNAMIC(DMFilterHook)
public:
    using DMHook::DMHook;
};

}  // namespace RADudeda
