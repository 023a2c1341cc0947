// The particle container: channel bookkeeping, the ensure and private
// look-ups, the amount operations fanned out to every channel, the split and
// splice that move particles between events, and its own save format.
#include "host/particles/ParticleContainer.h"

#include "host/base/Assert.h"
#include "host/object/ClassDirectory.h"
#include "host/object/ILoad.h"
#include "host/object/ISave.h"
#include "host/particles/KeyedGroupChannel.h"
#include "host/particles/PFActionState.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/particles/PFDisplayOperators.h"
#include "host/particles/ParticleChannelMaps.h"
#include "host/particles/ParticleObjectFactory.h"
#include "host/scene/INode.h"

#include <cstdint>

namespace {

// Load relies on this nesting: the header comes first, then one channel chunk per channel, which
// holds a class chunk followed by a body chunk.
constexpr USHORT kContainerHeaderChunk = 0x0100;
constexpr USHORT kContainerChannelChunk = 0x0110;
constexpr USHORT kContainerChannelClassChunk = 0x0111;
constexpr USHORT kContainerChannelBodyChunk = 0x0112;
// Load refuses a header with any other version, so a change to the layout below needs a new number
// and a branch that still reads 1.
constexpr uint32_t kContainerVersion = 1;

class ParticleContainerDesc : public ParticleChannelDesc {
public:
    // The pointer goes out as void*, and CreateParticleIObject casts it back to IObject*.
    // Converting to IObject* here first keeps that cast valid, since the container has several
    // bases.
    void* Create(BOOL) override { return static_cast<IObject*>(new ParticleContainer); }
    Class_ID ClassID() override { return kParticleContainerClassID; }
    const TCHAR* InternalName() override { return "ParticleContainer"; }
    // The container is no channel: it belongs to no channel sub-class.
    Class_ID SubClassID() override { return kNoClassID; }
};
ParticleContainerDesc containerDesc;

}  // namespace

// The create functions below call this before they use the directory, so no set-up call is needed
// first. Repeated calls do nothing.
void RegisterParticleEngineClasses() {
    static bool registered = false;
    if (registered) return;
    // Set before the directory is filled, so that a call arriving here during AddClass returns at
    // once instead of adding the classes twice.
    registered = true;
    ClassDirectory& directory = GetClassDirectory();
    for (int i = 0; i < NumStandardParticleChannelDescs(); ++i) directory.AddClass(GetStandardParticleChannelDesc(i));
    directory.AddClass(GetKeyedGroupChannelDesc());
    directory.AddClass(GetMappingChannelDesc());
    directory.AddClass(GetMeshChannelDesc());
    directory.AddClass(GetPFDisplayOperatorDesc());
    directory.AddClass(GetPFRenderOperatorDesc());
    directory.AddClass(GetPFSimpleActionStateDesc());
    directory.AddClass(&containerDesc);
    directory.AddClass(GetPFSystemDesc());
    directory.AddClass(GetPFActionListDesc());
    directory.AddClass(GetPFGroupDesc());
}

// Makes a channel from its class ID, or returns nullptr if the class is unknown, is not of the
// channel sub-class or does not answer to the channel interface. The caller owns the result.
IObject* CreateParticleChannel(Class_ID classID) {
    RegisterParticleEngineClasses();
    ClassDesc* desc = GetClassDirectory().FindClass(PARTICLE_CHANNEL_SUPERCLASS, classID);
    // Only descriptors of the channel sub-class promise an IObject.
    if (!desc || desc->SubClassID() != kParticleChannelSubClassID) return nullptr;
    // Create returns void*, so this cast is right only for descriptors that handed out an
    // IObject*. The sub-class test above has to come first.
    auto* object = static_cast<IObject*>(desc->Create(FALSE));
    if (object && !object->GetInterface(PARTICLECHANNEL_INTERFACE)) {
        object->DeleteIObject();
        return nullptr;
    }
    return object;
}

// Accepts more than CreateParticleChannel: the container and the simple action state pass as well,
// picked out by the address of their descriptors. Other registered classes give nullptr, because
// their void* may not be an IObject*.
IObject* CreateParticleIObject(Class_ID classID) {
    RegisterParticleEngineClasses();
    ClassDesc* desc = GetClassDirectory().FindClass(PARTICLE_CHANNEL_SUPERCLASS, classID);
    if (!desc) return nullptr;
    const bool plain = desc == &containerDesc || desc == GetPFSimpleActionStateDesc() ||
                       desc->SubClassID() == kParticleChannelSubClassID;
    return plain ? static_cast<IObject*>(desc->Create(FALSE)) : nullptr;
}

ParticleContainer* CreateParticleContainer() {
    RegisterParticleEngineClasses();
    return new ParticleContainer;
}

ParticleContainer::~ParticleContainer() { ReleaseAll(); }

// The container owns its channel objects. The channel and amount pointers in an entry are
// interfaces of that same object, so one DeleteIObject ends all three. The particle count in
// amount_ is left alone.
void ParticleContainer::ReleaseAll() {
    for (Entry& entry : channels_)
        if (entry.object) entry.object->DeleteIObject();
    channels_.clear();
    ForgetAnswers();
}

// Lists just the container's own interfaces; those of its channels are reached by ID through
// GetInterface.
BaseInterface* ParticleContainer::GetInterfaceAt(int index) const {
    auto* self = const_cast<ParticleContainer*>(this);
    switch (index) {
        case 0:
            return static_cast<IChannelContainer*>(self);
        case 1:
            return static_cast<IParticleChannelAmountR*>(self);
        case 2:
            return static_cast<IParticleChannelAmountW*>(self);
        default:
            return nullptr;
    }
}

// Answers for the container's own three interfaces first, so no channel can take their place.
// Other IDs go through a small ring of kept answers and reach the channel scan in FindInterface
// only when the ring has none.
BaseInterface* ParticleContainer::GetInterface(Interface_ID id) {
    if (id == CHANNELCONTAINER_INTERFACE) return static_cast<IChannelContainer*>(this);
    if (id == PARTICLECHANNELAMOUNTR_INTERFACE) return static_cast<IParticleChannelAmountR*>(this);
    if (id == PARTICLECHANNELAMOUNTW_INTERFACE) return static_cast<IParticleChannelAmountW*>(this);
    // A channel whose IDs change can make a kept answer wrong without channels_ changing.
    // Comparing the revision drops the answers in that case; changes to the channel list call
    // ForgetAnswers themselves.
    const std::uint64_t identity = ChannelIdentityRevision();
    if (identity != answersIdentity_) {
        ForgetAnswers();
        answersIdentity_ = identity;
    }
    // A kept nullptr counts as an answer too, so asking again for an interface that is absent does
    // not scan the channels again.
    for (int k = 0; k < answerCount_; ++k)
        if (answers_[k].id == id) return answers_[k].found;
    BaseInterface* found = FindInterface(id);
    // Kept in turn: the oldest answer gives way once all places are taken.
    answers_[nextAnswer_] = Answer{id, found};
    // Wraps to the first place after the last one: from kAnswers - 1 the next index is 0.
    nextAnswer_ = (nextAnswer_ + 1) % kAnswers;
    if (answerCount_ < kAnswers) ++answerCount_;
    return found;
}

// Channels are asked in list order and the first public one that yields the interface wins.
// Private channels are passed over here; they are reached through EnsureInterface with an owner,
// or GetPrivateInterface.
BaseInterface* ParticleContainer::FindInterface(Interface_ID id) {
    for (Entry& entry : channels_)
        if (!entry.channel->IsPrivateChannel() && Answers(entry.channel, id))
            if (BaseInterface* found = entry.object->GetInterface(id)) return found;
    return IObject::GetInterface(id);
}

// Finds the channel that answers to asked, or creates one with the container's count. With
// privateOwner set, only private channels of that owner or without an owner qualify; without it,
// only public ones. On return, initialize is true if the caller has to fill in values, either
// because the channel is new or because it grew by entries nobody set.
BaseInterface* ParticleContainer::EnsureInterface(Interface_ID asked, Class_ID channelClass, bool wrap,
                                                  Interface_ID readID, Interface_ID writeID, bool transferable,
                                                  INode* creatorAction, Object* privateOwner, bool* initialize) {
    if (initialize) *initialize = false;
    for (Entry& entry : channels_) {
        IParticleChannel* channel = entry.channel;
        // With wrap, the channel carries IDs chosen by the caller, so a match on either the read
        // or the write ID is enough to take it as the same channel.
        bool sameId =
            Answers(channel, asked) || (wrap && (channel->GetReadID() == readID || channel->GetWriteID() == writeID));
        if (!sameId) continue;
        if (privateOwner) {
            if (!channel->IsPrivateChannel()) continue;
            // A private channel read from a file has lost its owner; the
            // first owner that asks for it under its ids claims it again.
            if (channel->GetPrivateOwner() == nullptr) {
                // ... made by the same action (loaded channels keep the
                // creator's node handle).
                if (creatorAction && channel->GetCreatorHandle() != creatorAction->GetHandle()) continue;
                channel->SetPrivateOwner(privateOwner);
                if (creatorAction && !channel->GetCreatorAction()) channel->SetCreatorAction(creatorAction);
            } else if (channel->GetPrivateOwner() != privateOwner) {
                continue;
            }
        } else if (channel->IsPrivateChannel()) {
            continue;
        }
        // Never reinterpret a channel as another class.
        if (channel->GetClassID() != channelClass) return nullptr;
        BaseInterface* found = entry.object->GetInterface(asked);
        // The unset mark is handed out once: the first caller that passes initialize gets true and
        // the mark is cleared, so the next gets false. A caller that passes no pointer leaves the
        // mark for a later one.
        if (found && initialize && entry.unset) {
            *initialize = true;
            entry.unset = false;
        }
        return found;
    }

    IObject* object = CreateParticleChannel(channelClass);
    if (!object) return nullptr;
    auto* channel = static_cast<IParticleChannel*>(object->GetInterface(PARTICLECHANNEL_INTERFACE));
    auto* amount = static_cast<IParticleChannelAmountW*>(object->GetInterface(PARTICLECHANNELAMOUNTW_INTERFACE));
    // All channels run parallel to the particles, so a new one must reach the container's count
    // before it joins. If it cannot, it is deleted while still outside the list.
    if (!amount || !amount->SetCount(Count())) {
        object->DeleteIObject();
        return nullptr;
    }
    // Without wrap the channel keeps the IDs it was created with, and readID and writeID are not
    // used.
    if (wrap) {
        channel->SetReadID(readID);
        channel->SetWriteID(writeID);
    }
    channel->SetTransferable(transferable);
    channel->SetCreatorAction(creatorAction);
    // The handle is what a file keeps of the creator (see GetPrivateInterface).
    channel->SetCreatorHandle(creatorAction ? creatorAction->GetHandle() : 0);
    channel->SetPrivateOwner(privateOwner);
    channels_.push_back(Entry{object, channel, amount});
    // An earlier miss for this ID may be kept as nullptr and would hide the new channel from
    // GetInterface.
    ForgetAnswers();
    if (initialize) *initialize = true;
    return object->GetInterface(asked);
}

// Looks up a channel without creating one, and returns the object rather than the interface asked
// for. A null privateOwner or creatorAction drops that condition, so with both null the first
// channel that answers to id is returned.
IObject* ParticleContainer::GetPrivateInterface(Interface_ID id, Object* privateOwner, INode* creatorAction) {
    for (Entry& entry : channels_) {
        IParticleChannel* channel = entry.channel;
        if (!Answers(channel, id)) continue;
        // A channel read from a file has lost its owner and creator (live
        // objects); it keeps the creator's node handle. The first owner that
        // asks for it with that creator claims it again.
        const bool claimOwner = privateOwner && channel->GetPrivateOwner() != privateOwner;
        if (claimOwner && !(channel->IsPrivateChannel() && channel->GetPrivateOwner() == nullptr)) continue;
        const bool claimCreator = creatorAction && channel->GetCreatorAction() != creatorAction;
        if (claimCreator &&
            !(channel->GetCreatorAction() == nullptr && channel->GetCreatorHandle() == creatorAction->GetHandle()))
            continue;
        // Both claims are written only after both tests have passed, so a channel turned down for
        // its creator does not keep a new owner.
        if (claimOwner) channel->SetPrivateOwner(privateOwner);
        if (claimCreator) channel->SetCreatorAction(creatorAction);
        return entry.object;
    }
    return nullptr;
}

IObject* ParticleContainer::GetChannel(int index) const {
    if (index < 0 || index >= NumChannels()) return nullptr;
    return channels_[static_cast<size_t>(index)].object;
}

// On true the container owns the object and will delete it; on false it stays with the caller. The
// channel must already hold exactly Count() entries: a container of 100 particles refuses a
// channel of 80.
bool ParticleContainer::AddChannel(IObject* object) {
    if (!object) return false;
    auto* channel = static_cast<IParticleChannel*>(object->GetInterface(PARTICLECHANNEL_INTERFACE));
    auto* amountR = static_cast<IParticleChannelAmountR*>(object->GetInterface(PARTICLECHANNELAMOUNTR_INTERFACE));
    auto* amountW = static_cast<IParticleChannelAmountW*>(object->GetInterface(PARTICLECHANNELAMOUNTW_INTERFACE));
    if (!channel || !amountR || !amountW || amountR->Count() != Count()) return false;
    channels_.push_back(Entry{object, channel, amountW});
    ForgetAnswers();
    return true;
}

// Deletes the channel as well as its entry. Later channels move down by one, so a loop that
// removes by index should run from the end.
bool ParticleContainer::RemoveChannel(int index) {
    if (index < 0 || index >= NumChannels()) return false;
    channels_[static_cast<size_t>(index)].object->DeleteIObject();
    channels_.erase(channels_.begin() + index);
    ForgetAnswers();
    return true;
}

IObject* ParticleContainer::Clone() const {
    auto* copy = new ParticleContainer;
    copy->amount_ = amount_;
    for (const Entry& entry : channels_) {
        IObject* clone = entry.channel->Clone();
        if (!clone) continue;
        auto* channel = static_cast<IParticleChannel*>(clone->GetInterface(PARTICLECHANNEL_INTERFACE));
        auto* amount = static_cast<IParticleChannelAmountW*>(clone->GetInterface(PARTICLECHANNELAMOUNTW_INTERFACE));
        if (!channel || !amount) {
            clone->DeleteIObject();
            continue;
        }
        // The unset mark goes along, so the copy still tells the next EnsureInterface caller that
        // values are missing.
        copy->channels_.push_back(Entry{clone, channel, amount, entry.unset});
    }
    return copy;
}

// Counts reserved room, where ContentBytes counts what is in use: with room for 8 entries and 5
// channels, this adds 8 entries and ContentBytes adds 5.
int ParticleContainer::MemoryUsed() const {
    size_t bytes = sizeof(*this) + channels_.capacity() * sizeof(Entry);
    for (const Entry& entry : channels_) bytes += static_cast<size_t>(entry.channel->MemoryUsed());
    return static_cast<int>(bytes);
}

int ParticleContainer::ContentBytes() const {
    size_t bytes = sizeof(*this) + channels_.size() * sizeof(Entry);
    for (const Entry& entry : channels_) bytes += static_cast<size_t>(entry.channel->ContentBytes());
    return static_cast<int>(bytes);
}

void ParticleContainer::ShrinkToContent() {
    // May move the entries, so an Entry pointer must not be held across this call. The channel
    // objects themselves stay where they are.
    channels_.shrink_to_fit();
    for (Entry& entry : channels_) entry.channel->ShrinkToContent();
}

// ---- amounts ----

void ParticleContainer::ZeroCount() {
    for (Entry& entry : channels_) entry.amount->ZeroCount();
    amount_.ZeroCount();
}

// Gives the same count to the channels and to amount_. Growing from 10 to 15 marks the channels
// unset, as the 5 new entries have no values yet; going from 15 to 10 leaves the marks as they
// were.
bool ParticleContainer::SetCount(int n) {
    bool ok = true;
    const bool grows = n > Count();
    for (Entry& entry : channels_) {
        // The call stands left of && so that it still runs after an earlier channel has failed;
        // the other way round, the remaining channels would keep the old count.
        ok = entry.amount->SetCount(n) && ok;
        entry.unset = entry.unset || grows;
    }
    amount_.SetCount(n);
    return ok;
}

// The same marks go to each channel and to amount_, which keeps entry i of every channel with
// particle i. The result comes from amount_.
int ParticleContainer::Delete(const BitArray& toRemove) {
    for (Entry& entry : channels_) entry.amount->Delete(toRemove);
    return amount_.DeleteMarked(toRemove);
}

int ParticleContainer::Delete(int first, int num) {
    for (Entry& entry : channels_) entry.amount->Delete(first, num);
    return amount_.DeleteRange(first, num);
}

// Moves the marked particles into a new container that the caller owns. With 3 of 10 marked, the
// channels here go down to 7 entries and the parts taken hold 3.
IObject* ParticleContainer::Split(const BitArray& toSplit) {
    auto* taken = new ParticleContainer;
    for (Entry& entry : channels_) {
        if (!entry.channel->IsTransferable()) {
            // A channel that is not transferable stays behind, but must still drop the marked
            // entries to keep step with the others.
            entry.amount->Delete(toSplit);
            continue;
        }
        IObject* part = entry.amount->Split(toSplit);
        if (!part) continue;
        auto* channel = static_cast<IParticleChannel*>(part->GetInterface(PARTICLECHANNEL_INTERFACE));
        auto* amount = static_cast<IParticleChannelAmountW*>(part->GetInterface(PARTICLECHANNELAMOUNTW_INTERFACE));
        taken->channels_.push_back(Entry{part, channel, amount});
    }
    // Done after the channels; the new container gets its count from here, not from its parts.
    taken->amount_ = amount_.SplitMarked(toSplit);
    return taken;
}

bool ParticleContainer::Spawn(const Tab<int>& spawnTable) {
    bool ok = true;
    for (Entry& entry : channels_) ok = entry.amount->Spawn(spawnTable) && ok;
    amount_.Spawn(spawnTable.begin(), spawnTable.Count());
    return ok;
}

bool ParticleContainer::AppendNum(int num) {
    bool ok = true;
    for (Entry& entry : channels_) {
        ok = entry.amount->AppendNum(num) && ok;
        // The mark is only ever added here: appending 0 particles neither sets nor clears it.
        entry.unset = entry.unset || num > 0;
    }
    amount_.AppendNum(num);
    return ok;
}

// Finds the channel here that corresponds to one of another container, first by full identity,
// then by claiming one without an owner. The result points into channels_ and is good only until
// an entry is added or removed.
ParticleContainer::Entry* ParticleContainer::FindMatching(const IParticleChannel* channel) {
    for (Entry& entry : channels_) {
        const IParticleChannel* mine = entry.channel;
        // The creator handle counts only for private channels; public ones with the same IDs and
        // class match even if different actions made them.
        if (mine->GetReadID() == channel->GetReadID() && mine->GetWriteID() == channel->GetWriteID() &&
            mine->GetClassID() == channel->GetClassID() && mine->IsPrivateChannel() == channel->IsPrivateChannel() &&
            mine->GetPrivateOwner() == channel->GetPrivateOwner() &&
            (!mine->IsPrivateChannel() || mine->GetCreatorHandle() == channel->GetCreatorHandle()))
            return &entry;
    }
    // A private channel read from a file has lost its owner: the first one of
    // its ids and class that arrives with an owner claims it.
    if (!channel->IsPrivateChannel() || !channel->GetPrivateOwner()) return nullptr;
    // A separate pass, so that a channel already held by this owner is preferred to an unowned one
    // that stands earlier in the list.
    for (Entry& entry : channels_) {
        IParticleChannel* mine = entry.channel;
        if (mine->IsPrivateChannel() && !mine->GetPrivateOwner() && mine->GetReadID() == channel->GetReadID() &&
            mine->GetWriteID() == channel->GetWriteID() && mine->GetClassID() == channel->GetClassID() &&
            mine->GetCreatorHandle() == channel->GetCreatorHandle()) {
            mine->SetPrivateOwner(channel->GetPrivateOwner());
            if (!mine->GetCreatorAction()) mine->SetCreatorAction(channel->GetCreatorAction());
            return &entry;
        }
    }
    return nullptr;
}

// Adds the other container's particles after those here. Appending 20 to 100, a channel both have
// gets the 20 values, one missing here is created with 100 entries and then appended to, and one
// the other lacks grows by 20 unset entries. An object that is not a ParticleContainer gives
// false.
bool ParticleContainer::Append(IObject* otherObject) {
    auto* other = dynamic_cast<ParticleContainer*>(otherObject);
    if (!other) return false;
    int added = other->Count();
    // An empty container has nothing to add, so its channels are not created here either.
    if (added < 1) return true;
    int before = Count();
    // Runs parallel to channels_, so each channel added in the loop must push a flag here too, or
    // the index below would run past the end.
    std::vector<bool> served(channels_.size(), false);
    bool ok = true;
    for (Entry& theirs : other->channels_) {
        if (!theirs.channel->IsTransferable()) continue;
        Entry* mine = FindMatching(theirs.channel);
        if (!mine) {
            IObject* object = CreateParticleChannel(theirs.channel->GetClassID());
            if (!object) {
                ok = false;
                continue;
            }
            auto* channel = static_cast<IParticleChannel*>(object->GetInterface(PARTICLECHANNEL_INTERFACE));
            auto* amount =
                static_cast<IParticleChannelAmountW*>(object->GetInterface(PARTICLECHANNELAMOUNTW_INTERFACE));
            theirs.channel->CloneChannelCore(channel);
            // The entries for the particles already here have to exist first, so that the appended
            // values land at index before and onwards.
            amount->SetCount(before);
            channels_.push_back(Entry{object, channel, amount});
            ForgetAnswers();
            served.push_back(false);
            mine = &channels_.back();
        }
        // The distance from the start of the vector is the channel's index, both for a match and
        // for the entry just pushed.
        served[static_cast<size_t>(mine - channels_.data())] = true;
        ok = mine->amount->Append(theirs.object) && ok;
    }
    // Channels the other container lacks grow by entries nobody set.
    for (size_t i = 0; i < channels_.size(); ++i) {
        if (served[i]) continue;
        channels_[i].amount->AppendNum(added);
        channels_[i].unset = true;
    }
    // Comes last and adds the same number the channels were given above.
    amount_.AppendNum(added);
    return ok;
}

// ---- save and load ----

IOResult ParticleContainer::Save(ISave* isave) const {
    // Stops at the first failed write and returns its result. Chunks already begun are still ended
    // on that path, so begin and end calls stay paired.
    ULONG written = 0;
    isave->BeginChunk(kContainerHeaderChunk);
    int32_t header[3] = {static_cast<int32_t>(kContainerVersion), Count(), NumChannels()};
    IOResult result = isave->Write(header, sizeof(header), &written);
    isave->EndChunk();
    if (result != IO_OK) return result;
    for (const Entry& entry : channels_) {
        isave->BeginChunk(kContainerChannelChunk);
        isave->BeginChunk(kContainerChannelClassChunk);
        Class_ID cid = entry.channel->GetClassID();
        // Fixed 32-bit words keep the size on disk the same whatever the width of the class ID
        // parts in memory.
        uint32_t words[2] = {static_cast<uint32_t>(cid.PartA()), static_cast<uint32_t>(cid.PartB())};
        result = isave->Write(words, sizeof(words), &written);
        isave->EndChunk();
        // The class goes before the body because Load has to create the channel before it can hand
        // it the body.
        if (result == IO_OK) {
            isave->BeginChunk(kContainerChannelBodyChunk);
            result = entry.channel->Save(isave);
            isave->EndChunk();
        }
        isave->EndChunk();
        if (result != IO_OK) return result;
    }
    return IO_OK;
}

IOResult ParticleContainer::Load(ILoad* iload) {
    // Everything is read into a fresh container first, so that a corrupt
    // stream leaves this one as it was.
    ParticleContainer loaded;
    bool haveHeader = false;
    int32_t header[3] = {};
    IOResult result;
    while ((result = iload->OpenChunk()) == IO_OK) {
        IOResult chunkResult = IO_OK;
        USHORT id = iload->CurChunkID();
        if (id == kContainerHeaderChunk) {
            ULONG read = 0;
            // The length is tested before the read, and the values before any use. The particle
            // count must lie between 0 and kMaxParticleLimit, since it sizes the channels that
            // follow.
            if (iload->CurChunkLength() != sizeof(header) || iload->Read(header, sizeof(header), &read) != IO_OK ||
                read != sizeof(header) || header[0] != static_cast<int32_t>(kContainerVersion) || header[1] < 0 ||
                header[1] > kMaxParticleLimit || header[2] < 0)
                chunkResult = IO_ERROR;
            else {
                haveHeader = true;
                // Set before any channel arrives, because AddChannel compares each channel's count
                // with it.
                loaded.amount_.SetCount(header[1]);
            }
        } else if (id == kContainerChannelChunk) {
            if (!haveHeader) chunkResult = IO_ERROR;
            IObject* object = nullptr;
            // The normal end of this loop is IO_END from OpenChunk, which is turned into IO_OK
            // below. Chunks with other IDs are closed unread.
            while (chunkResult == IO_OK && (chunkResult = iload->OpenChunk()) == IO_OK) {
                USHORT sub = iload->CurChunkID();
                if (sub == kContainerChannelClassChunk) {
                    uint32_t words[2] = {};
                    ULONG read = 0;
                    // A second class chunk within one channel is refused; creating another object
                    // would lose the first.
                    if (iload->Read(words, sizeof(words), &read) != IO_OK || read != sizeof(words) || object)
                        chunkResult = IO_ERROR;
                    else if (!(object = CreateParticleChannel(Class_ID(words[0], words[1]))))
                        chunkResult = IO_ERROR;
                } else if (sub == kContainerChannelBodyChunk) {
                    auto* channel =
                        object ? static_cast<IParticleChannel*>(object->GetInterface(PARTICLECHANNEL_INTERFACE))
                               : nullptr;
                    // The channel holds the container's count: a count of its
                    // own that differs is refused before it sizes anything.
                    if (channel) channel->SetCountToLoad(header[1]);
                    chunkResult = channel ? channel->Load(iload) : IO_ERROR;
                }
                iload->CloseChunk();
            }
            if (chunkResult == IO_END) chunkResult = IO_OK;
            // Ownership passes to loaded here. A channel chunk without a class chunk fails, as
            // does a channel whose count differs from the header's.
            if (chunkResult == IO_OK && !(object && loaded.AddChannel(object))) chunkResult = IO_ERROR;
            if (chunkResult != IO_OK && object && !loaded.channels_.empty() && loaded.channels_.back().object == object)
                object = nullptr;
            // An object that loaded did not take is still owned by this function and has to be
            // deleted before the early return.
            if (chunkResult != IO_OK && object) object->DeleteIObject();
        }
        iload->CloseChunk();
        // Channels read so far go with loaded, whose destructor releases them.
        if (chunkResult != IO_OK) return chunkResult;
    }
    if (result != IO_END) return result;
    // Catches a stream that ends early but cleanly: a header that announces 4 channels followed by
    // 3 is an error.
    if (!haveHeader || loaded.NumChannels() != header[2]) return IO_ERROR;
    // From here on nothing can fail. The old channels must go before the swap, which then leaves
    // loaded with an empty list, so its destructor does not delete the channels just taken over.
    ReleaseAll();
    channels_.swap(loaded.channels_);
    ForgetAnswers();
    amount_ = loaded.amount_;
    return IO_OK;
}
