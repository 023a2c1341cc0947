// Test doubles of the reference system: a reference target with a fixed
// number of slots that logs the messages it receives, and a relaying block
// that behaves like a parameter block towards notification.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/object/Hold.h"
#include "host/object/ReferenceTarget.h"
#include "host/object/RemapDir.h"

// Names of the test objects destroyed since the last Clear, in order.
inline std::vector<std::string>& DestroyedLog() {
    static std::vector<std::string> log;
    return log;
}

inline bool WasDestroyed(const std::string& name) {
    for (const auto& n : DestroyedLog())
        if (n == name) return true;
    return false;
}

class TestObject : public ReferenceTarget {
public:
    struct Received {
        RefMessage message;
        RefTargetHandle from;
        PartID part;
    };

    explicit TestObject(std::string objectName, int numRefs = 0, SClass_ID sclass = REF_TARGET_CLASS_ID)
        : name(std::move(objectName)), refs(size_t(numRefs), nullptr), sid(sclass) {}
    ~TestObject() override {
        // Like the module classes: drop the references before the slots go away.
        DeleteAllRefsFromMe();
        DestroyedLog().push_back(name);
    }

    int NumRefs() override { return int(refs.size()); }
    RefTargetHandle GetReference(int i) override { return i >= 0 && i < int(refs.size()) ? refs[size_t(i)] : nullptr; }
    void SetReference(int i, RefTargetHandle t) override {
        if (i >= 0 && i < int(refs.size())) refs[size_t(i)] = t;
    }
    SClass_ID SuperClassID() override { return sid; }
    Class_ID ClassID() override { return Class_ID(0x7e570001, 1); }
    void GetClassName(TSTR& s) override { s = name.c_str(); }

    RefResult NotifyRefChanged(Interval, RefTargetHandle from, PartID& part, RefMessage message) override {
        received.push_back(Received{message, from, part});
        if (handler) return handler(from, part, message);
        return answer;
    }

    ReferenceTarget* Clone(RemapDir& remap) override {
        auto* copy = new TestObject(name + "'", int(refs.size()), sid);
        for (int i = 0; i < int(refs.size()); ++i) copy->ReplaceReference(i, remap.CloneRef(refs[size_t(i)]));
        BaseClone(this, copy, remap);
        return copy;
    }

    int CountReceived(RefMessage message) const {
        int n = 0;
        for (const auto& r : received)
            if (r.message == message) ++n;
        return n;
    }

    std::string name;
    std::vector<RefTargetHandle> refs;
    SClass_ID sid;
    std::vector<Received> received;
    RefResult answer = REF_SUCCEED;
    std::function<RefResult(RefTargetHandle, PartID&, RefMessage)> handler;
};

// Passes every message on to its owners, as a parameter block does.
class RelayBlock : public TestObject {
public:
    explicit RelayBlock(std::string objectName, int numRefs = 1) : TestObject(std::move(objectName), numRefs, 0x82) {}
    bool RelaysNotifications() override { return true; }
    ReferenceTarget* Clone(RemapDir& remap) override {
        auto* copy = new RelayBlock(name + "'", int(refs.size()));
        for (int i = 0; i < int(refs.size()); ++i) copy->ReplaceReference(i, remap.CloneRef(refs[size_t(i)]));
        BaseClone(this, copy, remap);
        return copy;
    }
};

// Every test starts and ends with an empty hold and history.
class ObjectModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        theHold.Reset();
        DestroyedLog().clear();
    }
    void TearDown() override { theHold.Reset(); }
};
