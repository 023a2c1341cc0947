// Fixtures of the preset and cache file tests; see FileTestSupport.h.
#include "FileTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace filetest {

// Moves test data between raw bytes, files on disk and small object graphs. ReadCompoundFile
// yields streams in stored form; a test can pass one through Decompressed, change it, and send it
// back through Compressed and WriteCompoundFile. These helpers report no errors: a failure shows
// only as empty, partial or absent output. BuildGraph and NewBlockOwner make the objects to save,
// and both call RegisterTestClasses first, which gives the host's class directory the descriptors
// whose Create makes empty objects for Load to fill. TestNode counts its instances in live, so
// tests can tell whether a graph has gone completely.
std::vector<std::uint8_t> Decompressed(const std::vector<std::uint8_t>& stored) {
    VectorStream stream;
    stream.data = stored;
    std::vector<std::uint8_t> out;
    CompressedStream* reader = CompressedStreamOpen(&stream, L"S", 0, "rb");
    if (!reader) return out;
    std::uint8_t block[4096];
    // Signed, so that a negative result ends the loop just as 0 does; blocks read before that
    // point are kept.
    long n;
    while ((n = CompressedStreamRead(reader, block, sizeof block)) > 0) out.insert(out.end(), block, block + n);
    CompressedStreamClose(reader);
    return out;
}

std::vector<std::uint8_t> Compressed(const std::vector<std::uint8_t>& bytes) {
    VectorStream stream;
    CompressedStream* writer = CompressedStreamOpen(&stream, L"S", 0, "wb");
    if (!writer) return {};
    if (!bytes.empty()) CompressedStreamWrite(writer, bytes.data(), static_cast<long>(bytes.size()));
    // Closed before stream.data is returned, so that output the writer still holds back is
    // included. Empty input skips the write but still opens and closes the writer.
    CompressedStreamClose(writer);
    return stream.data;
}

// Looks only for the names listed below, so a stream with another name does not appear in the map.
// The path is widened char by char, which suits ASCII paths only.
std::map<std::wstring, std::vector<std::uint8_t>> ReadCompoundFile(const std::string& path) {
    std::map<std::wstring, std::vector<std::uint8_t>> out;
    IStorage* storage = nullptr;
    std::wstring wide(path.begin(), path.end());
    if (FAILED(StgOpenStorage(wide.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &storage)))
        return out;
    for (const wchar_t* name : {L"CVNDataPresetDescription", L"Corvane Data Preset", L"Corvane Cache Data",
                                L"ScriptedCustAttribDefs", L"DllDirectory", L"ClassDirectory3"}) {
        IStream* stream = nullptr;
        // A stream inside a storage must be opened in exclusive mode, even though the storage
        // itself is opened with deny-write. A name the file lacks is skipped.
        if (FAILED(storage->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream))) continue;
        // Creates the map entry before the first read, so an empty stream still shows up, with no
        // bytes.
        std::vector<std::uint8_t>& bytes = out[name];
        std::uint8_t block[4096];
        ULONG got = 0;
        while (SUCCEEDED(stream->Read(block, sizeof block, &got)) && got) bytes.insert(bytes.end(), block, block + got);
        stream->Release();
    }
    storage->Release();
    return out;
}

// STGM_CREATE replaces an existing file, so a test can write over the same path repeatedly. The
// storage is opened in direct mode, not transacted, so releasing it is enough and no Commit is
// needed.
void WriteCompoundFile(const std::string& path, const std::map<std::wstring, std::vector<std::uint8_t>>& streams) {
    IStorage* storage = nullptr;
    std::wstring wide(path.begin(), path.end());
    if (FAILED(StgCreateDocfile(wide.c_str(), STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, &storage)))
        return;
    for (const auto& [name, bytes] : streams) {
        IStream* stream = nullptr;
        if (FAILED(storage->CreateStream(name.c_str(), STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, 0,
                                         &stream)))
            continue;
        ULONG written = 0;
        if (!bytes.empty()) stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
        stream->Release();
    }
    storage->Release();
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Truncation matters when a shorter prefix replaces a longer file: no old tail may remain.
void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// ---------------------------------------------------------------------------

TestNode::~TestNode() {
    // Must happen here, while TestNode's overrides are still in force; from the base destructor,
    // virtual calls would no longer reach slots.
    DeleteAllRefsFromMe();
    --live;
}

BaseInterface* TestNode::GetInterface(Interface_ID id) {
    if (isOperator && id == Corvane::kCVNDataOperatorInterfaceID) return &operatorInterface_;
    return ReferenceTarget::GetInterface(id);
}

RefTargetHandle TestNode::GetReference(int i) {
    return i >= 0 && i < NumRefs() ? slots[static_cast<std::size_t>(i)] : nullptr;
}

// An index outside slots is ignored, so slots must have its full size before references are set.
void TestNode::SetReference(int i, RefTargetHandle target) {
    if (i >= 0 && i < NumRefs()) slots[static_cast<std::size_t>(i)] = target;
}

IOResult TestNode::Save(ISave* isave) {
    if (script) return script(isave);
    // Nine packed bytes: value at 0, the operator flag at 4, the slot count at 5. BuildGraph's
    // root stores 100, 1 and 10. The count is unaligned, hence memcpy.
    std::uint8_t head[9];
    std::int32_t count = NumRefs();
    std::memcpy(head, &value, 4);
    head[4] = isOperator ? 1 : 0;
    std::memcpy(head + 5, &count, 4);
    isave->BeginChunk(kNodeValueChunk);
    isave->Write(head, sizeof head, nullptr);
    isave->EndChunk();
    if (peer) {
        std::int32_t id = isave->GetRefID(peer);
        isave->BeginChunk(kNodePeerChunk);
        isave->Write(&id, 4, nullptr);
        isave->EndChunk();
    }
    if (!blob.empty()) {
        isave->BeginChunk(kNodeBlobChunk);
        isave->Write(blob.data(), static_cast<ULONG>(blob.size()), nullptr);
        isave->EndChunk();
    }
    if (leaveChunkOpen) isave->BeginChunk(0x0130);
    return saveResult;
}

// Takes chunks in whatever order they come and passes over unknown ids. IO_END from OpenChunk is
// the normal end; any other result that stops the loop becomes IO_ERROR.
IOResult TestNode::Load(ILoad* iload) {
    IOResult result;
    while ((result = iload->OpenChunk()) == IO_OK) {
        ULONG got = 0;
        switch (iload->CurChunkID()) {
            case kNodeValueChunk: {
                std::uint8_t head[9];
                if (iload->Read(head, sizeof head, &got) != IO_OK || got != sizeof head) return IO_ERROR;
                std::int32_t count;
                std::memcpy(&value, head, 4);
                isOperator = head[4] != 0;
                std::memcpy(&count, head + 5, 4);
                // Bounds the allocation below when the count is damaged. The limit must stay at or
                // above the largest node a test saves; BuildGraph uses 10 slots.
                if (count < 0 || count > 64) return IO_ERROR;
                slots.assign(static_cast<std::size_t>(count), nullptr);
                if (loadOrder) loadOrder->push_back(value);
                break;
            }
            case kNodePeerChunk: {
                std::int32_t id;
                if (iload->Read(&id, 4, &got) != IO_OK || got != 4) return IO_ERROR;
                // The peer may not be loaded yet, as with the root's peer, the grandchild. The
                // address of the member is handed over, so the node must not move before it is
                // patched.
                iload->RecordBackpatch(id, reinterpret_cast<void**>(&peer));
                break;
            }
            case kNodeBlobChunk:
                blob.resize(iload->CurChunkLength());
                if (!blob.empty() &&
                    (iload->Read(blob.data(), static_cast<ULONG>(blob.size()), &got) != IO_OK || got != blob.size()))
                    return IO_ERROR;
                break;
            default:
                break;
        }
        if (iload->CloseChunk() != IO_OK) return IO_ERROR;
    }
    return result == IO_END ? IO_OK : IO_ERROR;
}

namespace {

// Serves two class ids with one node type: Create stamps its own id into the node, so a loaded
// node reports the class it was registered under.
class TestNodeDesc : public ClassDesc {
public:
    TestNodeDesc(Class_ID id, const char* name) : id_(id), name_(name) {}
    int IsPublic() override { return 0; }
    void* Create(BOOL) override {
        auto* node = new TestNode;
        node->classID = id_;
        return node;
    }
    const TCHAR* ClassName() override { return name_; }
    SClass_ID SuperClassID() override { return kTestSuperClassID; }
    Class_ID ClassID() override { return id_; }
    const TCHAR* Category() override { return ""; }

private:
    Class_ID id_;
    const char* name_;
};

class BlockOwnerDesc : public ClassDesc2 {
public:
    int IsPublic() override { return 0; }
    // Objects made for loading get their block from the file.
    void* Create(BOOL loading) override { return static_cast<Animatable*>(new BlockOwner(this, !loading)); }
    const TCHAR* ClassName() override { return "BlockOwner"; }
    SClass_ID SuperClassID() override { return kTestSuperClassID; }
    Class_ID ClassID() override { return kBlockOwnerClassID; }
    const TCHAR* Category() override { return ""; }
};

BlockOwnerDesc gBlockOwnerDesc;

// Must follow gBlockOwnerDesc, whose address it takes, because globals in one file are initialized
// in order. The 0 after P_AUTO_CONSTRUCT is the reference slot, matching the index
// BlockOwner::SetReference accepts.
ParamBlockDesc2 gBlockOwnerParams(0, "Parameters", 0, &gBlockOwnerDesc, P_AUTO_CONSTRUCT, 0,  //
                                  kCountParam, "Count", TYPE_INT, 0, 0, p_default, 3, p_end,  //
                                  kScaleParam, "Scale", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 1.5f, p_end,
                                  kLabelParam, "Label", TYPE_STRING, 0, 0, p_default, "none", p_end,  //
                                  kTargetParam, "Target", TYPE_REFTARG, 0, 0, p_end,                  //
                                  p_end);

}  // namespace

BlockOwner::BlockOwner(ClassDesc2* desc, bool makeBlocks) {
    if (makeBlocks && desc) desc->MakeAutoParamBlocks(this);
}

BlockOwner::~BlockOwner() {
    // Keeps undo recording suspended while the references are dropped, so no undo record refers to
    // the dying object.
    HoldSuspendGuard guard;
    DeleteAllRefsFromMe();
}

// The cast is unchecked: whatever is set as reference 0 must be a parameter block or null.
void BlockOwner::SetReference(int i, RefTargetHandle target) {
    if (i == 0) block = static_cast<IParamBlock2*>(target);
}

IParamBlock2* BlockOwner::GetParamBlockByID(BlockID id) { return block && block->ID() == id ? block : nullptr; }

BlockOwner* NewBlockOwner() {
    RegisterTestClasses();
    return new BlockOwner(&gBlockOwnerDesc, true);
}

void RegisterTestClasses() {
    // The static initializer runs the lambda once, however often tests call this. The descriptors
    // are static too, since the directory is given their addresses.
    static bool done = [] {
        static TestNodeDesc node(kTestNodeClassID, "TestNode");
        static TestNodeDesc cache(Corvane::kCVNCacheFileClassID, "CVNCacheFile");
        RegisterParamClasses();
        GetClassDirectory().AddClass(&node, -1, true);
        GetClassDirectory().AddClass(&cache, -1, true);
        GetClassDirectory().AddClass(&gBlockOwnerDesc, -1, true);
        return true;
    }();
    (void)done;
}

TestNode* BuildGraph() {
    RegisterTestClasses();
    auto* root = new TestNode(10);
    root->value = 100;
    root->isOperator = true;
    auto* childA = new TestNode(2);
    childA->value = 200;
    auto* childB = new TestNode(10);
    childB->value = 300;
    auto* grandchild = new TestNode(0);
    grandchild->value = 400;

    // 4 of 10 references set: written as a sparse list.
    root->ReplaceReference(1, childA);
    root->ReplaceReference(3, childB);
    root->ReplaceReference(6, childA);
    // RobustTest takes the grandchild from slot 8 and puts its BlockOwner into slot 0, so keep the
    // first filled and the second free.
    root->ReplaceReference(8, grandchild);
    childA->ReplaceReference(0, grandchild);
    // 5 of 10 set: written as a dense list.
    for (int i = 0; i < 10; i += 2) childB->ReplaceReference(i, grandchild);

    root->peer = grandchild;  // an object later in the stream
    grandchild->peer = root;  // an object earlier in the stream
    auto put = [](TestNode* node, DWORD sub, const char* text) {
        std::size_t n = std::strlen(text) + 1;
        // Allocated with malloc because the node takes over the app data and frees it. The size
        // includes the terminator: "more" takes 5 bytes.
        void* data = std::malloc(n);
        std::memcpy(data, text, n);
        node->AddAppDataChunk(kTestNodeClassID, kTestSuperClassID, sub, static_cast<DWORD>(n), data);
    };
    put(root, 7, "root data");
    put(root, 8, "more");
    put(childA, 7, "child data \xC3\xA9");
    return root;
}

void DeleteGraph(ReferenceTarget* root) {
    // Deleting the root drops its references, and each descendant goes with its last holder; peers
    // are not followed. Null is accepted.
    if (root) root->DeleteMe();
}

}  // namespace filetest
