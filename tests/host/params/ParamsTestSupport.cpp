// Test objects and the small object-graph file of the parameter tests.
#include "ParamsTestSupport.h"

#include "TestBlocks.h"

#include <algorithm>
#include <map>
#include <unordered_map>

TestOwner::TestOwner(ClassDesc2* cd, bool makeBlocks) : desc(cd) {
    if (makeBlocks && cd) cd->MakeAutoParamBlocks(this);
}

TestOwner::~TestOwner() {
    HoldSuspendGuard guard;
    DeleteAllRefsFromMe();
}

RefResult TestOwner::NotifyRefChanged(Interval, RefTargetHandle hTarget, PartID& partID, RefMessage message) {
    auto* pb = dynamic_cast<IParamBlock2*>(hTarget);
    heard.push_back({message, hTarget, partID, pb ? pb->LastNotifyParamID() : ParamID(-1)});
    if (writeThroughOn && message == writeThroughOn) *reinterpret_cast<int*>(partID) = writeValue;
    if (std::find(stopOn.begin(), stopOn.end(), message) != stopOn.end()) return REF_STOP;
    return REF_SUCCEED;
}

ReferenceTarget* TestOwner::Clone(RemapDir& remap) {
    auto* c = new TestOwner(desc, false);
    c->classID = classID;
    for (int i = 0; i < 2; ++i) c->ReplaceReference(i, remap.CloneRef(blocks[i]));
    BaseClone(this, c, remap);
    return c;
}

int TestOwner::Count(RefMessage m) const {
    return static_cast<int>(
        std::count_if(heard.begin(), heard.end(), [m](const HeardMessage& h) { return h.message == m; }));
}

namespace {

constexpr USHORT kObjectChunk = 0x0100;
constexpr USHORT kClassChunk = 0x0101;
constexpr USHORT kDataChunk = 0x0102;
constexpr USHORT kRefsChunk = 0x0103;

class MemorySave : public ISave {
public:
    int GetRefID(void* target) override {
        auto it = ids.find(target);
        return it == ids.end() ? -1 : it->second;
    }
    void BeginChunk(USHORT id) override { w.BeginChunk(id); }
    void EndChunk() override { w.EndChunk(); }
    int CurChunkDepth() override { return w.Depth(); }
    IOResult Write(const void* buf, ULONG n, ULONG* nwrit) override {
        w.Write(buf, n);
        if (nwrit) *nwrit = n;
        return IO_OK;
    }
    IOResult WriteWString(const char* s) override { return WriteCString(s); }
    IOResult WriteWString(const wchar_t*) override { return IO_ERROR; }
    IOResult WriteCString(const char* s) override {
        if (s) w.Write(s, std::char_traits<char>::length(s));
        return IO_OK;
    }
    IOResult WriteCString(const wchar_t*) override { return IO_ERROR; }

    ChunkWriter w;
    std::unordered_map<void*, int> ids;
};

class MemoryLoad : public ILoad {
public:
    explicit MemoryLoad(const std::vector<std::uint8_t>& bytes) : r(bytes) {}
    void* GetAddr(int i) override {
        return i >= 0 && i < static_cast<int>(objects.size())
                   ? static_cast<Animatable*>(objects[static_cast<size_t>(i)])
                   : nullptr;
    }
    void RecordBackpatch(int i, void** patchThis, DWORD) override { patches.push_back({i, patchThis}); }
    void SetRootAddr(void*) override {}
    void* GetRootAddr() override { return nullptr; }
    IOResult OpenChunk() override { return r.OpenChunk(); }
    IOResult CloseChunk() override { return r.CloseChunk(); }
    USHORT CurChunkID() override { return r.CurChunkID(); }
    ChunkType CurChunkType() override { return r.CurChunkType(); }
    ULONG CurChunkLength() override { return r.CurChunkLength(); }
    int CurChunkDepth() override { return r.Depth(); }
    USHORT PeekNextChunkID() override { return r.PeekNextChunkID(); }
    IOResult Read(void* buf, ULONG n, ULONG* nread) override {
        size_t got = 0;
        IOResult res = r.Read(buf, n, &got);
        if (nread) *nread = static_cast<ULONG>(got);
        return res;
    }
    IOResult ReadWStringChunk(char** buf) override { return ReadCStringChunk(buf); }
    IOResult ReadWStringChunk(wchar_t**) override { return IO_ERROR; }
    IOResult ReadCStringChunk(char** buf) override {
        auto rest = r.Remaining();
        text.assign(rest.begin(), rest.end());
        r.SkipRemaining();
        *buf = text.data();
        return IO_OK;
    }
    IOResult ReadCStringChunk(wchar_t**) override { return IO_ERROR; }
    void RegisterPostLoadCallback(PostLoadCallback* cb) override { callbacks.push_back(cb); }

    ChunkReader r;
    std::vector<ReferenceTarget*> objects;
    std::vector<std::pair<int, void**>> patches;
    std::vector<PostLoadCallback*> callbacks;
    std::string text;
};

class Collect : public SaveEnumProc {
public:
    void proc(ReferenceMaker* rm) override { list.push_back(rm); }
    int terminate(ReferenceMaker*) override { return 0; }
    std::vector<ReferenceMaker*> list;
};

}  // namespace

std::vector<std::uint8_t> SaveGraph(ReferenceTarget* root) {
    Collect c;
    root->SaveEnum(c);
    MemorySave s;
    for (size_t k = 0; k < c.list.size(); ++k) s.ids[static_cast<Animatable*>(c.list[k])] = static_cast<int>(k);
    for (ReferenceMaker* rm : c.list) {
        s.BeginChunk(kObjectChunk);
        s.BeginChunk(kClassChunk);
        std::uint32_t cls[3] = {rm->SuperClassID(), rm->ClassID().PartA(), rm->ClassID().PartB()};
        s.Write(cls, sizeof cls, nullptr);
        s.EndChunk();
        s.BeginChunk(kDataChunk);
        rm->Save(&s);
        s.EndChunk();
        s.BeginChunk(kRefsChunk);
        std::vector<int> refs;
        for (int i = 0; i < rm->NumRefs(); ++i)
            refs.push_back(s.GetRefID(static_cast<Animatable*>(rm->GetReference(i))));
        int n = static_cast<int>(refs.size());
        s.Write(&n, sizeof n, nullptr);
        if (n) s.Write(refs.data(), ULONG(refs.size() * sizeof(int)), nullptr);
        s.EndChunk();
        s.EndChunk();
    }
    return s.w.TakeBytes();
}

ReferenceTarget* LoadGraph(const std::vector<std::uint8_t>& bytes, const MakeObject& make, IOResult* ioResult) {
    HoldSuspendGuard guard;
    MemoryLoad l(bytes);
    IOResult worst = IO_OK;
    std::vector<std::vector<int>> refs;
    while (l.OpenChunk() == IO_OK) {
        ReferenceTarget* obj = nullptr;
        std::vector<int> objRefs;
        while (l.OpenChunk() == IO_OK) {
            if (l.CurChunkID() == kClassChunk) {
                std::uint32_t cls[3] = {};
                l.Read(cls, sizeof cls, nullptr);
                obj = make(cls[0], Class_ID(cls[1], cls[2]));
                l.objects.push_back(obj);
            } else if (l.CurChunkID() == kDataChunk && obj) {
                IOResult res = obj->Load(&l);
                if (res != IO_OK) worst = res;
            } else if (l.CurChunkID() == kRefsChunk) {
                int n = 0;
                l.Read(&n, sizeof n, nullptr);
                objRefs.resize(static_cast<size_t>(std::max(0, n)));
                if (n > 0) l.Read(objRefs.data(), ULONG(n * sizeof(int)), nullptr);
            }
            l.CloseChunk();
        }
        refs.push_back(objRefs);
        l.CloseChunk();
    }
    for (size_t k = 0; k < l.objects.size(); ++k) {
        ReferenceTarget* obj = l.objects[k];
        if (!obj) continue;
        for (size_t i = 0; i < refs[k].size(); ++i) {
            auto* t = static_cast<ReferenceTarget*>(static_cast<Animatable*>(l.GetAddr(refs[k][i])));
            if (t) obj->ReplaceReference(obj->RemapRefOnLoad(static_cast<int>(i)), t);
        }
    }
    for (auto& [i, p] : l.patches) *p = l.GetAddr(i);
    std::stable_sort(l.callbacks.begin(), l.callbacks.end(),
                     [](PostLoadCallback* a, PostLoadCallback* b) { return a->Priority() < b->Priority(); });
    for (PostLoadCallback* cb : l.callbacks) cb->proc(&l);
    if (ioResult) *ioResult = worst;
    return l.objects.empty() ? nullptr : l.objects[0];
}

ReferenceTarget* LoadedGraph::Load(const std::vector<std::uint8_t>& bytes, IOResult* ioResult) {
    return LoadGraph(
        bytes,
        [this](SClass_ID sid, Class_ID cid) {
            ReferenceTarget* t = MakeTestObject(sid, cid);
            if (t) made.push_back({t, t->GetLifeToken()});
            return t;
        },
        ioResult);
}

LoadedGraph::~LoadedGraph() {
    HoldSuspendGuard guard;
    // Objects nothing refers to go first; what they referenced follows by itself.
    for (bool progress = true; progress;) {
        progress = false;
        for (auto& [obj, life] : made) {
            if (life.Alive() && obj->NumDependents() == 0 && obj->KeepAliveCount() == 0) {
                obj->DeleteMe();
                progress = true;
            }
        }
    }
}
