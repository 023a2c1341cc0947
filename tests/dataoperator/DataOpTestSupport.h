// Helpers of the data-operator tests: operators made by their descriptors
// (and deleted through the host), a plain reference target to stand in for
// graph items, and a watcher that depends on an operator and records the
// messages the operator passes on.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "dataoperator/operator/PFDataOperator.h"
#include "dataoperator/module/PFDataOperatorDesc.h"
#include "host/object/Hold.h"
#include "host/object/ReferenceTarget.h"
#include "host/params/IParamBlock2.h"

namespace dataop_test {

struct HostDeleter {
    void operator()(Animatable* a) const {
        if (a) a->DeleteThis();
    }
};
template <class T>
using HostPtr = std::unique_ptr<T, HostDeleter>;

inline RADudeda::PFDataOperator* Make(ClassDesc* cd) {
    return dynamic_cast<RADudeda::PFDataOperator*>(static_cast<Animatable*>(cd->Create(FALSE)));
}
inline HostPtr<RADudeda::PFDataOperator> MakeOperator() {
    return HostPtr<RADudeda::PFDataOperator>(Make(RADudeda::GetPFDataOperatorDesc()));
}
inline HostPtr<RADudeda::PFDataOperator> MakeIcon() {
    return HostPtr<RADudeda::PFDataOperator>(Make(RADudeda::GetPFDataOperIconDesc()));
}
inline HostPtr<RADudeda::PFDataOperator> MakeTest() {
    return HostPtr<RADudeda::PFDataOperator>(Make(RADudeda::GetPFDataTestDesc()));
}
inline HostPtr<RADudeda::PFDataOperator> MakeTestIcon() {
    return HostPtr<RADudeda::PFDataOperator>(Make(RADudeda::GetPFDataTestIconDesc()));
}

// A graph item stand-in: a reference target that counts render calls. Made
// with new: the host deletes it when the last reference to it goes.
struct RenderCounts {
    int begins = 0;
    int ends = 0;
};
class PlainItem : public ReferenceTarget {
public:
    explicit PlainItem(RenderCounts* counts = nullptr) : counts(counts) {}
    Class_ID ClassID() override { return Class_ID(0x7e57da70, 0x7e57da70); }
    int RenderBegin(TimeValue, ULONG) override {
        if (counts) ++counts->begins;
        return 0;
    }
    int RenderEnd(TimeValue) override {
        if (counts) ++counts->ends;
        return 0;
    }
    RenderCounts* counts;
};

// Appends items to the operator's "SubOperators" list (outside any hold).
inline void AppendSubOperators(RADudeda::PFDataOperator* op, const std::vector<ReferenceTarget*>& items) {
    HoldSuspendGuard guard;
    for (ReferenceTarget* item : items) op->ControlBlock()->Append(RADudeda::kCtl_SubOperators, 1, &item);
}

// Depends on one target and records every message it receives from it.
class Watcher : public ReferenceMaker {
public:
    explicit Watcher(ReferenceTarget* target) { ReplaceReference(0, target); }
    ~Watcher() override {
        HoldSuspendGuard guard;
        DeleteAllRefsFromMe();
    }
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int) override { return target; }
    void SetReference(int, RefTargetHandle t) override { target = t; }
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage message) override {
        received.push_back(message);
        return REF_SUCCEED;
    }
    int Count(RefMessage m) const {
        int n = 0;
        for (RefMessage r : received) n += r == m ? 1 : 0;
        return n;
    }
    RefTargetHandle target = nullptr;
    std::vector<RefMessage> received;
};

}  // namespace dataop_test
