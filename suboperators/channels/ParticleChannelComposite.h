// The common body of the module's composite particle channels (Complex, Pair,
// Test): a channel made of host channels, one per part of its value, that
// keeps its own particle count and forwards every amount operation once to
// each sub-channel, which does the per-particle work. Values are never read
// or written here: consumers reach them through the sub-channels' own typed
// interfaces, which the typed parts of each class hand out.
//
// The count and the sub-channels move together: an amount operation that a
// sub-channel refuses leaves the count as it was and puts the sub-channels
// that already followed back where they were, so that a count never promises
// particles a sub-channel does not hold.
//
// A sub-channel may be missing (the host could not create it, or a clone of a
// channel that lacked it): amount operations skip it, the typed parts answer
// null for it, Append refuses and Load fails on its chunk.
#pragma once

#include <array>

#include "host/object/FPInterface.h"
#include "host/particles/ParticleChannels.h"

namespace SubOperators {

// The three script interfaces ("channel", "amountRead", "amountWrite") that a
// composite channel class publishes, owned by its class descriptor.
class ChannelScriptDescs {
public:
    explicit ChannelScriptDescs(ClassDesc* classDesc);
    FPInterfaceDesc* Find(Interface_ID id);

private:
    FPInterfaceDesc channel_;
    FPInterfaceDesc amountRead_;
    FPInterfaceDesc amountWrite_;
};

// What distinguishes one composite class: its ids, name and sub-channels in
// storage order, each with its save chunk.
struct CompositeChannelLayout {
    static constexpr int kMaxSubs = 3;
    Class_ID classID;
    const char* internalName;
    Interface_ID defaultReadID;
    Interface_ID defaultWriteID;
    int numSubs;
    std::array<Class_ID, kMaxSubs> subClasses;
};

// Chunk ids of the composite channels' saved state.
namespace CompositeChunk {
constexpr USHORT kCount = 1000;
constexpr USHORT kReadID = 1040;
constexpr USHORT kWriteID = 1050;
constexpr USHORT kTransferable = 1055;
constexpr USHORT kPrivate = 1056;
constexpr USHORT kCreatorHandle = 1057;
constexpr USHORT kFirstSub = 1061;  // sub-channel i is saved in chunk 1061 + i
}  // namespace CompositeChunk

class ParticleChannelComposite : public IObject,
                                 public IParticleChannel,
                                 public IParticleChannelAmountR,
                                 public IParticleChannelAmountW {
public:
    ParticleChannelComposite(const CompositeChannelLayout& layout, ChannelScriptDescs& scripts);
    ~ParticleChannelComposite() override;
    ParticleChannelComposite(const ParticleChannelComposite&) = delete;
    ParticleChannelComposite& operator=(const ParticleChannelComposite&) = delete;

    // ---- IObject ----
    const char* GetIObjectName() override { return layout_.internalName; }
    int NumInterfaces() const override { return 5; }
    BaseInterface* GetInterfaceAt(int index) const override;
    BaseInterface* GetInterface(Interface_ID id) override;

    // ---- channel ----
    Class_ID GetClassID() const override { return layout_.classID; }
    IObject* Clone() const override;
    IOResult Save(ISave* isave) const override;
    IOResult Load(ILoad* iload) override;
    int MemoryUsed() const override;
    int ContentBytes() const override;
    void ShrinkToContent() override;
    // The class's own script descriptors for the three channel interfaces;
    // null for any other id.
    FPInterfaceDesc* GetDescByID(Interface_ID id) override;

    // ---- amounts ----
    int Count() const override { return count_; }
    void ZeroCount() override;
    bool SetCount(int n) override;
    int Delete(const BitArray& toRemove) override;
    int Delete(int first, int num) override;
    IObject* Split(const BitArray& toSplit) override;
    bool Spawn(const Tab<int>& spawnTable) override;
    bool AppendNum(int num) override;
    bool Append(IObject* other) override;
    int ResetAddedAmount() override { return 0; }
    int GetAddedAmount() override { return 0; }

    // ---- sub-channels, in storage order ----
    int NumSubChannels() const { return layout_.numSubs; }
    IObject* SubChannel(int i) const;
    // Puts a sub-channel in place (this channel owns it from now on) and
    // deletes the one that was there.
    void SetSubChannel(int i, IObject* channel);

protected:
    virtual BaseInterface* TypedReadPart() = 0;
    virtual BaseInterface* TypedWritePart() = 0;
    // Sub-channel i's interface of the given id; null when it is missing.
    template <class I>
    I* SubPart(int i, Interface_ID id) const {
        IObject* sub = SubChannel(i);
        return sub ? dynamic_cast<I*>(sub->GetInterface(id)) : nullptr;
    }

private:
    IParticleChannelAmountW* SubAmountW(int i) const;
    // Puts sub-channels 0..upTo-1 back to `oldCount` particles after a later
    // one refused a growing or resizing operation.
    void RestoreCount(int upTo, int oldCount);

    const CompositeChannelLayout& layout_;
    ChannelScriptDescs& scripts_;
    std::array<IObject*, CompositeChannelLayout::kMaxSubs> subs_{};
    int count_ = 0;
};

}  // namespace SubOperators
