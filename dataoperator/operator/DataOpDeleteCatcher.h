// DataOpDeleteCatcher: a small reference target that watches a data
// operator's scene node while the operator's Data View is open. Deleting the
// node then first closes the operator's item windows (Show Data, the expose
// windows, the Data View frame) and tells the node's other dependents, such as
// data operators that take it as their activity master, with
// kMsgOperatorNodeDeleted. A rename of the node retitles the open Data View;
// a rename of one of the operator's items, which the operator passes on,
// lets the Data View's rollout pane take the new name.
//
// Reference 0 is the operator, reference 1 its node. The operator drives the
// catcher with messages: the query (71822) makes it say that it exists and
// look for the node, the watch messages (71820, 71821) switch the watch. It
// saves nothing: nothing references it, so no scene holds it.
//
// Lifetime: the operator makes it (EnsureDeleteCatcher) and it lives as the
// operator's dependent. It lets go of both references and deletes itself when
// its operator or its node is deleted: its reference would otherwise keep the
// operator of a deleted node alive for the rest of the session, and the
// operator makes a new catcher when its Data View opens again. An operator
// that is destroyed directly releases its catchers first (ReleaseCatchersOf).
#pragma once

#include "host/object/ClassDesc.h"
#include "host/object/ReferenceTarget.h"

class INode;

namespace RADudeda {

constexpr Class_ID kDeleteCatcherClassID(0x23421918, 0x64b63e6a);

class DataOpDeleteCatcher : public ReferenceTarget {
public:
    DataOpDeleteCatcher() = default;
    ~DataOpDeleteCatcher() override;

    Class_ID ClassID() override { return kDeleteCatcherClassID; }
    SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
    void GetClassName(TSTR& s) override;

    int NumRefs() override { return 2; }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle target) override;
    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;

    ReferenceTarget* Operator() const { return m_operator; }
    INode* Node() const { return m_node; }
    bool Watching() const { return m_watch; }

    // Drops both references and deletes the catcher; the operator is left
    // alone when it is going itself.
    void Release(bool operatorGoing);
    // Releases every catcher among the target's dependents (an operator that
    // is being destroyed).
    static void ReleaseCatchersOf(ReferenceTarget* op);

private:
    // Looks the operator's node up through its dependents (the node-handle
    // message) while reference 1 is empty.
    void FindNode();

    ReferenceTarget* m_operator = nullptr;
    INode* m_node = nullptr;
    bool m_watch = false;
};

class DataOpDeleteCatcherDesc : public ClassDesc {
public:
    int IsPublic() override { return 0; }
    void* Create(BOOL loading = FALSE) override;
    const TCHAR* ClassName() override;
    SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
    Class_ID ClassID() override { return kDeleteCatcherClassID; }
    const TCHAR* Category() override;
    const TCHAR* InternalName() override { return "DataOpDeleteCatcher"; }
    HINSTANCE HInstance() override;
};

ClassDesc* GetDataOpDeleteCatcherDesc();

}  // namespace RADudeda
