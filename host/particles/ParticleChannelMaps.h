// The mapping channel and the shape channel of the particle engine.
//
// Mapping: one container-level channel (class 0x74f93b0e, the standard
// mapping ids 0x74f93b10 when wrapped) holds, per map channel -2..100 that is
// supported, a list of UVW vertices per particle (or one list shared by all).
// The map channel's reader answers whether it is shared, the number of
// distinct lists, the shared list and particle i's list; its writer sets one
// vertex or a list per particle or for all, and sets one component of every
// stored vertex. Map faces are not kept: the only face data the modules write
// is "none".
//
// Shape: a mesh per particle, or one mesh shared by all (class 0x74f93b0d;
// the standard shape ids 0x74f93b0c when wrapped). Meshes are held by shared
// ownership, so spawned copies share their parent's mesh without copying it.
#pragma once

#include "host/particles/ParticleChannels.h"
#include "host/scene/Mesh.h"

#include <array>
#include <memory>

constexpr int kMinMapChannel = -2;
constexpr int kMaxMapChannel = 100;

// One map channel's UVW lists.
class IParticleChannelMapR : public BaseInterface {
public:
    Interface_ID GetID() override { return Interface_ID(kMapChannelWord, kParticleReadWord); }
    // One list for every particle.
    virtual bool IsShared() const = 0;
    // Distinct lists: 1 when shared, else the particle count.
    virtual int GetValueCount() const = 0;
    // The shared list (particle 0's when not shared); null when there is none.
    virtual const Tab<Point3>* GetUVVert() const = 0;
    // Particle i's list (the shared one when shared); null outside the channel.
    virtual const Tab<Point3>* GetUVVert(int index) const = 0;
};

class IParticleChannelMapW : public BaseInterface {
public:
    Interface_ID GetID() override { return Interface_ID(kMapChannelWord, kParticleWriteWord); }
    virtual void SetUVVert(int index, const Point3& vertex) = 0;
    // One single-vertex list shared by every particle.
    virtual void SetUVVert(const Point3& vertex) = 0;
    virtual void SetUVVerts(int index, int count, const Point3* vertices) = 0;
    // Component (0 u, 1 v, 2 w) of every stored vertex becomes value.
    virtual void SetComponent(int component, float value) = 0;
    // Map faces; null (none) is the only value the engine keeps.
    virtual void SetFaces(const Tab<TVFace>* faces) = 0;
};

// The container-level mapping channel.
class IParticleChannelMappingR : public BaseInterface {
public:
    virtual bool GetMapSupport(int mapChannel) const = 0;
    virtual IParticleChannelMapR* GetMapReadChannel(int mapChannel) = 0;
};

class IParticleChannelMappingW : public BaseInterface {
public:
    // Switching support off drops the map channel's data.
    virtual void SetMapSupport(int mapChannel, bool support) = 0;
    virtual IParticleChannelMapW* GetMapChannel(int mapChannel) = 0;
};

class ParticleChannelMapping : public IObject,
                               public IParticleChannel,
                               public IParticleChannelAmountR,
                               public IParticleChannelAmountW,
                               public IParticleChannelMappingR,
                               public IParticleChannelMappingW {
public:
    static constexpr Class_ID kClassID{kMapChannelClassWord, kParticleClassWord};

    ParticleChannelMapping();
    ~ParticleChannelMapping() override;
    ParticleChannelMapping(const ParticleChannelMapping&) = delete;
    ParticleChannelMapping& operator=(const ParticleChannelMapping&) = delete;

    const char* GetIObjectName() override { return "ParticleChannelMap"; }
    int NumInterfaces() const override { return 5; }
    BaseInterface* GetInterfaceAt(int index) const override;
    BaseInterface* GetInterface(Interface_ID id) override;

    Class_ID GetClassID() const override { return kClassID; }
    IObject* Clone() const override;
    IOResult Save(ISave* isave) const override;
    IOResult Load(ILoad* iload) override;
    int MemoryUsed() const override;
    int ContentBytes() const override;
    void ShrinkToContent() override;

    int Count() const override { return count_; }
    void ZeroCount() override;
    bool SetCount(int n) override;
    int Delete(const BitArray& toRemove) override;
    int Delete(int first, int num) override;
    IObject* Split(const BitArray& toSplit) override;
    bool Spawn(const Tab<int>& spawnTable) override;
    bool AppendNum(int num) override;
    bool Append(IObject* other) override;

    bool GetMapSupport(int mapChannel) const override;
    IParticleChannelMapR* GetMapReadChannel(int mapChannel) override;
    void SetMapSupport(int mapChannel, bool support) override;
    IParticleChannelMapW* GetMapChannel(int mapChannel) override;

    class MapChannel;

private:
    static bool InRange(int c) { return c >= kMinMapChannel && c <= kMaxMapChannel; }
    MapChannel*& Slot(int c) { return maps_[static_cast<size_t>(c - kMinMapChannel)]; }
    MapChannel* const& Slot(int c) const { return maps_[static_cast<size_t>(c - kMinMapChannel)]; }
    template <class Fn>
    void ForEachMap(Fn fn);

    int count_ = 0;
    std::array<MapChannel*, kMaxMapChannel - kMinMapChannel + 1> maps_{};
};

// ---- shape ----

class IParticleChannelMeshR : public BaseInterface {
public:
    Interface_ID GetID() override { return CurrentReadID(); }
    virtual bool IsShared() const = 0;
    virtual int GetValueCount() const = 0;
    // The shared mesh (particle 0's when not shared); may be null.
    virtual const Mesh* GetValue() const = 0;
    // Particle i's mesh; may be null.
    virtual const Mesh* GetValue(int index) const = 0;

protected:
    virtual Interface_ID CurrentReadID() const = 0;
};

class IParticleChannelMeshW : public BaseInterface {
public:
    Interface_ID GetID() override { return CurrentWriteID(); }
    // A copy of the mesh (null clears) for particle i, or for all.
    virtual void SetValue(int index, const Mesh* mesh) = 0;
    virtual void SetValue(const Mesh* mesh) = 0;
    // Shares one mesh among the particles whose bit is set.
    virtual void SetValue(const BitArray& selected, const Mesh* mesh) = 0;

protected:
    virtual Interface_ID CurrentWriteID() const = 0;
};

class ParticleChannelMesh : public IObject,
                            public IParticleChannel,
                            public IParticleChannelAmountR,
                            public IParticleChannelAmountW,
                            public IParticleChannelMeshR,
                            public IParticleChannelMeshW {
public:
    static constexpr Class_ID kClassID{kMeshChannelClassWord, kParticleClassWord};

    ParticleChannelMesh()
        : IParticleChannel(Interface_ID(kMeshChannelWord, kParticleReadWord),
                           Interface_ID(kMeshChannelWord, kParticleWriteWord)) {}

    const char* GetIObjectName() override { return "ParticleChannelMesh"; }
    int NumInterfaces() const override { return 5; }
    BaseInterface* GetInterfaceAt(int index) const override;
    BaseInterface* GetInterface(Interface_ID id) override;

    Class_ID GetClassID() const override { return kClassID; }
    IObject* Clone() const override;
    IOResult Save(ISave* isave) const override;
    IOResult Load(ILoad* iload) override;
    int MemoryUsed() const override;
    int ContentBytes() const override;
    void ShrinkToContent() override;

    int Count() const override { return storage_.Count(); }
    void ZeroCount() override { storage_.ZeroCount(); }
    bool SetCount(int n) override { return storage_.SetCount(n); }
    int Delete(const BitArray& toRemove) override { return storage_.DeleteMarked(toRemove); }
    int Delete(int first, int num) override { return storage_.DeleteRange(first, num); }
    IObject* Split(const BitArray& toSplit) override;
    bool Spawn(const Tab<int>& spawnTable) override { return storage_.Spawn(spawnTable.begin(), spawnTable.Count()); }
    bool AppendNum(int num) override { return storage_.AppendNum(num); }
    bool Append(IObject* other) override;

    bool IsShared() const override { return storage_.IsGlobal(); }
    int GetValueCount() const override { return storage_.IsGlobal() ? 1 : storage_.Count(); }
    const Mesh* GetValue() const override { return storage_.GetGlobal().get(); }
    const Mesh* GetValue(int index) const override { return storage_.Get(index).get(); }
    void SetValue(int index, const Mesh* mesh) override;
    void SetValue(const Mesh* mesh) override;
    void SetValue(const BitArray& selected, const Mesh* mesh) override;

protected:
    Interface_ID CurrentReadID() const override { return readID_; }
    Interface_ID CurrentWriteID() const override { return writeID_; }

private:
    static std::shared_ptr<const Mesh> Copy(const Mesh* mesh) {
        return mesh ? std::make_shared<const Mesh>(*mesh) : nullptr;
    }
    ChannelStorage<std::shared_ptr<const Mesh>> storage_;
};

ClassDesc* GetMappingChannelDesc();
ClassDesc* GetMeshChannelDesc();
