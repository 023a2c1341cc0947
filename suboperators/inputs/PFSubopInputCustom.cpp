// Input Custom: class descriptor, blocks, sockets and output type, the data
// channel link with the exposure operations that keep it, the reference
// messages, the rollout, and the computation that copies the custom channel
// (plain mode) or the matched particles' values (own-system ID and proxy
// modes) into the output channel.
#include "suboperators/inputs/PFSubopInputCustom.h"

#include "core/CVNChannelInterfaces.h"
#include "core/CVNSelectDataChannel.h"
#include "core/CVNSimpleSubOperator.h"
#include "core/ICVNDataCreator.h"
#include "core/ICVNDataOperator.h"
#include "core/ICVNGlobalData.h"
#include "host/base/Assert.h"
#include "host/base/ParallelFor.h"
#include "host/base/Resources.h"
#include "host/object/Hold.h"
#include "host/object/RemapDir.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/particles/ParticleContainer.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Window.h"
#include "suboperators/module/DataChannelLink.h"
#include "suboperators/inputs/ProxyParticleLookup.h"
#include "suboperators/module/PFSubopClassDesc.h"
#include "suboperators/module/RolloutControls.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"

namespace SubOperators {
namespace {

// The ids tie these texts to their users: five label parameters in ParametersDesc, and 680 is the
// default item name that GetDefaultName returns.
const ResourceEntry kInputCustomStrings[] = {
    StringResource(666, "Data Handle"),   StringResource(672, "Data Channel"),
    StringResource(680, "Input Custom "), StringResource(802, "Use Proxy Particles"),
    StringResource(825, "I3 Usage"),      StringResource(1025, "Use I2"),
};
const ModuleResources kInputCustomResources(kInputCustomStrings, std::size(kInputCustomStrings));

// Dialog 379, the rollout (positions in dialog units; the layout is ours).
const DialogTemplate& RolloutTemplate() {
    // Built once, on the first call; the static storage keeps the returned reference valid for as
    // long as the module is loaded.
    static const DialogTemplate tmpl = [] {
        DialogTemplate t = RolloutDialog(117);
        t.items = {
            RolloutControl(WC_STATIC, 1449, SS_RIGHT, "Data Type:", 4, 4, 40, 8),
            RolloutControl(WC_STATIC, 1419, SS_LEFT, "<Undefined>", 48, 4, 56, 8),
            RolloutControl(WC_BUTTON, 1414, BS_GROUPBOX, "Data Channel:", 2, 15, 104, 28),
            RolloutControl(CUSTBUTTONWINDOWCLASS, 1452, WS_TABSTOP, "None", 6, 26, 96, 12),
            RolloutControl(WC_BUTTON, 1472, BS_AUTOCHECKBOX | WS_TABSTOP, "Use O1 As Proxy Particles", 4, 47, 100, 10),
            RolloutControl(WC_BUTTON, 1349, BS_AUTOCHECKBOX | WS_TABSTOP, "Use I2 As Particle IDs", 4, 59, 100, 10),
            RolloutControl(WC_BUTTON, 1415, BS_GROUPBOX, "Proxy System Indexing:", 2, 72, 104, 43),
            RolloutControl(WC_BUTTON, 1475, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, "Single Proxy System", 6, 82,
                           96, 10),
            RolloutControl(WC_BUTTON, 1476, BS_AUTORADIOBUTTON, "Use I3 As System Index", 6, 92, 96, 10),
            RolloutControl(WC_BUTTON, 1477, BS_AUTORADIOBUTTON, "Use I3 As Compound Index", 6, 102, 96, 10),
        };
        return t;
    }();
    return tmpl;
}

// The entry stores the address of the template, so the call here builds it while this table is
// initialised. That is sound because RolloutTemplate returns a static, not a temporary.
const ResourceEntry kInputCustomDialogs[] = {{RT_DIALOG, 379, &RolloutTemplate(), 1}};
const ModuleResources kInputCustomDialogResources(kInputCustomDialogs, std::size(kInputCustomDialogs));

// Turns a missing string into an empty one, so callers can pass the result on without a null test.
const char* Text(int id) {
    const char* text = GetString(id);
    return text ? text : "";
}

constexpr Class_ID kPairChannelClassID(0x6bdb0403, kParticleClassWord);
constexpr Class_ID kComplexChannelClassID(0x6bdb0404, kParticleClassWord);

// The rollout: the item lays it out; the link button (1452) asks the item to
// run the pick.
SubopRolloutProc theInputCustomDlgProc(UpdateInputCustomControls, {}, {{1452, kMsgSubOperatorRolloutBase + 1, 3}});

const SubopClassInfo kPFSubopInputCustomInfo = {kPFSubopInputCustomClassID, "InputCustom", 679, 682, 681, 773};

// The box bitmaps: active, invalid, inactive.
constexpr SubopIcons kIcons{827, 849, 826};

// A function-local static is built on first use. ParametersDesc and theBlocks need the descriptor
// while the module's globals are still being initialised, and this way it exists whatever their
// order.
PFSubopClassDescFor<PFSubopInputCustom>& TheDesc() {
    static PFSubopClassDescFor<PFSubopInputCustom> desc(kPFSubopInputCustomInfo);
    return desc;
}

ParamBlockDesc2& ParametersDesc() {
    // Data_Type, Data_Channel and Data_Handle have no p_ui entry: no control edits them directly,
    // and UpdateInputCustomControls shows the type and the link name instead. The three radio
    // buttons store their index in I3_Usage, so 1475 gives 0, 1476 gives 1 and 1477 gives 2; the
    // socket methods and CalculateData test these numbers.
    static ParamBlockDesc2 desc(
        0, "Parameters", 103, &TheDesc(), P_AUTO_CONSTRUCT | P_AUTO_UI, 0, 379, 103, 0, &theInputCustomDlgProc,
        kCustomDataType, "", TYPE_INT, P_RESET_DEFAULT, 0, p_default, 0, p_end, kCustomDataChannel, "Data_Channel",
        TYPE_REFTARG, 0, 672, p_sclassID, kSubOperatorSuperClassID, p_end, kCustomDataHandle, "Data_Handle", TYPE_INT, P_RESET_DEFAULT, 666, p_default, 0,
        p_end, kCustomUseProxyParticles, "Use_Proxy_Particles", TYPE_BOOL, P_RESET_DEFAULT, 802, p_default, FALSE, p_ui,
        TYPE_SINGLECHECKBOX, 1472, p_end, kCustomUseI2, "Use_I2", TYPE_BOOL, P_RESET_DEFAULT, 1025, p_default, FALSE,
        p_ui, TYPE_SINGLECHECKBOX, 1349, p_end, kCustomI3Usage, "I3_Usage", TYPE_RADIOBTN_INDEX, P_RESET_DEFAULT, 825,
        p_default, 0, p_ui, TYPE_RADIO, 3, 1475, 1476, 1477, p_end, p_end);
    return desc;
}

// Builds the descriptor and its blocks in their order when the module loads.
const SubopBlockDescs theBlocks(ParametersDesc, &TheDesc(), 3);

// ---- copying values into the output ----

// Where the values come from: the own container's custom channel (plain
// mode) or one match per particle.
struct Source {
    // Interface id under which the readers look up values on a source channel. A non-null
    // `matches` selects the matched copy and `plainChannel` is then ignored. `matches` points to a
    // local vector of CalculateData, so a Source must not outlive that call.
    Interface_ID readID;
    IObject* plainChannel = nullptr;
    const std::vector<ProxyMatch>* matches = nullptr;
    int count = 0;
    ParticleFilter filter;
};

// Plain mode: absent channel, the default; global, its value (the filter is
// not consulted); per particle, the value or, for a filtered-out particle,
// the default.
template <class T>
void CopyPlain(IParticleChannelValueW<T>* out, const IParticleChannelValueR<T>* in, const Source& s, const T& def) {
    if (!in) {
        out->SetValue(def);
        return;
    }
    if (in->IsGlobal()) {
        out->SetValue(in->GetValue());
        return;
    }
    std::span<const T> values = in->GetValues();
    std::span<T> target = out->GetWritableValues();
    // The smallest of the three sizes keeps both reads and writes in bounds. With 100 output
    // entries, 80 source values and a count of 100, n is 80 and entries 80 to 99 are filled by the
    // last loop.
    const size_t n = std::min({target.size(), values.size(), size_t(s.count)});
    const T* from = values.data();
    T* to = target.data();
    // The spans are fetched before the threads start. Each range writes only its own indices and
    // the source and filter are only read, so no lock is needed.
    zava::ParallelFor(n, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) to[i] = s.filter.Passes(int(i)) ? from[i] : def;
    });
    // Runs when the source holds fewer values than the output, so that the tail is not left
    // unwritten.
    for (size_t i = n; i < target.size(); ++i) target[i] = def;
}

// One channel the matches read: its reader and how many values it holds.
template <class T>
struct MatchedChannel {
    // An entry whose channel lacks the wanted interface keeps a null reader and size 0; its
    // particles then get the default.
    IObject* channel = nullptr;
    const IParticleChannelValueR<T>* reader = nullptr;
    int size = 0;
};

// Matched modes: always per particle. The channels the matches read are
// few (one per proxy container): each one's reader and size are taken once,
// on this thread, in the order the particles first name them (asking a
// global channel for its values expands them, which no two threads may do
// at once). The particles are then copied on every thread, each range
// looking a channel up again only when it differs from the previous
// particle's.
template <class T, class ReaderOf>
void CopyMatched(IParticleChannelValueW<T>* out, ReaderOf readerOf, const Source& s, const T& def) {
    std::span<T> target = out->GetWritableValues();
    const std::vector<ProxyMatch>& matches = *s.matches;
    std::vector<MatchedChannel<T>> channels;
    IObject* last = nullptr;
    // This pass must cover every particle the parallel pass can look up, since that pass searches
    // the list but cannot add to it.
    const size_t matched = std::min(matches.size(), target.size());
    for (size_t i = 0; i < matched; ++i) {
        IObject* channel = matches[i].channel;
        // `last` spares the search for a run of particles naming the same channel. For channels A,
        // A, B, A the second A stops here, the final A is found by the scan below, and the list
        // ends up as A, B.
        if (!channel || channel == last) continue;
        last = channel;
        bool known = false;
        for (const MatchedChannel<T>& c : channels) known = known || c.channel == channel;
        if (known) continue;
        // The entry is added even when the reader is null, so the channel is not queried again and
        // the second pass still finds it.
        MatchedChannel<T> c{channel, readerOf(channel), 0};
        if (c.reader) c.size = static_cast<int>(c.reader->GetValues().size());
        channels.push_back(c);
    }
    T* to = target.data();
    // From here on `channels` is not modified, so pointers into it stay valid and all threads may
    // read it.
    zava::ParallelFor(target.size(), [&](size_t begin, size_t end) {
        const MatchedChannel<T>* current = nullptr;
        for (size_t i = begin; i < end; ++i) {
            // The output may have more entries than there are matches; a default-constructed match
            // stands in for those past the end.
            const ProxyMatch match = i < matches.size() ? matches[i] : ProxyMatch();
            // A match without a channel leaves `current` as it was, so a later particle with the
            // same channel as before needs no new search.
            if (match.channel && (!current || current->channel != match.channel))
                for (const MatchedChannel<T>& c : channels)
                    if (c.channel == match.channel) current = &c;
            // Each condition guards the read that follows. With 50 values in the channel, index 49
            // is read, while -1 and 50 give the default.
            const bool readable = match.channel && current && current->reader && match.index >= 0 &&
                                  match.index < current->size;
            to[i] = readable ? current->reader->GetValue(match.index) : def;
        }
    });
}

// A null output part is skipped without an error. In matched mode `readerOf` runs once per
// distinct channel, in plain mode at most once; it is not called with a null channel, which the
// readers would dereference.
template <class T, class ReaderOf>
void Transfer(IParticleChannelValueW<T>* out, ReaderOf readerOf, const Source& s, const T& def) {
    if (!out) return;
    if (s.matches)
        CopyMatched<T>(out, readerOf, s, def);
    else
        CopyPlain<T>(out, s.plainChannel ? readerOf(s.plainChannel) : nullptr, s, def);
}

// The read interface of a simple type under the custom channel's id.
template <class T>
auto SimpleReader(Interface_ID id) {
    // The id is captured by value, so the reader stays usable after SimpleReader returns. The cast
    // gives null for a channel of another value type, and both copy routines turn a null reader
    // into defaults.
    return [id](IObject* channel) -> const IParticleChannelValueR<T>* {
        return dynamic_cast<IParticleChannelValueR<T>*>(channel->GetInterface(id));
    };
}

template <class Composite, class Part>
auto PartReader(Interface_ID id, Part* (Composite::*part)()) {
    // Reaches one part of a composite channel through a member function pointer, so Transfer can
    // treat, say, the Point3 part of a pair like a simple channel. A channel that is not of the
    // composite type gives null, which leads to defaults.
    return [id, part](IObject* channel) -> const Part* {
        auto* composite = dynamic_cast<Composite*>(channel->GetInterface(id));
        return composite ? (composite->*part)() : nullptr;
    };
}

// A new channel of the class, sized to n; null (and nothing left behind) when
// it cannot be made or sized.
IObject* CreateOutput(Class_ID classID, int n) {
    // The caller owns the result: CalculateData either stores it as the container's output or
    // deletes it when Fill fails.
    IObject* channel = CreateParticleChannel(classID);
    if (!channel) return nullptr;
    auto* amount = static_cast<IParticleChannelAmountW*>(channel->GetInterface(PARTICLECHANNELAMOUNTW_INTERFACE));
    if (!amount || !amount->SetCount(n)) {
        channel->DeleteIObject();
        return nullptr;
    }
    return channel;
}

template <class T>
bool FillSimple(IObject* out, ULONG word, const Source& s, const T& def) {
    // `word` selects the interface written to, while the source is read through `s.readID`. Only a
    // missing write interface is a failure; a missing source still succeeds and leaves the default
    // everywhere.
    auto* write = dynamic_cast<IParticleChannelValueW<T>*>(out->GetInterface(ParticleWriteID(word)));
    if (!write) return false;
    Transfer<T>(write, SimpleReader<T>(s.readID), s, def);
    return true;
}

// Fills the output of the data type; false when it lacks its write interface.
bool Fill(int type, IObject* out, const Source& s) {
    const Point3 origin(0.0f, 0.0f, 0.0f);
    switch (type) {
        case 1:
            return FillSimple<bool>(out, kBoolChannelWord, s, false);
        case 2:
            return FillSimple<int>(out, kIntChannelWord, s, 0);
        case 3:
            return FillSimple<float>(out, kFloatChannelWord, s, 0.0f);
        case 4:
            return FillSimple<PreciseTimeValue>(out, kPTVChannelWord, s, PreciseTimeValue(0));
        case 5:
            return FillSimple<Point3>(out, kPoint3ChannelWord, s, origin);
        case 6:
            // The default is the identity rotation rather than four zeros, so particles without a
            // value still get a unit quaternion.
            return FillSimple<Quat>(out, kQuatChannelWord, s, Quat(0.0f, 0.0f, 0.0f, 1.0f));
        case 7:
            return FillSimple<Matrix3>(out, kMatrix3ChannelWord, s, Matrix3());
        // The parts are copied one after the other from the same Source, so in matched mode a
        // particle's integer and point come from the same matched particle. In plain mode one part
        // may be global while the other is per particle.
        case 8: {
            auto* write = dynamic_cast<IParticleChannelPairW*>(out->GetInterface(ParticleWriteID(kPairChannelWord)));
            if (!write) return false;
            Transfer<int>(write->GetIntChannel(), PartReader(s.readID, &IParticleChannelPairR::GetIntChannel), s, 0);
            Transfer<Point3>(write->GetPoint3Channel(), PartReader(s.readID, &IParticleChannelPairR::GetPoint3Channel),
                             s, origin);
            return true;
        }
        // Works like the pair, with a time part as a third transfer.
        case 9: {
            auto* write =
                dynamic_cast<IParticleChannelComplexW*>(out->GetInterface(ParticleWriteID(kComplexChannelWord)));
            if (!write) return false;
            Transfer<int>(write->GetIntChannel(), PartReader(s.readID, &IParticleChannelComplexR::GetIntChannel), s, 0);
            Transfer<Point3>(write->GetPoint3Channel(),
                             PartReader(s.readID, &IParticleChannelComplexR::GetPoint3Channel), s, origin);
            Transfer<PreciseTimeValue>(write->GetTimeChannel(),
                                       PartReader(s.readID, &IParticleChannelComplexR::GetTimeChannel), s,
                                       PreciseTimeValue(0));
            return true;
        }
        // A type without a case writes nothing, and CalculateData then deletes the channel it
        // made.
        default:
            return false;
    }
}

Class_ID OutputClassOf(int type) {
    switch (type) {
        case 8:
            return kPairChannelClassID;
        case 9:
            return kComplexChannelClassID;
        default: {
            // The position in the table is the data type code, so the order must agree with the
            // cases in Fill: type 5 selects the Point3 class here and the Point3 copy there. Codes
            // outside 1 to 7 that reach this point yield class word 0.
            static const ULONG classes[] = {0,
                                            kBoolChannelClassWord,
                                            kIntChannelClassWord,
                                            kFloatChannelClassWord,
                                            kPTVChannelClassWord,
                                            kPoint3ChannelClassWord,
                                            kQuatChannelClassWord,
                                            kMatrix3ChannelClassWord};
            return ParticleChannelClassID(type >= 1 && type <= 7 ? classes[type] : 0);
        }
    }
}

const char* TypeName(int code) {
    // Indexed by data type code, 0 to 10. A code outside that range shows the same text as code 0,
    // which keeps the lookup inside the table.
    static const int ids[] = {250, 159, 141, 162, 220, 119, 161, 160, 558, 559, 543};
    return Text(code >= 0 && code <= 10 ? ids[code] : 250);
}

IPDViewItem* ViewItemOf(ReferenceTarget* target) { return GetPDViewItemInterface(target); }

}  // namespace

ClassDesc2* GetPFSubopInputCustomDesc() { return &TheDesc(); }

// ---- the item ----

PFSubopInputCustom::PFSubopInputCustom() : WithDataChannelLink(kIcons) { TheDesc().MakeAutoParamBlocks(this); }

ClassDesc* PFSubopInputCustom::GetClassDesc() { return &TheDesc(); }

ReferenceTarget* PFSubopInputCustom::GetDataChannel() { return ChannelLink().Creator(); }

// A fresh helper is made on each call from the block and two parameter ids; the link itself is
// kept in the block, as the Data_Channel reference and the Data_Handle number.
DataChannelLink PFSubopInputCustom::ChannelLink() const { return {m_pblock, kCustomDataChannel, kCustomDataHandle}; }

CVNRawDataType PFSubopInputCustom::GetOutputType() {
    if (!m_pblock) return CVNRawDataType::Undef;
    const int type = m_pblock->GetInt(kCustomDataType, 0);
    // A stored code outside 1 to 10 is reported as undefined, not cast to a type that does not
    // exist.
    return type >= 1 && type <= 10 ? CVNRawDataType(type) : CVNRawDataType::Undef;
}

// Sockets are addressed by position, so the count is set by the last one in use, not by how many
// are in use. Proxy mode with I3_Usage 1 and Use_I2 off gives 3, and GetInputType reports the
// unused second socket as undefined. Without proxy mode, I3_Usage has no effect and Use_I2 alone
// gives 2.
int PFSubopInputCustom::NumInputs() {
    if (!m_pblock || m_pblock->GetInt(kCustomDataType, 0) == CVNRawDataType::Object.Type()) return 0;
    const bool proxy = m_pblock->GetInt(kCustomUseProxyParticles, 0) != 0;
    if (proxy && m_pblock->GetInt(kCustomI3Usage, 0) != 0) return 3;
    if (m_pblock->GetInt(kCustomUseI2, 0)) return 2;
    return proxy ? 1 : 0;
}

CVNRawDataType PFSubopInputCustom::GetInputType(int i) {
    if (!m_pblock || m_pblock->GetInt(kCustomDataType, 0) == CVNRawDataType::Object.Type())
        return CVNRawDataType::Undef;
    const bool proxy = m_pblock->GetInt(kCustomUseProxyParticles, 0) != 0;
    switch (i) {
        case 0:
            return proxy ? CVNRawDataType::Object : CVNRawDataType::Undef;
        case 1:
            // In compound mode (I3_Usage 2) the second socket keeps its place but has no type,
            // even if Use_I2 is still ticked. CalculateData and the rollout apply the same
            // condition, so the three must change together.
            if (proxy && m_pblock->GetInt(kCustomI3Usage, 0) == 2) return CVNRawDataType::Undef;
            return m_pblock->GetInt(kCustomUseI2, 0) ? CVNRawDataType::Int : CVNRawDataType::Undef;
        case 2:
            // The settings are not tested here; NumInputs counts this socket only in proxy mode
            // with a non-zero I3_Usage.
            return CVNRawDataType::Int;
        default:
            return CVNRawDataType::Undef;
    }
}

const char* PFSubopInputCustom::GetDefaultName() { return Text(680); }

bool PFSubopInputCustom::GetDynamicName(CStr& name, bool& extra) {
    extra = false;
    if (!m_pblock) return false;
    name = LinkedItemName(GetDataChannel());
    return true;
}

bool PFSubopInputCustom::IsValid() {
    // Only an undetermined state is examined, so a verdict already stored stands. A missing block
    // or a link target without a view item settles it as invalid before the base class is asked.
    if (m_validity == kValidityUndetermined && (!m_pblock || !ViewItemOf(GetDataChannel())))
        m_validity = kValidityInvalid;
    return CVNSimpleSubOperator::IsValid();
}

// ---- the link ----

bool PFSubopInputCustom::CopyDataType() {
    if (!m_pblock) return false;
    IPDViewItem* linked = ViewItemOf(GetDataChannel());
    // The type is taken from the first input of the linked item; without a view item it becomes
    // undefined.
    const int type = linked ? linked->GetInputType(0).Type() : CVNRawDataType::Undef.Type();
    // Answers true only when the stored type really changed. NotifyRefChanged relies on this:
    // writing Data_Type sends its own change message, which does the follow-up work.
    if (m_pblock->GetInt(kCustomDataType, 0) == type) return false;
    m_pblock->SetValue(kCustomDataType, 0, type);
    return true;
}

bool PFSubopInputCustom::GetNodeList(Tab<INode*>& nodes, TimeValue t) {
    if (GetOutputType() != CVNRawDataType::Object) return false;
    // Delegates to the linked item. A link without the exposure interface still answers true and
    // leaves the node list as it was.
    if (ICVNDataExposure* linked = GetDataExposureInterface(GetDataChannel())) linked->GetNodeList(nodes, t);
    return true;
}

// Counts by the stored handle, not by the reference.
int PFSubopInputCustom::NumDataChannelLinks() { return ChannelLink().Handle() != 0 ? 1 : 0; }

bool PFSubopInputCustom::LinkDataChannel(ReferenceTarget* creator) { return ChannelLink().LinkTo(creator, Text(167)); }

void PFSubopInputCustom::PickDataChannel() {
    const bool proxy = m_pblock && m_pblock->GetInt(kCustomUseProxyParticles, 0) != 0;
    LinkDataChannel(SelectOutputNewSubop(this, 5, proxy));
}

// ---- rollout ----

void UpdateInputCustomControls(HWND dialog, IParamBlock2* block) {
    if (!block) return;
    const int type = block->GetInt(kCustomDataType, 0);
    const bool proxy = block->GetInt(kCustomUseProxyParticles, 0) != 0;
    const bool object = type == CVNRawDataType::Object.Type();
    SetControlText(dialog, 1419, TypeName(type));
    SetControlText(dialog, 1452, LinkedItemName(block->GetReferenceTarget(kCustomDataChannel, 0)).data());
    auto enable = [dialog](int id, bool on) { EnableControl(dialog, id, on); };
    enable(1472, !object);
    // The I2 box is greyed in compound mode, where that socket has no type.
    enable(1349, !object && (!proxy || block->GetInt(kCustomI3Usage, 0) != 2));
    for (int id : {1415, 1475, 1476, 1477}) enable(id, !object && proxy);
}

// ---- reference messages ----

RefResult PFSubopInputCustom::NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                                               RefMessage message) {
    // Receivers turn a PartID back into a ReferenceTarget pointer, as the kMsgItemDeleted case
    // does. The object must therefore be converted to that base first; casting `this` directly
    // could give a different address.
    const PartID self = reinterpret_cast<PartID>(static_cast<ReferenceTarget*>(this));
    auto base = [&] { return CVNSimpleSubOperator::NotifyRefChanged(changeInt, hTarget, partID, message); };
    const bool fromParameters = m_pblock && hTarget == m_pblock;
    if (fromParameters && message == REFMSG_CHANGE) {
        const ParamID id = m_pblock->LastNotifyParamID();
        switch (id) {
            case kCustomDataChannel:
                // While a preset is being saved, a change of the link is neither processed nor
                // passed on.
                if (m_presetSaveMode) return REF_STOP;
                // The type is copied only while an undo hold is open, so the write is recorded
                // with the link change. During undo or redo no hold is open, and the stored type
                // is restored by its own record. After a copy the message can stop here, because
                // the Data_Type change has gone through this method itself.
                if (theHold.Holding() && CopyDataType()) {
                    NotifyDependents(FOREVER, self, kMsgItemBoxChanged);
                    return REF_STOP;
                }
                VerifyValidity();
                RefreshUI(kRolloutCommandLayout);
                UpdatePViewUI(id);
                return base();
            case kCustomDataHandle:
                // The handle accompanies the link, so a change to it alone is not passed on.
                return REF_STOP;
            case kCustomDataType:
            case kCustomUseProxyParticles:
            case kCustomI3Usage:
            case kCustomUseI2:
                // The rollout does not read Use_I2 when it enables controls, so that parameter
                // needs no new layout.
                if (id != kCustomUseI2) RefreshUI(kRolloutCommandLayout);
                // These settings can change the number or types of the sockets, so existing wires
                // are checked again, but only when the result can join an open undo record.
                if (theHold.Holding()) VerifyInputIntegrity(true);
                NotifyDependents(FOREVER, self, kMsgInputTypesChanged);
                VerifyValidity();
                UpdatePViewUI(id);
                return base();
            default:
                UpdatePViewUI(id);
                return base();
        }
    }
    // A rename reaches this item through its block. The link button and the item's dynamic name
    // both show the linked name, so both are refreshed.
    if (fromParameters && message == REFMSG_NODE_NAMECHANGE) {
        RefreshUI(kRolloutCommandLayout);
        UpdatePViewUI(kCustomDataChannel);
        NotifyDependents(FOREVER, self, kMsgItemBoxChanged);
        return base();
    }
    switch (message) {
        case kMsgInputTypesChanged:
            if (!theHold.Holding()) return base();
            // The linked item may have changed its type. If the copy took place, the nested
            // Data_Type message has already checked the wires and told the dependents; otherwise
            // the wires are checked here.
            if (CopyDataType()) return REF_SUCCEED;
            VerifyInputIntegrity(true);
            return base();
        case kMsgItemDeleted:
            if (fromParameters && m_pblock && partID &&
                reinterpret_cast<ReferenceTarget*>(partID) == GetDataChannel()) {
                // The handle is cleared before the reference, so when the Data_Channel change is
                // announced NumDataChannelLinks already answers 0.
                m_pblock->SetValue(kCustomDataHandle, 0, 0);
                m_pblock->SetValue(kCustomDataChannel, 0, static_cast<ReferenceTarget*>(nullptr));
            }
            return base();
        case kMsgSubOperatorRolloutBase:
            // For this message partID carries the parameter map whose rollout is to be laid out.
            RefreshUI(kRolloutCommandLayout, reinterpret_cast<IParamMap2*>(partID));
            return REF_STOP;
        case kMsgSubOperatorRolloutBase + 1:
            PickDataChannel();
            return REF_STOP;
        default:
            return base();
    }
}

RefTargetHandle PFSubopInputCustom::Clone(RemapDir& remap) { return CloneInto(new PFSubopInputCustom, remap); }

// ---- computation ----

bool PFSubopInputCustom::CalculateData(IObject* container, ICVNGlobalData* globals) {
    // The caller must come with an empty output slot and the container not yet marked valid; an
    // output stored earlier would otherwise be overwritten below.
    HostCheck(outputData(container) == nullptr, "PFSubopInputCustom", 452);
    HostCheck(!validData(container), "PFSubopInputCustom", 453);
    // Two kinds of early exit follow. Those up to the socket checks return false and leave the
    // container unmarked; the later ones use validWithoutOutput, which marks it valid with a null
    // output and returns true.
    if (!container || !m_pblock || !globals) return false;
    auto* cc = static_cast<IChannelContainer*>(container->GetInterface(CHANNELCONTAINER_INTERFACE));
    auto* amount = static_cast<IParticleChannelAmountR*>(container->GetInterface(PARTICLECHANNELAMOUNTR_INTERFACE));
    if (!cc || !amount) return false;
    const int count = amount->Count();
    if (count < 1) return false;
    const bool proxy = m_pblock->GetInt(kCustomUseProxyParticles, 0) != 0;
    const bool useI2 = m_pblock->GetInt(kCustomUseI2, 0) != 0;
    const int i3Usage = m_pblock->GetInt(kCustomI3Usage, 0);
    if (proxy && !GetInputNode(0)) return false;
    // Socket I2 is not in use in compound mode, so it need not be wired there.
    const bool i2InUse = useI2 && !(proxy && i3Usage == 2);
    if (i2InUse && !GetInputNode(1)) return false;

    auto validWithoutOutput = [&] {
        _validData(container) = true;
        _outputData(container) = nullptr;
        return true;
    };
    Source source;
    source.count = count;
    IObject* filterData = GetFilterData(container, globals);
    auto* pass = ChannelPart<IParticleChannelBoolR>(filterData, ParticleReadID(kBoolChannelWord));
    if (pass) {
        // A global false lets no particle through, so there is no output. A global true leaves the
        // span empty, which ParticleFilter reads as everyone passing.
        if (pass->IsGlobal()) {
            if (!pass->GetValue()) return validWithoutOutput();
        } else {
            // The span views the filter channel's own storage, so that channel must stay alive
            // until Fill is done. One with fewer flags than particles is rejected, since Passes
            // indexes it without a bounds check.
            source.filter.pass = pass->GetValues();
            if (static_cast<int>(source.filter.pass.size()) < count) return validWithoutOutput();
        }
    } else if (GetFilterNode()) {
        // A wired filter that delivers no boolean channel gives no output, instead of being taken
        // as letting everyone pass.
        return validWithoutOutput();
    }
    const int type = m_pblock->GetInt(kCustomDataType, 0);
    if (type <= 0 || type >= CVNRawDataType::Object.Type()) return validWithoutOutput();
    ICVNDataCreator* creator = GetDataCreatorInterface(GetDataChannel());
    if (!creator) return validWithoutOutput();
    // The low four bits of the id's first part are compared with the type code: for type 5 they
    // must equal 5.
    source.readID = creator->GetReadInterfaceID();
    // The type copy follows the Output New only inside undo holds; a channel
    // whose current type differs is not read through the stale one.
    if (static_cast<int>(source.readID.PartA() & 0xF) != type) return validWithoutOutput();

    // Declared outside the branch because `source.matches` points to it until Fill has finished.
    std::vector<ProxyMatch> matches;
    if (proxy || useI2) {
        ProxyLookupRequest request;
        request.container = container;
        request.globals = globals;
        request.count = count;
        // CopyMatched does not test the filter, so in the matched modes it has to be applied
        // through this request.
        request.filter = source.filter;
        request.readID = source.readID;
        request.useProxyParticles = proxy;
        request.useI2 = useI2;
        request.i3Usage = i3Usage;
        request.o1 = GetInputNode(0);
        request.i2 = GetInputNode(1);
        request.i3 = GetInputNode(2);
        if (!RunProxyParticleLookup(request, matches)) return validWithoutOutput();
        source.matches = &matches;
    } else {
        // A local-scope channel is looked up under the current action node, any other under null.
        // If no channel is found the output is still made, filled with the type's default.
        source.plainChannel = cc->GetPrivateInterface(source.readID, nullptr,
                                                      creator->IsLocalScope() ? globals->GetActionNode() : nullptr);
    }

    IObject* output = CreateOutput(OutputClassOf(type), count);
    // A channel that Fill could not write has no other owner yet, so it is deleted here.
    if (output && !Fill(type, output, source)) {
        output->DeleteIObject();
        output = nullptr;
    }
    // The container is marked valid even when no output could be made, although the method then
    // returns false. On success the output slot takes over the channel.
    _validData(container) = true;
    if (output) _outputData(container) = output;
    UpdateShowData(TimeValue(globals->GetTimeEnd()));
    return output != nullptr;
}

}  // namespace SubOperators
