// The keyed group-selection channel: per selection key (the 25-bit handle of
// a group-selecting operator) one entry holding a Boolean "selected" channel
// and a precise-time "switch time" channel, each one value per particle.
//
// It is a host class that no module registers: the data operator ensures it
// in a container by class id, the outputs that select by group write the
// entry of their key, and readers find the entry by key. All entries follow
// the container's amount operations together; every entry's sub-channels
// hold exactly Count() particles.
#pragma once

#include "host/particles/ParticleChannels.h"

#include <vector>

class IParticleChannelKeyedGroup : public BaseInterface {
public:
    Interface_ID GetID() override { return kKeyedGroupChannelInterfaceID; }
    // A new entry (key 0, sub-channels at their defaults); answers its index.
    virtual int AddEntry() = 0;
    virtual bool RemoveEntry(int index) = 0;
    // The entry's Boolean sub-channel (answers the Bool read and write
    // interfaces), or null for an unusable index.
    virtual IObject* GetBoolChannel(int index) = 0;
    // The entry's switch-time sub-channel (the precise-time interfaces).
    virtual IObject* GetTimeChannel(int index) = 0;
    // The index of the entry of `key` and its Boolean sub-channel; -1 and
    // null when there is none.
    virtual int FindEntry(int key, IObject** boolChannel) = 0;
    virtual int NumEntries() const = 0;
    virtual bool IsValidIndex(int index) const = 0;
    virtual int GetKey(int index) const = 0;
    virtual bool SetKey(int index, int key) = 0;
};

class KeyedGroupChannel : public IObject,
                          public IParticleChannel,
                          public IParticleChannelAmountR,
                          public IParticleChannelAmountW,
                          public IParticleChannelKeyedGroup {
public:
    static constexpr Class_ID kClassID = kKeyedGroupChannelClassID;

    KeyedGroupChannel() : IParticleChannel(kKeyedGroupChannelInterfaceID, kKeyedGroupChannelInterfaceID) {}
    ~KeyedGroupChannel() override;
    KeyedGroupChannel(const KeyedGroupChannel&) = delete;
    KeyedGroupChannel& operator=(const KeyedGroupChannel&) = delete;

    const char* GetIObjectName() override { return "ParticleChannelKeyedGroup"; }
    int NumInterfaces() const override { return 4; }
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
    // Entries are matched by key; keys the other lacks get defaults for the
    // newcomers, keys only the other has are added.
    bool Append(IObject* other) override;

    int AddEntry() override;
    bool RemoveEntry(int index) override;
    IObject* GetBoolChannel(int index) override;
    IObject* GetTimeChannel(int index) override;
    int FindEntry(int key, IObject** boolChannel) override;
    int NumEntries() const override { return static_cast<int>(entries_.size()); }
    bool IsValidIndex(int index) const override { return index >= 0 && index < NumEntries(); }
    int GetKey(int index) const override { return IsValidIndex(index) ? entries_[static_cast<size_t>(index)].key : 0; }
    bool SetKey(int index, int key) override;

private:
    struct Entry {
        int key = 0;
        ParticleChannelBool* selected = nullptr;
        ParticleChannelPTV* switchTime = nullptr;
    };
    Entry MakeEntry(int key) const;
    template <class Fn>
    void ForEachChannel(Fn fn);

    int count_ = 0;
    std::vector<Entry> entries_;
};

ClassDesc* GetKeyedGroupChannelDesc();
