// The Test channel class of the step tests: two host sub-channels (pass
// flags, exit times) behind the Test channel's typed parts. Only what a
// container does with a channel during a step is supported; saving is not.
#include "tests/dataoperator/step/StepTestSupport.h"

#include "host/object/ClassDirectory.h"

namespace steptest {

namespace {

// Owns one pass flag and one exit time per particle in two sub-channels. Entry i of both belongs
// to the same particle, so each operation that resizes or reorders one must do the same to the
// other.
class VerdictChannel : public IObject,
                       public IParticleChannel,
                       public IParticleChannelAmountR,
                       public IParticleChannelAmountW {
public:
    VerdictChannel() : IParticleChannel(ParticleReadID(kTestChannelWord), ParticleWriteID(kTestChannelWord)) {}
    ~VerdictChannel() override {
        passes_->DeleteIObject();
        exits_->DeleteIObject();
    }
    // A member-wise copy would delete the sub-channels twice and leave the parts pointing at the
    // old owner; Clone is the way to copy.
    VerdictChannel(const VerdictChannel&) = delete;
    VerdictChannel& operator=(const VerdictChannel&) = delete;

    BaseInterface* GetInterface(Interface_ID id) override {
        // Compared with the channel's own ids instead of the constants, since callers ask with the
        // id the channel was found under, which can be a test's private one.
        if (id == readID_) return &read_;
        if (id == writeID_) return &write_;
        if (id == PARTICLECHANNEL_INTERFACE) return static_cast<IParticleChannel*>(this);
        if (id == PARTICLECHANNELAMOUNTR_INTERFACE) return static_cast<IParticleChannelAmountR*>(this);
        if (id == PARTICLECHANNELAMOUNTW_INTERFACE) return static_cast<IParticleChannelAmountW*>(this);
        return IObject::GetInterface(id);
    }

    Class_ID GetClassID() const override { return kTestChannelClassID; }
    IObject* Clone() const override {
        // The new channel already has its own sub-channels, so only their contents are copied and
        // the two share nothing afterwards.
        auto* copy = new VerdictChannel;
        CloneChannelCore(copy);
        copy->passes_->Storage() = passes_->Storage();
        copy->exits_->Storage() = exits_->Storage();
        return copy;
    }
    IOResult Save(ISave*) const override { return IO_ERROR; }
    IOResult Load(ILoad*) override { return IO_ERROR; }
    int MemoryUsed() const override { return passes_->MemoryUsed() + exits_->MemoryUsed(); }

    // One sub-channel can answer for both because their lengths are kept equal.
    int Count() const override { return passes_->Count(); }
    void ZeroCount() override {
        Each([](IParticleChannelAmountW* a) { a->ZeroCount(); });
    }
    bool SetCount(int n) override { return passes_->SetCount(n) && exits_->SetCount(n); }
    int Delete(const BitArray& toRemove) override {
        exits_->Delete(toRemove);
        return passes_->Delete(toRemove);
    }
    int Delete(int first, int num) override {
        exits_->Delete(first, num);
        return passes_->Delete(first, num);
    }
    IObject* Split(const BitArray& toSplit) override {
        // The copy must be taken before the deletion, while all particles are still present. With
        // four particles and bits 1 and 3 set, this channel keeps 0 and 2, rest becomes {0, 2},
        // and the copy is left with 1 and 3.
        auto* taken = static_cast<VerdictChannel*>(Clone());
        Delete(toSplit);
        BitArray rest(toSplit.GetSize());
        for (int i = 0; i < toSplit.GetSize(); ++i)
            if (!toSplit[i]) rest.Set(i);
        taken->Delete(rest);
        return taken;
    }
    bool Spawn(const Tab<int>& table) override { return passes_->Spawn(table) && exits_->Spawn(table); }
    bool AppendNum(int num) override { return passes_->AppendNum(num) && exits_->AppendNum(num); }
    bool Append(IObject* other) override {
        // Null or a channel of another class gives null here, so the call returns false before
        // either sub-channel is touched.
        auto* same = dynamic_cast<VerdictChannel*>(other);
        return same && passes_->Append(same->passes_) && exits_->Append(same->exits_);
    }

private:
    template <class Fn>
    void Each(Fn fn) {
        fn(passes_);
        fn(exits_);
    }
    // The read and write parts have getters of the same names, so each is
    // an object of its own.
    struct ReadPart : IParticleChannelTestR {
        explicit ReadPart(VerdictChannel* owner) : self(owner) {}
        VerdictChannel* self;
        IParticleChannelBoolR* GetBoolChannel() override { return self->passes_; }
        IParticleChannelPTVR* GetTimeChannel() override { return self->exits_; }
    };
    struct WritePart : IParticleChannelTestW {
        explicit WritePart(VerdictChannel* owner) : self(owner) {}
        VerdictChannel* self;
        IParticleChannelBoolW* GetBoolChannel() override { return self->passes_; }
        IParticleChannelPTVW* GetTimeChannel() override { return self->exits_; }
    };

    ParticleChannelBool* passes_ = new ParticleChannelBool;
    ParticleChannelPTV* exits_ = new ParticleChannelPTV;
    // The parts only store the owner's address and read passes_ and exits_ on each call, so
    // passing this during construction is enough.
    ReadPart read_{this};
    WritePart write_{this};
};

class VerdictChannelDesc : public ParticleChannelDesc {
public:
    // Cast to IObject before the conversion to void*: the class has several bases, and a void*
    // must be cast back to the very type it came from.
    void* Create(BOOL) override { return static_cast<IObject*>(new VerdictChannel); }
    Class_ID ClassID() override { return kTestChannelClassID; }
    const TCHAR* InternalName() override { return "ParticleChannelTest"; }
};

}  // namespace

// Can be called by each test that needs the class: the lookup keeps the descriptor from being
// added twice. The descriptor is static because the directory is given its address and it has to
// outlive this call.
void RegisterTestChannelClass() {
    RegisterParticleEngineClasses();
    static VerdictChannelDesc desc;
    ClassDirectory& directory = GetClassDirectory();
    if (!directory.FindClass(PARTICLE_CHANNEL_SUPERCLASS, kTestChannelClassID)) directory.AddClass(&desc);
}

}  // namespace steptest
