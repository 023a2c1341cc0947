// Test objects for the parameter-block tests: an owner object whose blocks
// are made by its class descriptor, a plain target that stands for a node or
// a sub-operator, and a small object-graph file (save every object reached
// from a root, load them back, references and post-load callbacks included)
// over the chunk codec.
#pragma once

#include "host/object/ObjectStreamLoad.h"
#include "host/object/ObjectStreamSave.h"
#include "host/params/ClassDesc2.h"
#include "host/params/IParamBlock2.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A referenced object that is not a block: has a name, can send messages.
class TestTarget : public ReferenceTarget {
public:
    explicit TestTarget(std::string n = "") : name(std::move(n)) {}
    Class_ID ClassID() override { return Class_ID(0x5e570001, 0x1); }
    SClass_ID SuperClassID() override { return 0x200; }
    ReferenceTarget* Clone(RemapDir& remap) override {
        auto* t = new TestTarget(name + " copy");
        BaseClone(this, t, remap);
        return t;
    }
    IOResult Save(ISave* isave) override {
        isave->BeginChunk(1);
        isave->WriteCString(name.c_str());
        isave->EndChunk();
        return IO_OK;
    }
    IOResult Load(ILoad* iload) override {
        while (iload->OpenChunk() == IO_OK) {
            char* s = nullptr;
            if (iload->CurChunkID() == 1 && iload->ReadCStringChunk(&s) == IO_OK) name = s ? s : "";
            iload->CloseChunk();
        }
        return IO_OK;
    }
    std::string name;
};

// A target of the node super class: what a node parameter holds. The
// loaders refuse any other kind in a node slot.
class TestNodeTarget : public TestTarget {
public:
    using TestTarget::TestTarget;
    Class_ID ClassID() override { return Class_ID(0x5e570001, 0x2); }
    SClass_ID SuperClassID() override { return 0x0001; }
    ReferenceTarget* Clone(RemapDir& remap) override {
        auto* t = new TestNodeTarget(name + " copy");
        BaseClone(this, t, remap);
        return t;
    }
};

// What an owner heard.
struct HeardMessage {
    RefMessage message;
    ReferenceTarget* from;
    PartID part;
    ParamID lastParam;  // the sending block's LastNotifyParamID, -1 when not a block
};

// An object with blocks made by its descriptor as references 0 and 1, like a
// sub-operator's "Parameters" and "Inputs" blocks.
class TestOwner : public ReferenceTarget {
public:
    explicit TestOwner(ClassDesc2* cd, bool makeBlocks = true);
    ~TestOwner() override;
    Class_ID ClassID() override { return classID; }
    SClass_ID SuperClassID() override { return 0x200; }
    int NumRefs() override { return 2; }
    RefTargetHandle GetReference(int i) override { return i >= 0 && i < 2 ? blocks[i] : nullptr; }
    void SetReference(int i, RefTargetHandle t) override {
        if (i >= 0 && i < 2) blocks[i] = static_cast<IParamBlock2*>(t);
    }
    int NumParamBlocks() override { return 2; }
    IParamBlock2* GetParamBlock(int i) override { return i >= 0 && i < 2 ? blocks[i] : nullptr; }
    IParamBlock2* GetParamBlockByID(BlockID id) override {
        for (IParamBlock2* b : blocks) {
            if (b && b->ID() == id) return b;
        }
        return nullptr;
    }
    RefResult NotifyRefChanged(Interval, RefTargetHandle hTarget, PartID& partID, RefMessage message) override;
    ReferenceTarget* Clone(RemapDir& remap) override;

    int Count(RefMessage m) const;

    Class_ID classID{0x5e570002, 0x1};
    ClassDesc2* desc;
    IParamBlock2* blocks[2] = {nullptr, nullptr};
    std::vector<HeardMessage> heard;
    // Messages answered with REF_STOP.
    std::vector<RefMessage> stopOn;
    // When set, the owner writes this value through a PartID carrying an int*.
    RefMessage writeThroughOn = 0;
    int writeValue = 0;
    // Runs after a block's change is recorded (an owner that answers a change
    // by changing the block).
    std::function<void(IParamBlock2*)> onChange;
};

// Saves root and everything reached from it through the host's object stream.
std::vector<std::uint8_t> SaveGraph(ReferenceTarget* root);

// Loads a saved graph through the host's object stream and deletes
// everything it made when it goes out of scope. ioResult is IO_ERROR when
// the stream or any object's own load failed.
class LoadedGraph {
public:
    ReferenceTarget* Load(const std::vector<std::uint8_t>& bytes, IOResult* ioResult = nullptr);
    ~LoadedGraph();
    std::unique_ptr<ObjectStreamLoad> stream;
    std::vector<std::pair<ReferenceTarget*, ObjectLifeToken>> made;
};
