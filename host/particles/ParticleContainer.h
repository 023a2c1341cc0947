// The particle container: all particles of one event of a particle system,
// as a set of channels of equal length (one value per particle each).
//
// The container answers the amount interfaces (applied to every channel at
// once), its channel container interface (ensure a channel, find a private
// channel, list the channels) and, through GetInterface, the typed read and
// write interfaces of every public channel by their current ids.
//
// Invariants: every channel holds exactly Count() particles; public channels
// are found by id, private ones only through their owner; a channel that
// exists under an id is never reinterpreted as another class. When particles
// leave for another event (Split) and arrive there (Append), transferable
// channels travel with them and the others stay behind.
#pragma once

#include "host/particles/ChannelStorage.h"
#include "host/particles/ParticleChannels.h"

#include <cstdint>
#include <vector>

// The most particles a system holds (its largest particle limit), so the
// most a container holds: a stored count above it is damage.
constexpr int kMaxParticleLimit = 10000000;

class IChannelContainer : public BaseInterface {
public:
    Interface_ID GetID() override { return CHANNELCONTAINER_INTERFACE; }

    // Finds the channel answering `asked` (public channels when privateOwner
    // is null, else the owner's private channels) or creates one of
    // channelClass: given readID and writeID when wrap is true, the
    // transferable flag, the creator action and the private owner, sized to
    // the container with default values. *initialize (when given) becomes
    // true only when the channel was created now. Answers the interface of
    // `asked`, or null when a channel under that id has another class or the
    // class cannot be created.
    virtual BaseInterface* EnsureInterface(Interface_ID asked, Class_ID channelClass, bool wrap, Interface_ID readID,
                                           Interface_ID writeID, bool transferable, INode* creatorAction,
                                           Object* privateOwner, bool* initialize) = 0;
    // The channel object whose read or write id is `id` and whose owner and
    // creator match; a null owner or creator matches any channel.
    virtual IObject* GetPrivateInterface(Interface_ID id, Object* privateOwner, INode* creatorAction) = 0;

    virtual int NumChannels() const = 0;
    virtual IObject* GetChannel(int index) const = 0;
    // Takes over the caller's reference. Refused (false) for an object that
    // is no channel or whose count differs from the container's.
    virtual bool AddChannel(IObject* channel) = 0;
    // Drops a channel (its reference is released).
    virtual bool RemoveChannel(int index) = 0;

    virtual Class_ID GetClassID() const = 0;
    // A deep copy: every channel cloned.
    virtual IObject* Clone() const = 0;
    virtual IOResult Save(ISave* isave) const = 0;
    virtual IOResult Load(ILoad* iload) = 0;
    // Bytes held by the container and its channels.
    virtual int MemoryUsed() const = 0;
    // Bytes of the content of the container and its channels (as
    // IParticleChannel::ContentBytes): the same particles measure the same
    // in every history. What a cache counts a frame as.
    virtual int ContentBytes() const { return MemoryUsed(); }
    // Every channel let go of what it holds beyond its content, so that the
    // container holds what ContentBytes counts: a copy taken into a cache is
    // made so, and the cache's limit bounds the memory it holds.
    virtual void ShrinkToContent() {}
};

class ParticleContainer : public IObject,
                          public IChannelContainer,
                          public IParticleChannelAmountR,
                          public IParticleChannelAmountW {
public:
    ParticleContainer() = default;
    ~ParticleContainer() override;
    ParticleContainer(const ParticleContainer&) = delete;
    ParticleContainer& operator=(const ParticleContainer&) = delete;

    // ---- IObject ----
    const char* GetIObjectName() override { return "ParticleContainer"; }
    int NumInterfaces() const override { return 3; }
    BaseInterface* GetInterfaceAt(int index) const override;
    BaseInterface* GetInterface(Interface_ID id) override;

    // ---- IChannelContainer ----
    BaseInterface* EnsureInterface(Interface_ID asked, Class_ID channelClass, bool wrap, Interface_ID readID,
                                   Interface_ID writeID, bool transferable, INode* creatorAction, Object* privateOwner,
                                   bool* initialize) override;
    IObject* GetPrivateInterface(Interface_ID id, Object* privateOwner, INode* creatorAction) override;
    int NumChannels() const override { return static_cast<int>(channels_.size()); }
    IObject* GetChannel(int index) const override;
    bool AddChannel(IObject* channel) override;
    bool RemoveChannel(int index) override;
    Class_ID GetClassID() const override { return kParticleContainerClassID; }
    IObject* Clone() const override;
    IOResult Save(ISave* isave) const override;
    // A count above kMaxParticleLimit is damage (IO_ERROR), found before the
    // count sizes anything; so is a channel that does not hold the count.
    IOResult Load(ILoad* iload) override;
    int MemoryUsed() const override;
    int ContentBytes() const override;
    void ShrinkToContent() override;

    // ---- amounts, applied to every channel ----
    int Count() const override { return amount_.Count(); }
    void ZeroCount() override;
    bool SetCount(int n) override;
    int Delete(const BitArray& toRemove) override;
    int Delete(int first, int num) override;
    // A new container with the marked particles and a split of every
    // transferable channel; the other channels only lose the particles.
    IObject* Split(const BitArray& toSplit) override;
    bool Spawn(const Tab<int>& spawnTable) override;
    bool AppendNum(int num) override;
    // Appends the particles of another container: each of its transferable
    // channels is appended to the matching channel here (created when
    // missing, with defaults for the particles already here); channels here
    // that the other lacks get default values for the newcomers.
    bool Append(IObject* other) override;

private:
    struct Entry {
        IObject* object = nullptr;
        IParticleChannel* channel = nullptr;
        IParticleChannelAmountW* amount = nullptr;
        // The channel grew by entries nobody set (a count raised by the
        // container, an append from a container without this channel): the
        // next EnsureInterface that asks reports *initialise* once.
        bool unset = false;
    };
    static bool Answers(const IParticleChannel* channel, Interface_ID id) {
        return channel->GetReadID() == id || channel->GetWriteID() == id;
    }
    // The entry matching a channel of another container (same ids, class
    // and privacy), or null.
    Entry* FindMatching(const IParticleChannel* channel);
    void ReleaseAll();

    // Searches the channels for GetInterface.
    BaseInterface* FindInterface(Interface_ID id);
    // Forgets the answers below; called whenever the channel list changes.
    void ForgetAnswers() {
        answerCount_ = 0;
        nextAnswer_ = 0;
    }

    std::vector<Entry> channels_;
    // The answers GetInterface found lately, by id (found or not): a step
    // asks for the same few channels many times. They hold while the
    // channel list and every channel's ids and privacy stay the same (the
    // identity revision).
    struct Answer {
        Interface_ID id;
        BaseInterface* found = nullptr;
    };
    static constexpr int kAnswers = 8;
    Answer answers_[kAnswers];
    int answerCount_ = 0;  // answers_[0, answerCount_) hold answers
    int nextAnswer_ = 0;   // where the next answer goes
    std::uint64_t answersIdentity_ = 0;
    // Holds the particle count only; it follows the same amount rules as the
    // channels, so the container's count can never drift from theirs.
    ChannelStorage<bool> amount_;
};

// Registers the engine's classes (standard channel classes, the keyed group
// channel, the container) in the host's class directory. Idempotent; the
// first channel or container creation calls it.
void RegisterParticleEngineClasses();

// A new, empty particle container.
ParticleContainer* CreateParticleContainer();
