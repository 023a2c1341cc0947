// The mapping channel (UVW lists per map channel) and the shape channel
// (meshes per particle), with their amount operations and save formats.
#include "host/particles/ParticleChannelMaps.h"

#include "host/scene/MeshIO.h"

#include <cstdint>

namespace {

// Keeps per-particle texture coordinates and meshes in ChannelStorage, which holds either one
// value per particle or a single global value for all of them. The mapping channel owns one
// optional storage per map channel and a separate count_, and its amount operations must move
// count_ and those storages together. The shape channel has one storage of shared meshes and takes
// its count from it. Saving writes a count chunk first and the data chunks after it. Loading fills
// a temporary channel and replaces this one's contents only once the whole stream has been read,
// so a failed load leaves the channel as it was.
constexpr USHORT kMappingCountChunk = 0x0600;
// One chunk per supported map channel: the int32 channel number, a byte telling whether the map is
// global, then one list for a global map or one list per particle.
constexpr USHORT kMappingMapChunk = 0x0610;
// Holds the int32 particle count, the global byte, the int32 number of distinct meshes and then
// the int32 mesh references.
constexpr USHORT kMeshCountChunk = 0x0700;
// One chunk per distinct mesh, in the order the references number them.
constexpr USHORT kMeshMeshChunk = 0x0710;

// The class id comes from the channel's own kClassID, so descriptor and channel cannot disagree.
class MappingDesc : public ParticleChannelDesc {
public:
    // The cast to IObject* comes before the conversion to void*: the channel has several bases, so
    // a caller may turn the pointer back only into an IObject*.
    void* Create(BOOL) override { return static_cast<IObject*>(new ParticleChannelMapping); }
    Class_ID ClassID() override { return ParticleChannelMapping::kClassID; }
    const TCHAR* InternalName() override { return "ParticleChannelMap"; }
} mappingDesc;

class MeshDesc : public ParticleChannelDesc {
public:
    // Hands out the IObject part, for the same reason as in MappingDesc.
    void* Create(BOOL) override { return static_cast<IObject*>(new ParticleChannelMesh); }
    Class_ID ClassID() override { return ParticleChannelMesh::kClassID; }
    const TCHAR* InternalName() override { return "ParticleChannelMesh"; }
} meshDesc;

using UVList = Tab<Point3>;

}  // namespace

// The descriptors are static objects of this file; callers must not delete them.
ClassDesc* GetMappingChannelDesc() { return &mappingDesc; }
ClassDesc* GetMeshChannelDesc() { return &meshDesc; }

// ---- one map channel ----

class ParticleChannelMapping::MapChannel : public IParticleChannelMapR, public IParticleChannelMapW {
public:
    bool IsShared() const override { return storage.IsGlobal(); }
    // A global map answers 1 whatever the number of particles, even 0.
    int GetValueCount() const override { return storage.IsGlobal() ? 1 : storage.Count(); }
    const Tab<Point3>* GetUVVert() const override {
        // Only a per-particle map without particles has no list to show; a global map answers its
        // list even when the count is 0.
        if (!storage.IsGlobal() && storage.Count() == 0) return nullptr;
        return &storage.GetGlobal();
    }
    const Tab<Point3>* GetUVVert(int index) const override {
        if (storage.IsGlobal()) return &storage.GetGlobal();
        if (index < 0 || index >= storage.Count()) return nullptr;
        return &storage.Get(index);
    }
    // Replaces the particle's whole list by a list of this one vertex; it does not edit a vertex
    // within the list.
    void SetUVVert(int index, const Point3& vertex) override { SetUVVerts(index, 1, &vertex); }
    void SetUVVert(const Point3& vertex) override {
        UVList one;
        one.Append(1, &vertex);
        storage.SetGlobal(one);
    }
    // Replaces the list of one particle. An index outside the particles is ignored; a count of 0
    // or less, or null vertices, leaves the particle with an empty list.
    void SetUVVerts(int index, int count, const Point3* vertices) override {
        if (index < 0 || index >= storage.Count()) return;
        UVList list;
        if (count > 0 && vertices) list.Append(count, vertices);
        storage.Set(index, list);
    }
    // Sets one coordinate of every vertex of every particle and keeps the other two; component 0,
    // 1 or 2 picks the coordinate, and anything else is ignored.
    void SetComponent(int component, float value) override {
        if (component < 0 || component > 2) return;
        auto set = [&](UVList& list) {
            for (Point3& p : list) p[component] = value;
        };
        // A global map is changed through a copy of its one list and set back as global, so it
        // stays one list instead of being written per particle.
        if (storage.IsGlobal()) {
            UVList list = storage.GetGlobal();
            set(list);
            storage.SetGlobal(list);
            return;
        }
        for (UVList& list : storage.WritableSpan()) set(list);
    }
    void SetFaces(const Tab<TVFace>*) override {}

    // One vertex list per particle, or one global list. Its count must equal the channel's count_,
    // including in a map that has just been made.
    ChannelStorage<UVList> storage;
};

ParticleChannelMapping::ParticleChannelMapping()
    : IParticleChannel(Interface_ID(kMapContainerChannelWord, kParticleReadWord),
                       Interface_ID(kMapContainerChannelWord, kParticleWriteWord)) {}

ParticleChannelMapping::~ParticleChannelMapping() {
    // The channel owns its maps; slots of unsupported map channels are null, which delete accepts.
    for (MapChannel*& map : maps_) delete map;
}

template <class Fn>
void ParticleChannelMapping::ForEachMap(Fn fn) {
    // Visits supported maps only and leaves count_ alone, so a caller that changes the amounts
    // must update count_ itself.
    for (MapChannel* map : maps_)
        if (map) fn(map->storage);
}

// The method is const but hands out interfaces that can write, hence the const_cast. Each
// static_cast chooses which base part of the object the index stands for.
BaseInterface* ParticleChannelMapping::GetInterfaceAt(int index) const {
    auto* self = const_cast<ParticleChannelMapping*>(this);
    switch (index) {
        case 0:
            return static_cast<IParticleChannel*>(self);
        case 1:
            return static_cast<IParticleChannelAmountR*>(self);
        case 2:
            return static_cast<IParticleChannelAmountW*>(self);
        case 3:
            return static_cast<IParticleChannelMappingR*>(self);
        case 4:
            return static_cast<IParticleChannelMappingW*>(self);
        default:
            return nullptr;
    }
}

// The read and write ids are compared with the current fields, not with constants, so a channel
// whose creator replaced its ids answers under the new ones.
BaseInterface* ParticleChannelMapping::GetInterface(Interface_ID id) {
    if (id == readID_) return static_cast<IParticleChannelMappingR*>(this);
    if (id == writeID_) return static_cast<IParticleChannelMappingW*>(this);
    if (id == PARTICLECHANNEL_INTERFACE) return static_cast<IParticleChannel*>(this);
    if (id == PARTICLECHANNELAMOUNTR_INTERFACE) return static_cast<IParticleChannelAmountR*>(this);
    if (id == PARTICLECHANNELAMOUNTW_INTERFACE) return static_cast<IParticleChannelAmountW*>(this);
    return IObject::GetInterface(id);
}

IObject* ParticleChannelMapping::Clone() const {
    auto* copy = new ParticleChannelMapping;
    CloneChannelCore(copy);
    copy->count_ = count_;
    // Only supported maps are copied, each into a MapChannel of its own, so that both channels can
    // delete their maps independently.
    for (size_t i = 0; i < maps_.size(); ++i)
        if (maps_[i]) {
            copy->maps_[i] = new MapChannel;
            copy->maps_[i]->storage = maps_[i]->storage;
        }
    return copy;
}

namespace {
// The coordinates the lists of a map hold. A global map is one list for
// every particle, read without expanding it (measuring changes nothing).
size_t UVBytes(const ChannelStorage<UVList>& storage) {
    // Counts the list once per particle, so a global map measures the same as its expanded form: a
    // global list of 4 vertices for 10 particles counts 40 points, just as 10 separate lists of 4
    // would.
    if (storage.IsGlobal())
        return static_cast<size_t>(storage.Count()) * static_cast<size_t>(storage.GetGlobal().Count()) * sizeof(Point3);
    size_t bytes = 0;
    for (const UVList& list : storage.Span()) bytes += static_cast<size_t>(list.Count()) * sizeof(Point3);
    return bytes;
}
}  // namespace

void ParticleChannelMapping::ShrinkToContent() {
    ForEachMap([](ChannelStorage<UVList>& s) { s.ShrinkToContent(); });
}

int ParticleChannelMapping::MemoryUsed() const {
    size_t bytes = sizeof(*this);
    for (MapChannel* map : maps_) {
        if (!map) continue;
        bytes += map->storage.MemoryUsed();
        // Added on top of the storage's own figure. ContentBytes adds the same amount, so the two
        // measures can differ only in what the storages report.
        bytes += UVBytes(map->storage);
    }
    return static_cast<int>(bytes);
}

int ParticleChannelMapping::ContentBytes() const {
    size_t bytes = sizeof(*this);
    for (MapChannel* map : maps_) {
        if (!map) continue;
        bytes += map->storage.ContentBytes();
        bytes += UVBytes(map->storage);
    }
    return static_cast<int>(bytes);
}

void ParticleChannelMapping::ZeroCount() {
    ForEachMap([](ChannelStorage<UVList>& s) { s.ZeroCount(); });
    count_ = 0;
}

// A negative count is taken as 0, and the call never refuses.
bool ParticleChannelMapping::SetCount(int n) {
    if (n < 0) n = 0;
    ForEachMap([n](ChannelStorage<UVList>& s) { s.SetCount(n); });
    count_ = n;
    return true;
}

int ParticleChannelMapping::Delete(const BitArray& toRemove) {
    // A throwaway storage of count_ flags goes through the same deletion as the maps. Its result
    // gives the new count by the storage's own rules, even when no map is supported. With 5
    // particles and bits 1 and 3 set, 3 remain.
    ChannelStorage<bool> counter;
    counter.SetCount(count_);
    ForEachMap([&](ChannelStorage<UVList>& s) { s.DeleteMarked(toRemove); });
    return count_ = counter.DeleteMarked(toRemove);
}

int ParticleChannelMapping::Delete(int first, int num) {
    ChannelStorage<bool> counter;
    counter.SetCount(count_);
    ForEachMap([&](ChannelStorage<UVList>& s) { s.DeleteRange(first, num); });
    // The counter clips the range exactly as the maps do: with 5 particles, first 3 and num 10,
    // only particles 3 and 4 go and the count becomes 3.
    return count_ = counter.DeleteRange(first, num);
}

IObject* ParticleChannelMapping::Split(const BitArray& toSplit) {
    auto* taken = new ParticleChannelMapping;
    CloneChannelCore(taken);
    for (size_t i = 0; i < maps_.size(); ++i)
        if (maps_[i]) {
            taken->maps_[i] = new MapChannel;
            // SplitMarked answers the marked lists and leaves the others in this map, so each map
            // must be split exactly once.
            taken->maps_[i]->storage = maps_[i]->storage.SplitMarked(toSplit);
        }
    ChannelStorage<bool> counter;
    counter.SetCount(count_);
    // Splitting the counter yields both new counts: the part it answers is the taken channel's,
    // and what stays in it is this one's. The order matters, since counter.Count() is the
    // remainder only after the split.
    taken->count_ = counter.SplitMarked(toSplit).Count();
    count_ = counter.Count();
    return taken;
}

bool ParticleChannelMapping::Spawn(const Tab<int>& spawnTable) {
    ChannelStorage<bool> counter;
    counter.SetCount(count_);
    // With 3 particles and the table {2, 0}, particle 0 becomes two, particle 1 goes, and particle
    // 2 goes too because it lies beyond the table, so the count becomes 2.
    counter.Spawn(spawnTable.begin(), spawnTable.Count());
    ForEachMap([&](ChannelStorage<UVList>& s) { s.Spawn(spawnTable.begin(), spawnTable.Count()); });
    count_ = counter.Count();
    return true;
}

bool ParticleChannelMapping::AppendNum(int num) {
    // Nothing to add counts as success; a negative number does not shrink the channel.
    if (num < 1) return true;
    ForEachMap([num](ChannelStorage<UVList>& s) { s.AppendNum(num); });
    count_ += num;
    return true;
}

bool ParticleChannelMapping::Append(IObject* otherObject) {
    auto* other = dynamic_cast<ParticleChannelMapping*>(otherObject);
    if (!other) return false;
    // An empty channel adds nothing, not even support for the map channels it has.
    if (other->count_ < 1) return true;
    // The result supports a map channel if either side does. The side without it contributes empty
    // lists, so each map ends with count_ + other->count_ entries.
    for (int c = kMinMapChannel; c <= kMaxMapChannel; ++c) {
        MapChannel* theirs = other->Slot(c);
        MapChannel*& mine = Slot(c);
        if (!theirs && !mine) continue;
        if (!mine) {
            mine = new MapChannel;
            // Uses count_ from before the append, giving this channel's existing particles empty
            // lists ahead of the other's; count_ may therefore be raised only after the loop.
            mine->storage.SetCount(count_);
        }
        if (theirs)
            mine->storage.Append(theirs->storage);
        else
            mine->storage.AppendNum(other->count_);
    }
    count_ += other->count_;
    return true;
}

// The range test comes first so that Slot is not asked for a channel number outside the range.
bool ParticleChannelMapping::GetMapSupport(int mapChannel) const { return InRange(mapChannel) && Slot(mapChannel); }

IParticleChannelMapR* ParticleChannelMapping::GetMapReadChannel(int mapChannel) {
    return InRange(mapChannel) ? Slot(mapChannel) : nullptr;
}

// Repeating the present state changes nothing. Turning support off discards the map's coordinates,
// and pointers got earlier from GetMapReadChannel or GetMapChannel are then dangling.
void ParticleChannelMapping::SetMapSupport(int mapChannel, bool support) {
    if (!InRange(mapChannel)) return;
    MapChannel*& slot = Slot(mapChannel);
    if (support && !slot) {
        slot = new MapChannel;
        // The new map starts with one empty list per existing particle, to agree with count_.
        slot->storage.SetCount(count_);
    } else if (!support && slot) {
        delete slot;
        slot = nullptr;
    }
}

IParticleChannelMapW* ParticleChannelMapping::GetMapChannel(int mapChannel) {
    return InRange(mapChannel) ? Slot(mapChannel) : nullptr;
}

namespace {
// Writes an int32 vertex count and then the raw points; an empty list is just the 4 bytes of its
// count.
bool WriteList(ISave* isave, const UVList& list) {
    int32_t n = list.Count();
    if (!WriteRaw(isave, n)) return false;
    ULONG written = 0;
    ULONG bytes = static_cast<ULONG>(n) * sizeof(Point3);
    return n == 0 || (isave->Write(list.begin(), bytes, &written) == IO_OK && written == bytes);
}
// Reads one list; `remaining` bounds the bytes it may claim.
bool ReadList(ILoad* iload, UVList& list, size_t& remaining) {
    int32_t n = 0;
    if (remaining < 4 || !ReadRaw(iload, n) || n < 0) return false;
    remaining -= 4;
    size_t bytes = static_cast<size_t>(n) * sizeof(Point3);
    // Checked before the list is sized, so a damaged count fails here instead of allocating memory
    // for points the chunk cannot hold.
    if (bytes > remaining) return false;
    list.SetCount(n);
    ULONG read = 0;
    if (n > 0 && (iload->Read(list.begin(), static_cast<ULONG>(bytes), &read) != IO_OK || read != bytes)) return false;
    remaining -= bytes;
    return true;
}
}  // namespace

IOResult ParticleChannelMapping::Save(ISave* isave) const {
    IOResult result = SaveChannelCore(isave);
    if (result != IO_OK) return result;
    // Must precede the map chunks: Load refuses a map chunk met before the count, as it needs the
    // count to know how many lists follow.
    isave->BeginChunk(kMappingCountChunk);
    bool ok = WriteRaw(isave, static_cast<int32_t>(count_));
    isave->EndChunk();
    for (int c = kMinMapChannel; ok && c <= kMaxMapChannel; ++c) {
        const MapChannel* map = Slot(c);
        if (!map) continue;
        isave->BeginChunk(kMappingMapChunk);
        uint8_t global = map->storage.IsGlobal() ? 1 : 0;
        ok = WriteRaw(isave, static_cast<int32_t>(c)) && WriteRaw(isave, global);
        if (global)
            ok = ok && WriteList(isave, map->storage.GetGlobal());
        else
            for (const UVList& list : map->storage.Span()) ok = ok && WriteList(isave, list);
        // Reached after a failed write too, so that each chunk begun is also ended.
        isave->EndChunk();
    }
    return ok ? IO_OK : IO_ERROR;
}

IOResult ParticleChannelMapping::Load(ILoad* iload) {
    // Everything is read into this temporary; on any early return its destructor frees the maps
    // read so far.
    ParticleChannelMapping loaded;
    bool haveCount = false;
    IOResult result;
    while ((result = iload->OpenChunk()) == IO_OK) {
        USHORT id = iload->CurChunkID();
        IOResult chunkResult = IO_OK;
        // The branch is empty because the base has already read its chunk and left the outcome in
        // chunkResult. A chunk with an id known to no branch is passed over without error.
        if (loaded.LoadChannelCoreChunk(iload, id, chunkResult)) {
        } else if (id == kMappingCountChunk) {
            int32_t count = 0;
            // Asked of this channel and not of the temporary, since the container gave the
            // expected count to this one.
            chunkResult = ReadRaw(iload, count) && IsCountToLoad(count) ? IO_OK : IO_ERROR;
            loaded.count_ = count;
            haveCount = chunkResult == IO_OK;
        } else if (id == kMappingMapChunk) {
            size_t remaining = iload->CurChunkLength();
            int32_t c = 0;
            uint8_t global = 0;
            // The 5 bytes are the int32 channel number and the global byte. A second chunk for the
            // same map channel is refused, which also keeps the first map from being overwritten
            // and leaked.
            if (!haveCount || remaining < 5 || !ReadRaw(iload, c) || !ReadRaw(iload, global) || !InRange(c) ||
                loaded.Slot(c)) {
                chunkResult = IO_ERROR;
            } else {
                remaining -= 5;
                auto* map = new MapChannel;
                // Stored before its lists are read, so the temporary owns the map if reading
                // fails.
                loaded.Slot(c) = map;
                if (global) {
                    UVList list;
                    if (!ReadList(iload, list, remaining)) chunkResult = IO_ERROR;
                    // A global map stores no count of its own, so it gets the channel's.
                    map->storage.SetGlobalCount(list, loaded.count_);
                } else if (static_cast<size_t>(loaded.count_) * 4 > remaining) {
                    chunkResult = IO_ERROR;
                } else {
                    map->storage.SetCount(loaded.count_);
                    for (UVList& list : map->storage.WritableSpan())
                        if (!ReadList(iload, list, remaining)) {
                            chunkResult = IO_ERROR;
                            break;
                        }
                }
            }
        }
        iload->CloseChunk();
        if (chunkResult != IO_OK) return chunkResult;
    }
    // Only the regular end of the stream counts as success; any other answer leaves this channel
    // untouched.
    if (result != IO_END) return result;
    loaded.CloneChannelCore(this);
    count_ = loaded.count_;
    // After the swap the temporary holds this channel's former maps and deletes them on return.
    std::swap(maps_, loaded.maps_);
    return IO_OK;
}

// ---- shape ----

BaseInterface* ParticleChannelMesh::GetInterfaceAt(int index) const {
    auto* self = const_cast<ParticleChannelMesh*>(this);
    switch (index) {
        case 0:
            return static_cast<IParticleChannel*>(self);
        case 1:
            return static_cast<IParticleChannelAmountR*>(self);
        case 2:
            return static_cast<IParticleChannelAmountW*>(self);
        case 3:
            return static_cast<IParticleChannelMeshR*>(self);
        case 4:
            return static_cast<IParticleChannelMeshW*>(self);
        default:
            return nullptr;
    }
}

BaseInterface* ParticleChannelMesh::GetInterface(Interface_ID id) {
    if (id == readID_) return static_cast<IParticleChannelMeshR*>(this);
    if (id == writeID_) return static_cast<IParticleChannelMeshW*>(this);
    if (id == PARTICLECHANNEL_INTERFACE) return static_cast<IParticleChannel*>(this);
    if (id == PARTICLECHANNELAMOUNTR_INTERFACE) return static_cast<IParticleChannelAmountR*>(this);
    if (id == PARTICLECHANNELAMOUNTW_INTERFACE) return static_cast<IParticleChannelAmountW*>(this);
    return IObject::GetInterface(id);
}

IObject* ParticleChannelMesh::Clone() const {
    auto* copy = new ParticleChannelMesh;
    CloneChannelCore(copy);
    copy->storage_ = storage_;
    return copy;
}

int ParticleChannelMesh::MemoryUsed() const { return static_cast<int>(storage_.MemoryUsed()); }
int ParticleChannelMesh::ContentBytes() const { return static_cast<int>(storage_.ContentBytes()); }
void ParticleChannelMesh::ShrinkToContent() { storage_.ShrinkToContent(); }

IObject* ParticleChannelMesh::Split(const BitArray& toSplit) {
    auto* taken = new ParticleChannelMesh;
    CloneChannelCore(taken);
    // The storage's own count covers both sides of the split, so no separate counter is needed
    // here as in the mapping channel.
    taken->storage_ = storage_.SplitMarked(toSplit);
    return taken;
}

bool ParticleChannelMesh::Append(IObject* other) {
    auto* same = dynamic_cast<ParticleChannelMesh*>(other);
    // The cast gives null for another class, and the test then answers false before the storage is
    // touched.
    return same && storage_.Append(same->storage_);
}

void ParticleChannelMesh::SetValue(int index, const Mesh* mesh) { storage_.Set(index, Copy(mesh)); }

void ParticleChannelMesh::SetValue(const Mesh* mesh) { storage_.SetGlobal(Copy(mesh)); }

void ParticleChannelMesh::SetValue(const BitArray& selected, const Mesh* mesh) {
    // Made once outside the loop, so all selected particles share one mesh, which Save then writes
    // a single time.
    std::shared_ptr<const Mesh> shared = Copy(mesh);
    // Bits beyond the last particle are ignored, and particles beyond the end of the bit array
    // keep their mesh.
    int limit = std::min(selected.GetSize(), storage_.Count());
    for (int i = 0; i < limit; ++i)
        if (selected[i]) storage_.Set(i, shared);
}

IOResult ParticleChannelMesh::Save(ISave* isave) const {
    IOResult result = SaveChannelCore(isave);
    if (result != IO_OK) return result;
    // Distinct meshes are written once each; particles refer to them by index.
    std::vector<const Mesh*> meshes;
    std::vector<int32_t> refs;
    // Numbers the meshes in order of first use, comparing addresses and not contents. Particles
    // holding A, none, B, A give the references 0, -1, 1, 0 and two meshes. The search is linear,
    // so its cost grows with particles times distinct meshes.
    auto indexOf = [&meshes](const Mesh* mesh) -> int32_t {
        if (!mesh) return -1;
        for (size_t i = 0; i < meshes.size(); ++i)
            if (meshes[i] == mesh) return static_cast<int32_t>(i);
        meshes.push_back(mesh);
        return static_cast<int32_t>(meshes.size() - 1);
    };
    uint8_t global = storage_.IsGlobal() ? 1 : 0;
    if (global)
        refs.push_back(indexOf(storage_.GetGlobal().get()));
    else
        for (const auto& mesh : storage_.Span()) refs.push_back(indexOf(mesh.get()));
    // Opened only after all references are collected, because the number of distinct meshes is
    // written ahead of them.
    isave->BeginChunk(kMeshCountChunk);
    ULONG written = 0;
    bool ok = WriteRaw(isave, static_cast<int32_t>(storage_.Count())) && WriteRaw(isave, global) &&
              WriteRaw(isave, static_cast<int32_t>(meshes.size())) &&
              isave->Write(refs.data(), static_cast<ULONG>(refs.size() * sizeof(int32_t)), &written) == IO_OK;
    isave->EndChunk();
    // Written in index order: Load numbers the meshes by the order in which it meets their chunks.
    for (const Mesh* mesh : meshes) {
        if (!ok) break;
        isave->BeginChunk(kMeshMeshChunk);
        ok = SaveMesh(isave, *mesh) == IO_OK;
        isave->EndChunk();
    }
    return ok ? IO_OK : IO_ERROR;
}

IOResult ParticleChannelMesh::Load(ILoad* iload) {
    ParticleChannelMesh loaded;
    int32_t count = 0, numMeshes = 0;
    uint8_t global = 0;
    std::vector<int32_t> refs;
    std::vector<std::shared_ptr<const Mesh>> meshes;
    bool haveCount = false;
    IOResult result;
    while ((result = iload->OpenChunk()) == IO_OK) {
        USHORT id = iload->CurChunkID();
        IOResult chunkResult = IO_OK;
        if (loaded.LoadChannelCoreChunk(iload, id, chunkResult)) {
        } else if (id == kMeshCountChunk) {
            size_t length = iload->CurChunkLength();
            if (!ReadRaw(iload, count) || !ReadRaw(iload, global) || !ReadRaw(iload, numMeshes) ||
                !IsCountToLoad(count) || numMeshes < 0) {
                chunkResult = IO_ERROR;
            } else {
                size_t entries = global ? 1 : static_cast<size_t>(count);
                // The 9 bytes are the count, the global byte and the number of meshes; 3 particles
                // with their own meshes make 9 + 3 * 4 = 21. The exact match is required before
                // refs is sized by the count.
                if (length != 9 + entries * 4) {
                    chunkResult = IO_ERROR;
                } else {
                    refs.resize(entries);
                    ULONG read = 0;
                    if (entries && (iload->Read(refs.data(), static_cast<ULONG>(entries * 4), &read) != IO_OK ||
                                    read != entries * 4))
                        chunkResult = IO_ERROR;
                    haveCount = chunkResult == IO_OK;
                }
            }
        } else if (id == kMeshMeshChunk) {
            auto mesh = std::make_shared<Mesh>();
            chunkResult = LoadMesh(iload, *mesh);
            meshes.push_back(mesh);
        }
        iload->CloseChunk();
        if (chunkResult != IO_OK) return chunkResult;
    }
    // The references can be checked only now, as the meshes come in later chunks; a missing count
    // chunk or a wrong number of meshes fails the load.
    if (result != IO_END || !haveCount || static_cast<int32_t>(meshes.size()) != numMeshes) return IO_ERROR;
    for (int32_t ref : refs)
        if (ref < -1 || ref >= numMeshes) return IO_ERROR;
    auto meshOf = [&](int32_t ref) { return ref < 0 ? nullptr : meshes[static_cast<size_t>(ref)]; };
    if (global) {
        loaded.storage_.SetGlobalCount(meshOf(refs[0]), count);
    } else {
        loaded.storage_.SetCount(count);
        // Particles with equal references get the same shared mesh, so the sharing found when
        // saving is restored.
        for (int i = 0; i < count; ++i) loaded.storage_.Set(i, meshOf(refs[static_cast<size_t>(i)]));
    }
    loaded.CloneChannelCore(this);
    storage_ = std::move(loaded.storage_);
    return IO_OK;
}
