// Fixtures of the preset and cache file tests: an in-memory compound file with
// failure injection, small object classes registered with the host's class
// directory (a node with a value, references, app data and a back-patched
// pointer; a stand-in for the cache-file object), and helpers to take a
// written file apart.
#pragma once

#include "core/CVNFiles.h"
#include "host/base/ClassID.h"
#include "host/object/BaseInterface.h"
#include "host/object/ClassDesc.h"
#include "host/object/ClassDirectory.h"
#include "host/object/ILoad.h"
#include "host/object/ISave.h"
#include "host/object/ReferenceTarget.h"
#include "host/params/Params.h"
#include "host/storage/CompoundFile.h"
#include "host/storage/CompressedStream.h"
#include "host/scene/Interface.h"
#include "host/ui/Modal.h"
#include "tests/host/storage/StorageTestSupport.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace filetest {

// ---------------------------------------------------------------------------
// In-memory compound file.

class MemoryStorage;

class MemoryStream final : public IStream {
public:
    MemoryStream(MemoryStorage* owner, std::wstring name, std::vector<std::uint8_t> data, bool writable)
        : owner_(owner), name_(std::move(name)), writable_(writable) {
        inner_.data = std::move(data);
    }
    HRESULT Read(void* b, ULONG n, ULONG* got) override { return inner_.Read(b, n, got); }
    HRESULT Write(const void* b, ULONG n, ULONG* done) override {
        if (!writable_) return STG_E_ACCESSDENIED;
        return inner_.Write(b, n, done);
    }
    HRESULT Seek(std::int64_t m, DWORD o, std::uint64_t* p) override { return inner_.Seek(m, o, p); }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override;
    VectorStream inner_;

private:
    MemoryStorage* owner_;
    std::wstring name_;
    bool writable_;
    ULONG refs_ = 1;
};

class MemoryStorage final : public IStorage {
public:
    std::map<std::wstring, std::vector<std::uint8_t>> streams;
    std::vector<std::wstring> order;    // names in order of creation
    std::set<std::wstring> failCreate;  // CreateStream of these names fails
    std::uint64_t writeLimit = UINT64_MAX;

    HRESULT CreateStream(const wchar_t* name, DWORD, DWORD, DWORD, IStream** out) override {
        *out = nullptr;
        if (failCreate.count(name)) return STG_E_ACCESSDENIED;
        order.push_back(name);
        auto* s = new MemoryStream(this, name, {}, true);
        s->inner_.writeLimit = writeLimit;
        *out = s;
        return S_OK;
    }
    HRESULT OpenStream(const wchar_t* name, void*, DWORD, DWORD, IStream** out) override {
        *out = nullptr;
        auto it = streams.find(name);
        if (it == streams.end()) return STG_E_FILENOTFOUND;
        *out = new MemoryStream(this, name, it->second, false);
        return S_OK;
    }
    HRESULT Commit(DWORD) override { return S_OK; }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
};

inline ULONG MemoryStream::Release() {
    if (--refs_ > 0) return refs_;
    if (writable_) owner_->streams[name_] = inner_.data;
    delete this;
    return 0;
}

// The bytes of a stream as the chunked reader sees them (decompressed).
std::vector<std::uint8_t> Decompressed(const std::vector<std::uint8_t>& stored);
// The stored form of bytes: compressed with the host's compression.
std::vector<std::uint8_t> Compressed(const std::vector<std::uint8_t>& bytes);

// All streams of a compound file on disk, as stored, in name order.
std::map<std::wstring, std::vector<std::uint8_t>> ReadCompoundFile(const std::string& path);
// Writes streams into a new compound file.
void WriteCompoundFile(const std::string& path, const std::map<std::wstring, std::vector<std::uint8_t>>& streams);
std::vector<std::uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

// ---------------------------------------------------------------------------
// Object classes.

constexpr Class_ID kTestNodeClassID(0x5E571001, 0x2A11B0D5);
// A super class of its own, so that the file's class directory shows it.
constexpr SClass_ID kTestSuperClassID = REF_TARGET_CLASS_ID;
// Own chunks of a TestNode.
constexpr USHORT kNodeValueChunk = 0x0100;
constexpr USHORT kNodePeerChunk = 0x0110;
constexpr USHORT kNodeBlobChunk = 0x0120;

// A node: a value, numbered reference slots, a plain pointer to a peer that is
// saved by object index and back-patched on load, and an optional blob. It may
// answer the Data Operator interface, and it can be told to fail its save.
class TestNode : public ReferenceTarget {
public:
    TestNode() { ++live; }
    explicit TestNode(int refCount) : slots(static_cast<std::size_t>(refCount), nullptr) { ++live; }
    ~TestNode() override;

    // Number of TestNodes in existence: shows leaks and deletions.
    static inline int live = 0;

    Class_ID ClassID() override { return classID; }
    SClass_ID SuperClassID() override { return kTestSuperClassID; }
    void GetClassName(TSTR& s) override { s = "TestNode"; }
    BaseInterface* GetInterface(Interface_ID id) override;
    int NumRefs() override { return static_cast<int>(slots.size()); }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle target) override;
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

    Class_ID classID = kTestNodeClassID;
    int value = 0;
    bool isOperator = false;
    std::vector<RefTargetHandle> slots;
    TestNode* peer = nullptr;  // not a reference
    std::vector<std::uint8_t> blob;
    IOResult saveResult = IO_OK;  // answered by Save after writing
    bool leaveChunkOpen = false;  // Save opens one chunk more than it closes
    std::vector<int>* loadOrder = nullptr;
    // When set, Save runs this instead of writing the node's own chunks.
    std::function<IOResult(ISave*)> script;

private:
    // What the node answers for the Data Operator interface when isOperator is set.
    class OperatorInterface : public BaseInterface {
    public:
        Interface_ID GetID() override { return Corvane::kCVNDataOperatorInterfaceID; }
    } operatorInterface_;
};

// An object whose data lives in a parameter block (reference 0), with an
// int, an animatable float, a string and a reference-target parameter.
constexpr Class_ID kBlockOwnerClassID(0x5E571003, 0x2A11B0D5);
enum BlockOwnerParam : short { kCountParam = 0, kScaleParam = 1, kLabelParam = 2, kTargetParam = 3 };

class BlockOwner : public ReferenceTarget {
public:
    BlockOwner(ClassDesc2* desc, bool makeBlocks);
    ~BlockOwner() override;
    Class_ID ClassID() override { return kBlockOwnerClassID; }
    SClass_ID SuperClassID() override { return kTestSuperClassID; }
    void GetClassName(TSTR& s) override { s = "BlockOwner"; }
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int i) override { return i == 0 ? block : nullptr; }
    void SetReference(int i, RefTargetHandle target) override;
    int NumParamBlocks() override { return 1; }
    IParamBlock2* GetParamBlock(int i) override { return i == 0 ? block : nullptr; }
    IParamBlock2* GetParamBlockByID(BlockID id) override;

    IParamBlock2* block = nullptr;
};

// A new BlockOwner with its block made from the defaults.
BlockOwner* NewBlockOwner();

// Registers the test classes with the host's class directory (once).
void RegisterTestClasses();

// A post-load callback that records its priority when it runs.
class RecordingCallback : public PostLoadCallback {
public:
    RecordingCallback(int priority, std::vector<int>& ran) : priority_(priority), ran_(ran) {}
    void proc(ILoad*) override { ran_.push_back(priority_); }
    int Priority() override { return priority_; }

private:
    int priority_;
    std::vector<int>& ran_;
};

// Records the message boxes shown while it lives, answering each with OK.
class MessageBoxLog {
public:
    MessageBoxLog() {
        // The window layer starts with the main window and clears responders
        // as it starts: start it first.
        GetCOREInterface()->GetMAXHWnd();
        ui::SetMessageBoxResponder([this](const ui::MessageBoxRequest& request) {
            boxes.push_back(request);
            return IDOK;
        });
    }
    ~MessageBoxLog() { ui::SetMessageBoxResponder(nullptr); }
    MessageBoxLog(const MessageBoxLog&) = delete;
    MessageBoxLog& operator=(const MessageBoxLog&) = delete;
    // How many boxes had this caption and text, task-modal over the main window.
    int Count(const std::string& caption, const std::string& text) const {
        int n = 0;
        for (const ui::MessageBoxRequest& box : boxes)
            if (box.caption == caption && box.text == text && (box.style & MB_TASKMODAL) &&
                box.owner == GetCOREInterface()->GetMAXHWnd())
                ++n;
        return n;
    }
    std::vector<ui::MessageBoxRequest> boxes;
};

// Builds the example graph: an operator root with 10 slots of which 4 are set,
// two children sharing a grandchild, app data on the root and a child, and
// peers pointing forward and backward.
TestNode* BuildGraph();
// Deletes a loaded or built graph.
void DeleteGraph(ReferenceTarget* root);

}  // namespace filetest
