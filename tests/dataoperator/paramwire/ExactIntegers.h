// The fixture of the exact-integer tests: integers, seeds and times are
// exact end to end in a running particle system. A Parameter P (of the Integer, Time or Uniqueness Seed kind) is
// read by one reader: nothing (P alone), an E socket of each class that
// shares an integer or a seed with it, a modifier Parameter that follows it
// with an offset of 0, +1 or -1, or a Scalar whose integer an Output
// Standard writes into the particles' script integer channel. Each row sets
// P to one value, as the rollout sets it (one undo step), and asserts
// either the exact value P, the reader and the particles carry (through
// undo, redo, save and reload), or a refusal with words in the host log and
// nothing changed: no undo step, no modified mark, P and the reader as they
// were.
//
// The values tried are the ranges' ends and one past them (P's Integer and
// Time values take -134213632 to 134213632, seeds 1 to 999999999, a map
// channel 1 to 99) and integers around 2^24 = 16777216. What is expected
// comes from what a controller holds: a value shared or wired is held by a
// float controller, which holds every integer up to 2^24 and past it only
// those a float holds (20000000 yes, 20000001 no), and a modifier's result
// goes to its value through a float too. A block stores an integer set by
// code as given, in its range or not (a spinner clamps what is typed).
#pragma once

#include "tests/dataoperator/paramwire/WiredSystem.h"

#include <cstdint>
#include <optional>

#include "host/base/Log.h"
#include "host/particles/ParticleIds.h"
#include "suboperators/values/PFSubopParameter.h"
#include "tests/dataoperator/paramwire/SocketReaders.h"

namespace exact_integers {

namespace so = SubOperators;

constexpr int kIntLimit = 134213632;
constexpr int kSeedHigh = 999999999;

struct Range {
    long long low, high;
    bool Holds(long long v) const { return v >= low && v <= high; }
};
constexpr Range kIntegerRange{-kIntLimit, kIntLimit}, kSeedRange{1, kSeedHigh}, kMapChannelRange{1, 99};

// What a float controller makes of an integer.
inline bool FloatHolds(long long v) { return static_cast<long long>(static_cast<double>(static_cast<float>(v))) == v; }

// One reader of P.
struct Reader {
    const char* name;
    int kind;         // P's kind
    Class_ID cid;     // the reader's class; none for P alone
    int socket;       // the socket that reads P
    ParamID useE;     // its Use_E switch (none for a modifier)
    ParamID own;      // the reader's value that follows P
    Range range;      // what that value takes
    int offset;       // a modifier's offset (0 for sockets)
    bool modifier;    // the reader is a modifier Parameter
    bool particles;   // a Scalar whose integer reaches the particles
    std::function<void(IParamBlock2*)> setup;
};

inline Range KindRange(int kind) { return kind == so::kKindSeed ? kSeedRange : kIntegerRange; }
inline ParamID KindValue(int kind) {
    return kind == so::kKindTime ? ParamID(so::kParamTimeValue) : paramwire_test::KindValue(kind);
}
inline ParamID KindOffset(int kind) { return kind == so::kKindTime ? so::kParamTimeOffset : so::kParamIntegerOffset; }

inline std::vector<Reader> Readers() {
    const Class_ID none(0, 0);
    const Class_ID parameter = paramwire_test::WiredSystem::kParameterClass;
    std::vector<Reader> rows;
    for (int kind : {so::kKindInteger, so::kKindTime, so::kKindSeed})
        rows.push_back({"P alone", kind, none, -1, -1, -1, KindRange(kind), 0, false, false, {}});
    // Every E socket that shares an integer or a seed, with the range of the
    // value it drives.
    for (const paramwire_test::SocketReader& r : paramwire_test::SocketReaders()) {
        if (r.kind != so::kKindInteger && r.kind != so::kKindSeed) continue;
        const bool map = r.own == so::kStdMapChannel || r.own == so::kProxyMapChannel || r.own == so::kOSParamMapChannel;
        rows.push_back({r.name, r.kind, r.cid, r.socket, r.useE, r.own,
                        map ? kMapChannelRange : KindRange(r.kind), 0, false, false, r.setup});
    }
    rows.push_back({"Scalar E1 of a Time", so::kKindTime, so::kPFSubopValueClassID, 0, so::kValueUseE1,
                    so::kValueTimeValue, kIntegerRange, 0, false, false,
                    [](IParamBlock2* b) { b->SetValue(so::kValueOutputType, 0, so::kScalarTime); }});
    rows.push_back({"Scalar E1 of an Integer into the particles", so::kKindInteger, so::kPFSubopValueClassID, 0,
                    so::kValueUseE1, so::kValueIntegerValue, kIntegerRange, 0, false, true,
                    [](IParamBlock2* b) { b->SetValue(so::kValueOutputType, 0, so::kScalarInteger); }});
    for (int kind : {so::kKindInteger, so::kKindTime, so::kKindSeed})
        for (int offset : {0, 1, -1})
            rows.push_back({"a modifier", kind, parameter, 0, -1, KindValue(kind), KindRange(kind), offset, true,
                            false, {}});
    return rows;
}

class ExactIntegers : public paramwire_test::WiredSystem {
public:
    static int Int(ReferenceTarget* item, ParamID id) { return Block(item)->GetInt(id, 0); }

    // An operator holding P (index 0) of the reader's kind at `start`, the
    // reader (index 1) following it, and what the reader needs.
    void Build(const Reader& r, int start) {
        ui::ResetForTests();
        GetCOREInterface()->ResetScene();
        theHold.Reset();
        Interface* ip = GetCOREInterface();
        op = dataop_test::Make(RADudeda::GetPFDataOperatorDesc());
        INode* opNode = ip->CreateObjectNode(op, "Operator");
        {
            HoldSuspendGuard quiet;
            op->ControlBlock()->SetValue(RADudeda::kCtl_AutoUpdate, 0, 1);
        }
        p.assign(1, Add(kParameterClass));
        {
            HoldSuspendGuard quiet;
            Block(p[0])->SetValue(so::kParamType, 0, r.kind);
            ASSERT_TRUE(Block(p[0])->SetValue(KindValue(r.kind), 0, start));
        }
        reader = nullptr;
        output = nullptr;
        if (r.cid != Class_ID(0, 0)) {
            reader = Add(r.cid);
            theHold.Begin();
            if (r.modifier) {
                Block(reader)->SetValue(so::kParamType, 0, r.kind);
                Block(reader)->SetValue(KindOffset(r.kind), 0, r.offset);
                Block(reader)->SetValue(kModifierType, 0, 0);
                Block(reader)->SetValue(kUseAsModifier, 0, 1);
            } else {
                r.setup(Block(reader));
                if (r.cid == kOutputStandardClass) {
                    vector = Add(kVectorClass);
                    Item(reader)->SetInputNode(0, vector);
                }
                Block(reader)->SetValue(r.useE, 0, 1);
            }
            Item(reader)->SetInputNode(r.socket, p[0]);
            if (r.particles) {
                output = Add(kOutputStandardClass);
                Block(output)->SetValue(so::kOSParamDataType, 0, so::kOSScript);
                Block(output)->SetValue(so::kOSParamScriptType, 0, 0);  // Integer
                Block(output)->SetValue(so::kOSParamProceedType, 0, 2);   // post phase
                Item(output)->SetInputNode(0, reader);
            }
            theHold.Accept("Wire");
            ASSERT_EQ(Item(reader)->GetInputNode(r.socket), p[0]) << "the reader follows P";
        }
        AddSystem(ip, opNode);
        theHold.Reset();
    }

    // The particles' script integers after a run to tick 160 (each the same).
    static std::optional<int> ParticleInteger() {
        INode* node = GetCOREInterface()->GetINodeByName("System");
        auto* system = node ? dynamic_cast<PFSystemObject*>(node->GetObjectRef()) : nullptr;
        if (!system) return std::nullopt;
        node->EvalWorldState(160);
        ParticleEvent* event = system->Engine().NumEvents() > 0 ? system->Engine().GetEvent(0) : nullptr;
        IObject* container = event ? event->GetContainer() : nullptr;
        auto* ints = container ? dynamic_cast<IParticleChannelIntR*>(
                                     container->GetInterface(ParticleReadID(PARTICLECHANNEL_SCRIPTINTEGER)))
                               : nullptr;
        const int count = event->GetContainer()->Count();
        if (!ints || count == 0) return std::nullopt;
        for (int i = 1; i < count; ++i)
            if (ints->GetValue(i) != ints->GetValue(0)) return std::nullopt;
        return ints->GetValue(0);
    }

    // What a set of P to v through the block must give: the reader's value,
    // or nothing (refused). The block stores what code gives it, in its
    // range or not (only a spinner clamps what a person types); a value
    // shared or wired goes through a float controller, and a modifier's
    // result through the wire's float.
    static std::optional<long long> Expected(const Reader& r, long long v) {
        if (r.cid == Class_ID(0, 0)) return v;
        if (!FloatHolds(v)) return std::nullopt;
        const long long result = v + r.offset;
        if (r.modifier && !FloatHolds(result)) return std::nullopt;
        return result;
    }

    ReferenceTarget* reader = nullptr;
};

}  // namespace exact_integers
