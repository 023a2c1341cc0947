// The standard channel classes of the particle engine and their typed
// interfaces: Bool, Int, Float, Point3, Quat, Matrix3, angle-axis, precise
// time, the particle ID (index and birth index) and the new-in-event flags.
//
// All of them are one template, ParticleChannelValue, over ChannelStorage:
// the values live in one contiguous array (or one global value), the amount
// operations are the storage's, and the typed interfaces expose spans. Each
// class is registered in the class directory under its class id with
// ParticleChannelDesc, so that containers, caches and modules create channels
// by class id; a new value class needs only a traits struct and a descriptor.
#pragma once

#include "host/math/Box3.h"
#include "host/math/Matrix3.h"
#include "host/math/Point3.h"
#include "host/math/Quat.h"
#include "host/object/ClassDesc.h"
#include "host/object/ILoad.h"
#include "host/object/ISave.h"
#include "host/particles/ChannelStorage.h"
#include "host/particles/ParticleChannel.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

// ---- value defaults that are not plain value-initialisation ----

template <>
struct ChannelDefault<Quat> {
    static Quat Value() { return Quat(0.0f, 0.0f, 0.0f, 1.0f); }
};
template <>
struct ChannelDefault<Matrix3> {
    static Matrix3 Value() {
        Matrix3 m;
        m.IdentityMatrix();
        return m;
    }
};
template <>
struct ChannelDefault<AngAxis> {
    static AngAxis Value() { return AngAxis(Point3(0.0f, 0.0f, 1.0f), 0.0f); }
};

// The identity of one particle: its index among all particles the system has
// made, and its birth index (both saved with it, kept through splits).
struct ParticleID {
    int index = 0;
    int born = 0;
    bool operator==(const ParticleID&) const = default;
};

// ---- typed interfaces ----

class IParticleChannelFloatR : public IParticleChannelValueR<float> {};
class IParticleChannelFloatW : public IParticleChannelValueW<float> {};
class IParticleChannelIntR : public IParticleChannelValueR<int> {};
class IParticleChannelIntW : public IParticleChannelValueW<int> {};
class IParticleChannelBoolR : public IParticleChannelValueR<bool> {};
class IParticleChannelBoolW : public IParticleChannelValueW<bool> {};
class IParticleChannelQuatR : public IParticleChannelValueR<Quat> {};
class IParticleChannelQuatW : public IParticleChannelValueW<Quat> {};
class IParticleChannelMatrix3R : public IParticleChannelValueR<Matrix3> {};
class IParticleChannelMatrix3W : public IParticleChannelValueW<Matrix3> {};
class IParticleChannelAngAxisR : public IParticleChannelValueR<AngAxis> {};
class IParticleChannelAngAxisW : public IParticleChannelValueW<AngAxis> {};

class IParticleChannelPoint3R : public IParticleChannelValueR<Point3> {
public:
    // The box around all values (a global channel: its one point; empty
    // channel: an empty box).
    Box3 GetBBox() const;
    // The largest length of any value.
    float GetMaxLengthValue() const;
};
class IParticleChannelPoint3W : public IParticleChannelValueW<Point3> {};

class IParticleChannelPTVR : public IParticleChannelValueR<PreciseTimeValue> {
public:
    TimeValue GetTick(int index) const { return GetValue(index).Tick(); }
    float GetFraction(int index) const { return GetValue(index).Fraction(); }
    void GetTickFraction(int index, TimeValue& tick, float& fraction) const {
        const PreciseTimeValue& value = GetValue(index);
        tick = value.Tick();
        fraction = value.Fraction();
    }
};
class IParticleChannelPTVW : public IParticleChannelValueW<PreciseTimeValue> {
public:
    void SetTickFraction(int index, TimeValue tick, float fraction) {
        SetValue(index, PreciseTimeValue(tick, fraction));
    }
};

class IParticleChannelIDR : public IParticleChannelValueR<ParticleID> {
public:
    int GetParticleIndex(int index) const { return GetValue(index).index; }
    int GetParticleBorn(int index) const { return GetValue(index).born; }
    void GetID(int index, int& particleIndex, int& bornIndex) const {
        const ParticleID& id = GetValue(index);
        particleIndex = id.index;
        bornIndex = id.born;
    }
};
class IParticleChannelIDW : public IParticleChannelValueW<ParticleID> {
public:
    void SetID(int index, int particleIndex, int bornIndex) { SetValue(index, ParticleID{particleIndex, bornIndex}); }
};

// New-in-event flags: a particle is new in the step in which it entered its
// event (birth or arrival from a test).
class IParticleChannelNewR : public IParticleChannelValueR<bool> {
public:
    bool IsNew(int index) const { return GetValue(index); }
    bool IsAllNew() const;
    bool IsAllOld() const;
};
class IParticleChannelNewW : public IParticleChannelValueW<bool> {
public:
    void SetNew(int index) { SetValue(index, true); }
    void SetOld(int index) { SetValue(index, false); }
    void SetAllNew() { SetValue(true); }
    void SetAllOld() { SetValue(false); }
};

// ---- the channel class template ----

// Traits of one value channel class: value type, typed interfaces, class id,
// default interface word and internal name.
template <class T, class R, class W, ULONG ClassWord, ULONG InterfaceWord>
struct ParticleChannelTraits {
    using Value = T;
    using ReadInterface = R;
    using WriteInterface = W;
    static constexpr Class_ID kClassID{ClassWord, kParticleClassWord};
    static constexpr Interface_ID kDefaultReadID{InterfaceWord, kParticleReadWord};
    static constexpr Interface_ID kDefaultWriteID{InterfaceWord, kParticleWriteWord};
};

// Raw save and load of the values of a channel whose value type is plain
// bytes (chunk kChannelValuesChunk; layout in docs/formats.md). Defined in
// ParticleChannels.cpp.
constexpr USHORT kChannelCoreChunk = 0x0200;
constexpr USHORT kChannelValuesChunk = 0x0210;
IOResult SaveChannelValues(ISave* isave, int count, bool isGlobal, const void* global, const void* values,
                           size_t valueSize);
// Receives what LoadChannelValues read.
struct ChannelValuesReader {
    virtual ~ChannelValuesReader() = default;
    // Whether count values in their stored bytes are values of the type (a
    // damaged file can hold bytes no value has, such as a flag of 255).
    virtual bool Accepts(const void*, int) { return true; }
    virtual void SetGlobal(const void* value, int count) = 0;
    // Fresh storage for count values, which the file's bytes are read into
    // directly (no staging copy: a channel can hold hundreds of megabytes).
    // The channel keeps its own values until KeepValues.
    virtual void* PrepareValues(int count) = 0;
    // The prepared values, read and accepted, become the channel's.
    virtual void KeepValues() = 0;
};
// Reads the open values chunk; checks the version, the value size, the count
// (held to the channel's count to load, global or not) and every length
// against the chunk before it allocates, and the values with the reader's
// Accepts. IO_ERROR for a malformed chunk, and then the channel is left
// unchanged.
IOResult LoadChannelValues(ILoad* iload, size_t valueSize, ChannelValuesReader& reader,
                           const IParticleChannel& channel);

template <class Traits>
class ParticleChannelValue : public IObject,
                             public IParticleChannel,
                             public IParticleChannelAmountR,
                             public IParticleChannelAmountW,
                             public Traits::ReadInterface,
                             public Traits::WriteInterface {
public:
    using T = typename Traits::Value;
    using ReadPart = typename Traits::ReadInterface;
    using WritePart = typename Traits::WriteInterface;
    static constexpr Class_ID kClassID = Traits::kClassID;
    static_assert(std::is_trivially_copyable_v<T>, "saved as raw bytes");

    ParticleChannelValue() : IParticleChannel(Traits::kDefaultReadID, Traits::kDefaultWriteID) {}

    // ---- IObject ----
    const char* GetIObjectName() override { return "ParticleChannel"; }
    int NumInterfaces() const override { return 5; }
    BaseInterface* GetInterfaceAt(int index) const override {
        auto* self = const_cast<ParticleChannelValue*>(this);
        switch (index) {
            case 0:
                return static_cast<IParticleChannel*>(self);
            case 1:
                return static_cast<IParticleChannelAmountR*>(self);
            case 2:
                return static_cast<IParticleChannelAmountW*>(self);
            case 3:
                return static_cast<typename Traits::ReadInterface*>(self);
            case 4:
                return static_cast<typename Traits::WriteInterface*>(self);
            default:
                return nullptr;
        }
    }
    BaseInterface* GetInterface(Interface_ID id) override {
        if (id == readID_) return static_cast<typename Traits::ReadInterface*>(this);
        if (id == writeID_) return static_cast<typename Traits::WriteInterface*>(this);
        if (id == PARTICLECHANNEL_INTERFACE) return static_cast<IParticleChannel*>(this);
        if (id == PARTICLECHANNELAMOUNTR_INTERFACE) return static_cast<IParticleChannelAmountR*>(this);
        if (id == PARTICLECHANNELAMOUNTW_INTERFACE) return static_cast<IParticleChannelAmountW*>(this);
        return IObject::GetInterface(id);
    }

    // ---- IParticleChannel ----
    Class_ID GetClassID() const override { return Traits::kClassID; }
    IObject* Clone() const override {
        auto* copy = new ParticleChannelValue;
        CloneChannelCore(copy);
        copy->storage_ = storage_;
        return copy;
    }
    IOResult Save(ISave* isave) const override {
        IOResult result = SaveChannelCore(isave);
        if (result != IO_OK) return result;
        auto span = storage_.IsGlobal() ? std::span<const T>() : storage_.Span();
        return SaveChannelValues(isave, storage_.Count(), storage_.IsGlobal(), &storage_.GetGlobal(), span.data(),
                                 sizeof(T));
    }
    IOResult Load(ILoad* iload) override;
    int MemoryUsed() const override { return static_cast<int>(storage_.MemoryUsed()); }
    int ContentBytes() const override { return static_cast<int>(storage_.ContentBytes()); }
    void ShrinkToContent() override { storage_.ShrinkToContent(); }

    // ---- amounts ----
    int Count() const override { return storage_.Count(); }
    void ZeroCount() override { storage_.ZeroCount(); }
    bool SetCount(int n) override { return storage_.SetCount(n); }
    int Delete(const BitArray& toRemove) override { return storage_.DeleteMarked(toRemove); }
    int Delete(int first, int num) override { return storage_.DeleteRange(first, num); }
    IObject* Split(const BitArray& toSplit) override {
        auto* taken = new ParticleChannelValue;
        CloneChannelCore(taken);
        taken->storage_ = storage_.SplitMarked(toSplit);
        return taken;
    }
    bool Spawn(const Tab<int>& spawnTable) override { return storage_.Spawn(spawnTable.begin(), spawnTable.Count()); }
    bool AppendNum(int num) override { return storage_.AppendNum(num); }
    bool Append(IObject* other) override {
        auto* same = dynamic_cast<ParticleChannelValue*>(other);
        if (!same) return false;
        return storage_.Append(same->storage_);
    }

    // ---- typed read ----
    bool IsGlobal() const override { return storage_.IsGlobal(); }
    const T& GetValue(int index) const override { return storage_.Get(index); }
    const T& GetValue() const override { return storage_.GetGlobal(); }
    std::span<const T> GetValues() const override { return storage_.Span(); }
    const ChannelStorage<T>* ValueStorage() const override { return &storage_; }

    // ---- typed write ----
    void SetValue(int index, const T& value) override { storage_.Set(index, value); }
    void SetValue(const T& value) override { storage_.SetGlobal(value); }
    std::span<T> GetWritableValues() override { return storage_.WritableSpan(); }
    typename IParticleChannelValueW<T>::Rewrite GetValuesToRewrite() override {
        auto spans = storage_.RewritableSpans();
        return {spans.in, spans.out, std::move(spans.keep)};
    }
    std::span<T> ResizeForOverwrite(int n) override { return storage_.SetCountForOverwrite(n); }
    bool ShareValues(const IParticleChannelValueR<T>& source) override {
        const ChannelStorage<T>* shared = source.ValueStorage();
        if (!shared) return false;
        if (shared != &storage_) storage_ = *shared;
        return true;
    }

    ChannelStorage<T>& Storage() { return storage_; }
    const ChannelStorage<T>& Storage() const { return storage_; }

protected:
    Interface_ID CurrentReadID() const override { return readID_; }
    Interface_ID CurrentWriteID() const override { return writeID_; }

private:
    ChannelStorage<T> storage_;
};

// The descriptor base of every channel class: no module handle, super class
// 0x200, the particle channel sub-class, empty names, Execute answers 0.
// Create answers an IObject*.
class ParticleChannelDesc : public ClassDesc {
public:
    int IsPublic() override { return 0; }
    const TCHAR* ClassName() override { return ""; }
    const TCHAR* Category() override { return ""; }
    SClass_ID SuperClassID() override { return PARTICLE_CHANNEL_SUPERCLASS; }
    HINSTANCE HInstance() override { return nullptr; }
    Class_ID SubClassID() override { return kParticleChannelSubClassID; }
    INT_PTR Execute(int, ULONG_PTR, ULONG_PTR, ULONG_PTR) override { return 0; }
};

template <class Channel>
class ParticleChannelValueDesc : public ParticleChannelDesc {
public:
    explicit ParticleChannelValueDesc(const TCHAR* internalName) : internalName_(internalName) {}
    void* Create(BOOL) override { return static_cast<IObject*>(new Channel); }
    Class_ID ClassID() override { return Channel::kClassID; }
    const TCHAR* InternalName() override { return internalName_; }

private:
    const TCHAR* internalName_;
};

// ---- the standard classes ----

using ParticleChannelBool = ParticleChannelValue<
    ParticleChannelTraits<bool, IParticleChannelBoolR, IParticleChannelBoolW, kBoolChannelClassWord, kBoolChannelWord>>;
using ParticleChannelInt = ParticleChannelValue<
    ParticleChannelTraits<int, IParticleChannelIntR, IParticleChannelIntW, kIntChannelClassWord, kIntChannelWord>>;
using ParticleChannelFloat =
    ParticleChannelValue<ParticleChannelTraits<float, IParticleChannelFloatR, IParticleChannelFloatW,
                                               kFloatChannelClassWord, kFloatChannelWord>>;
using ParticleChannelPoint3 =
    ParticleChannelValue<ParticleChannelTraits<Point3, IParticleChannelPoint3R, IParticleChannelPoint3W,
                                               kPoint3ChannelClassWord, kPoint3ChannelWord>>;
using ParticleChannelQuat = ParticleChannelValue<
    ParticleChannelTraits<Quat, IParticleChannelQuatR, IParticleChannelQuatW, kQuatChannelClassWord, kQuatChannelWord>>;
using ParticleChannelMatrix3 =
    ParticleChannelValue<ParticleChannelTraits<Matrix3, IParticleChannelMatrix3R, IParticleChannelMatrix3W,
                                               kMatrix3ChannelClassWord, kMatrix3ChannelWord>>;
using ParticleChannelAngAxis =
    ParticleChannelValue<ParticleChannelTraits<AngAxis, IParticleChannelAngAxisR, IParticleChannelAngAxisW,
                                               kAngAxisChannelClassWord, kAngAxisChannelWord>>;
using ParticleChannelPTV =
    ParticleChannelValue<ParticleChannelTraits<PreciseTimeValue, IParticleChannelPTVR, IParticleChannelPTVW,
                                               kPTVChannelClassWord, kPTVChannelWord>>;
using ParticleChannelID =
    ParticleChannelValue<ParticleChannelTraits<ParticleID, IParticleChannelIDR, IParticleChannelIDW,
                                               kIDChannelClassWord, PARTICLECHANNEL_ID>>;
using ParticleChannelNew = ParticleChannelValue<
    ParticleChannelTraits<bool, IParticleChannelNewR, IParticleChannelNewW, kNewChannelClassWord, PARTICLECHANNEL_NEW>>;

// The descriptors of the standard classes, in registration order.
int NumStandardParticleChannelDescs();
ClassDesc* GetStandardParticleChannelDesc(int index);

// A channel object of a registered channel class, created through the class
// directory; null when the id names no channel class (a class of another kind
// under the same id is refused too).
IObject* CreateParticleChannel(Class_ID classID);

template <class Traits>
IOResult ParticleChannelValue<Traits>::Load(ILoad* iload) {
    struct Reader : ChannelValuesReader {
        ChannelStorage<T>* storage = nullptr;
        bool Accepts(const void* values, int count) override {
            const auto* bytes = static_cast<const unsigned char*>(values);
            // Judged a run at a time without a branch per value, so that the
            // check of a loaded channel runs at the speed of reading it.
            constexpr int kRun = 4096;
            for (int start = 0; start < count; start += kRun) {
                const int end = std::min(count, start + kRun);
                bool ok = true;
                for (int i = start; i < end; ++i) {
                    const unsigned char* value = bytes + static_cast<std::size_t>(i) * sizeof(T);
                    if constexpr (std::is_same_v<T, bool>) {
                        ok &= *value <= 1;  // a flag is stored as 0 or 1
                    } else if constexpr (std::is_same_v<T, PreciseTimeValue>) {
                        // The fraction of a time lies within half a tick of its tick.
                        PreciseTimeValue time;
                        std::memcpy(static_cast<void*>(&time), value, sizeof time);
                        ok &= time.Fraction() >= -0.5f && time.Fraction() <= 0.5f;
                    }
                }
                if (!ok) return false;
            }
            return true;
        }
        void SetGlobal(const void* value, int count) override {
            T v;
            std::memcpy(static_cast<void*>(&v), value, sizeof(T));
            storage->SetGlobalCount(v, count);
        }
        void* PrepareValues(int count) override { return fresh.SetCountForOverwrite(count).data(); }
        void KeepValues() override { *storage = std::move(fresh); }
        ChannelStorage<T> fresh;
    } reader;
    reader.storage = &storage_;
    IOResult result;
    while ((result = iload->OpenChunk()) == IO_OK) {
        USHORT id = iload->CurChunkID();
        IOResult chunkResult = IO_OK;
        if (!LoadChannelCoreChunk(iload, id, chunkResult) && id == kChannelValuesChunk)
            chunkResult = LoadChannelValues(iload, sizeof(T), reader, *this);
        iload->CloseChunk();
        if (chunkResult != IO_OK) return chunkResult;
    }
    return result == IO_END ? IO_OK : result;
}
