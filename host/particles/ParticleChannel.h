// The interfaces of a particle channel: the channel base with the state every
// channel keeps (read and write ids, transferable and private flags, private
// owner, creator action), the amount interfaces that follow particle births,
// deaths, splits and splices, and the typed read and write interfaces by
// value type.
//
// A channel answers its typed interfaces under its current read and write ids,
// which its creator may replace (a Point3 channel wrapped as the position
// channel answers (0x74f93b06, 0x1eb34500)). Every typed read interface offers
// per-index access and a span of all values; every write interface offers
// per-index and whole-channel writes and a writable span. Graph code loops
// over spans; per-index calls are for scattered access.
#pragma once

#include "host/base/BitArray.h"
#include "host/base/Tab.h"
#include "host/object/FPInterface.h"
#include "host/object/IOResult.h"
#include "host/particles/IObject.h"
#include "host/particles/ParticleIds.h"
#include "host/particles/PreciseTimeValue.h"

#include <cstdint>
#include <memory>
#include <span>

class ISave;
class ILoad;
class INode;
class Object;

// ---- channel base ----

// Counts the changes of any channel's ids or privacy, which decide what a
// container answers for an interface id: a container keeps its answers only
// while the count stays the same (see ParticleContainer::GetInterface).
void NoteChannelIdentityChange();
std::uint64_t ChannelIdentityRevision();

// The channel base and the amount interfaces are script interfaces too
// ("channel", "amountRead", "amountWrite"): their dispatch is the host's and
// calls the operations below. A class publishes its own descriptors by
// overriding GetDescByID; the host's channel classes answer the host's.
class IParticleChannel : public FPMixinInterface {
public:
    IParticleChannel(Interface_ID readID, Interface_ID writeID) : readID_(readID), writeID_(writeID) {}

    Interface_ID GetID() override { return PARTICLECHANNEL_INTERFACE; }
    FPInterfaceDesc* GetDesc() override { return GetDescByID(GetID()); }
    // The host's descriptors of the three channel script interfaces by id;
    // the empty descriptor for any other id.
    FPInterfaceDesc* GetDescByID(Interface_ID id) override;
    FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) override;

    virtual Class_ID GetClassID() const = 0;
    // A new channel of the same class with the same base state and values.
    virtual IObject* Clone() const = 0;
    virtual IOResult Save(ISave* isave) const = 0;
    virtual IOResult Load(ILoad* iload) = 0;
    // Bytes held by the channel.
    virtual int MemoryUsed() const = 0;
    // Bytes of the channel's content: its values (count x element size) and
    // fixed parts, not spare capacity or buffers shared with a copy, so the
    // same values measure the same whatever the channel went through.
    virtual int ContentBytes() const { return MemoryUsed(); }
    // Lets go of what the channel holds beyond its content (spare capacity,
    // expansions), so that MemoryUsed equals ContentBytes; the values stay.
    // A class that holds nothing beyond its content leaves it.
    virtual void ShrinkToContent() {}

    // Same class as the other object's channel.
    bool IsSimilarChannel(IObject* other) const;

    bool IsTransferable() const { return transferable_; }
    void SetTransferable(bool status) { transferable_ = status; }
    bool IsPrivateChannel() const { return private_; }
    Object* GetPrivateOwner() const { return privateOwner_; }
    // A channel with an owner is private to it; a null owner makes it public.
    void SetPrivateOwner(Object* owner) {
        if (private_ != (owner != nullptr)) NoteChannelIdentityChange();
        privateOwner_ = owner;
        private_ = owner != nullptr;
    }
    INode* GetCreatorAction() const { return creatorAction_; }
    void SetCreatorAction(INode* creator) { creatorAction_ = creator; }
    ULONG GetCreatorHandle() const { return creatorHandle_; }
    void SetCreatorHandle(ULONG handle) { creatorHandle_ = handle; }

    Interface_ID GetReadID() const { return readID_; }
    Interface_ID GetWriteID() const { return writeID_; }
    void SetReadID(Interface_ID id) {
        NoteChannelIdentityChange();
        readID_ = id;
    }
    void SetWriteID(Interface_ID id) {
        NoteChannelIdentityChange();
        writeID_ = id;
    }

    // Copies the base state (ids, flags, owner, creator) into another channel.
    void CloneChannelCore(IParticleChannel* target) const;

    // The number of particles the channel's next Load must find: the stored
    // count of the container it is loaded into, which the container gives
    // first (-1, the default: a channel loaded on its own, held to the
    // largest particle limit). Every count a channel reads is held to it
    // before it sizes anything, so that a damaged count costs nothing.
    void SetCountToLoad(int count) { countToLoad_ = count; }
    int GetCountToLoad() const { return countToLoad_; }
    // Whether a stored count is one the channel may load: the count to
    // load, or, without one, 0 to the largest particle limit.
    bool IsCountToLoad(std::int64_t count) const;

protected:
    // The base state's own chunks, written and read by every channel class.
    IOResult SaveChannelCore(ISave* isave) const;
    // Answers true when the open chunk was one of the base state's.
    bool LoadChannelCoreChunk(ILoad* iload, USHORT chunkID, IOResult& result);

    Interface_ID readID_;
    Interface_ID writeID_;
    bool transferable_ = true;
    bool private_ = false;
    Object* privateOwner_ = nullptr;
    INode* creatorAction_ = nullptr;
    ULONG creatorHandle_ = 0;
    int countToLoad_ = -1;
};

// ---- amounts ----

class IParticleChannelAmountR : public FPMixinInterface {
public:
    Interface_ID GetID() override { return PARTICLECHANNELAMOUNTR_INTERFACE; }
    FPInterfaceDesc* GetDesc() override { return GetDescByID(GetID()); }
    FPInterfaceDesc* GetDescByID(Interface_ID id) override;
    FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) override;
    virtual int Count() const = 0;
};

class IParticleChannelAmountW : public FPMixinInterface {
public:
    Interface_ID GetID() override { return PARTICLECHANNELAMOUNTW_INTERFACE; }
    FPInterfaceDesc* GetDesc() override { return GetDescByID(GetID()); }
    FPInterfaceDesc* GetDescByID(Interface_ID id) override;
    FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) override;
    virtual void ZeroCount() = 0;
    // May refuse (false); callers then fail their step.
    virtual bool SetCount(int n) = 0;
    // Removes the set bits among the first min(size, count); answers the count.
    virtual int Delete(const BitArray& toRemove) = 0;
    // Removes num particles from first on; a negative first shortens the
    // range, a range past the end stops at the end. Answers the count.
    virtual int Delete(int first, int num) = 0;
    // A new object of the same kind holding the marked particles; this one
    // keeps the others. Null when it cannot be made.
    virtual IObject* Split(const BitArray& toSplit) = 0;
    // Particle i becomes table[i] particles (0 or less removes it); particles
    // at or beyond the table's end are removed.
    virtual bool Spawn(const Tab<int>& spawnTable) = 0;
    virtual bool AppendNum(int num) = 0;
    // Appends the particles of another object of the same class; false for
    // another class.
    virtual bool Append(IObject* other) = 0;
    virtual int ResetAddedAmount() { return 0; }
    virtual int GetAddedAmount() { return 0; }
};

// ---- typed values ----

template <class T>
class ChannelStorage;

// The channel answers its typed parts under ids that can change, so the typed
// interfaces ask the channel for their current id.
template <class T>
class IParticleChannelValueR : public BaseInterface {
public:
    using value_type = T;
    Interface_ID GetID() override { return CurrentReadID(); }
    virtual bool IsGlobal() const = 0;
    // The value of particle index; a global channel answers its value for any index.
    virtual const T& GetValue(int index) const = 0;
    // The channel's one value (particle 0's when it is not global).
    virtual const T& GetValue() const = 0;
    // All values in particle order (a global channel answers its value
    // repeated); valid until the channel changes.
    virtual std::span<const T> GetValues() const = 0;
    // The storage that holds the values, for a writer that takes them over
    // by sharing (ShareValues); null for a channel that keeps them otherwise.
    virtual const ChannelStorage<T>* ValueStorage() const { return nullptr; }

protected:
    virtual Interface_ID CurrentReadID() const = 0;
};

template <class T>
class IParticleChannelValueW : public BaseInterface {
public:
    using value_type = T;
    Interface_ID GetID() override { return CurrentWriteID(); }
    // Writing one particle of a global channel leaves every other particle at
    // the former global value.
    virtual void SetValue(int index, const T& value) = 0;
    // One value for every particle: the channel becomes global.
    virtual void SetValue(const T& value) = 0;
    // All values, writable in place (a global channel is expanded first);
    // valid until the channel's amount changes.
    virtual std::span<T> GetWritableValues() = 0;
    // All values, for a writer that computes each anew from the values as
    // they are (v = f(v)): it reads `in` and writes `out`. Where the values
    // are shared with a copy (a cached frame keeps them), `out` is new memory
    // that is not first filled with a copy of them; otherwise `in` and `out`
    // are one array, so a loop of out[i] = f(in[i]) suits both. `in` stays
    // readable while the answer lives.
    struct Rewrite {
        std::span<const T> in;
        std::span<T> out;
        std::shared_ptr<const void> keep;
    };
    virtual Rewrite GetValuesToRewrite() {
        std::span<T> values = GetWritableValues();
        return {values, values, nullptr};
    }
    // For a writer about to set every value (a copy, a computed result): the
    // channel holds n values, one per particle, left unwritten, and answers
    // them writable. Every one must be written before the channel is read.
    // A channel that cannot size itself so answers an empty span and is left
    // as it was.
    virtual std::span<T> ResizeForOverwrite(int n) {
        (void)n;
        return {};
    }
    // The channel takes the count and values of source as its own in O(1):
    // both share them until either side writes, and the writer then works
    // on values of its own, so neither ever sees the other's later writes.
    // False, leaving the channel as it was, when the source keeps no
    // ValueStorage.
    virtual bool ShareValues(const IParticleChannelValueR<T>& source) {
        (void)source;
        return false;
    }

protected:
    virtual Interface_ID CurrentWriteID() const = 0;
};
