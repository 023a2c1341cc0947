// The small value types of the reference system: message codes, answers,
// parts and handles.
//
// A reference target tells its dependents about changes with a message code
// (`RefMessage`) and a part (`PartID`, pointer-sized because many messages
// carry a pointer in it that the receiver writes through: a bool*, a CStr*, an
// ICVNDataOperator**). Relays pass the part on unchanged. A receiver answers
// REF_SUCCEED to let the message travel on beyond itself, REF_STOP to end its
// travel there.
#pragma once

#include "host/base/ClassID.h"

class ReferenceMaker;
class ReferenceTarget;

typedef ReferenceMaker* RefMakerHandle;
typedef ReferenceTarget* RefTargetHandle;

// Answers of the reference system and of NotifyRefChanged.
constexpr RefResult REF_FAIL = 0;
constexpr RefResult REF_SUCCEED = 1;
constexpr RefResult REF_CONTINUE = 1;
constexpr RefResult REF_STOP = 3;

constexpr PartID PART_NONE = 0;

// The super-class filter of NotifyDependents that lets every dependent through.
constexpr SClass_ID NOTIFY_ALL = 0xfffffff0u;

// Host messages. The codes the modules use by number keep those numbers; the
// others are this host's own choice (docs/host.md lists them).
constexpr RefMessage REFMSG_CHANGE = 80;
// Sent, without propagation, to the dependents of a target that DeleteMe is
// deleting; hTarget is the dying target. Receivers forget their pointer to it.
constexpr RefMessage REFMSG_TARGET_DELETED = 0x0110;
// A referenced object changed its list of sub-animatables or references.
constexpr RefMessage REFMSG_SUBANIM_STRUCTURE_CHANGED = 0x0111;
// The name of a node changed.
constexpr RefMessage REFMSG_NODE_NAMECHANGE = 247;
// Part is a CStr*: the node that receives it writes its name there.
constexpr RefMessage REFMSG_GET_NODE_NAME = 268;
// Part is a ULONG*: the node that receives it writes its handle there.
constexpr RefMessage REFMSG_GET_NODE_HANDLE = 544;
// Sent without a target after a merge; the part is the merge manager that maps
// an old node handle to a new one.
constexpr RefMessage REFMSG_NODE_HANDLE_CHANGED = 563;
// The modules' own codes lie above this base and pass through the host untouched.
constexpr RefMessage REFMSG_USER = 0x00010000;
