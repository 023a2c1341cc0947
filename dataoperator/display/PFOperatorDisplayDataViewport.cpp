// Display Data in the viewports (its IPFViewport part): per container, one
// line of text at the screen position of each shown particle, made of its ID
// ("<id>> "), the prefix and a blank, and the value the operator's step last
// wrote into its display channels, in the text forms of core/ValueText.h.
//
// Lines are built in one reused string, so no text has a fixed limit: a
// prefix of any length draws and is measured whole. A line is drawn when it
// has an ID or a value; a display channel the step did not write shows
// "???". The same rules decide whether MaybeEnlargeViewportRect grows a
// redraw rectangle, so a damage-only redraw covers every drawn text.
#include <charconv>
#include <span>
#include <string>
#include <string_view>

#include "core/CVNChannelInterfaces.h"
#include "core/ValueText.h"
#include "dataoperator/display/DisplayDataStrings.h"
#include "dataoperator/display/DisplayDataText.h"
#include "dataoperator/display/PFOperatorDisplayData.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "host/base/Assert.h"
#include "host/params/IParamBlock2.h"
#include "host/particles/KeyedGroupChannel.h"
#include "host/particles/ParticleContainer.h"
#include "host/scene/HostServices.h"
#include "host/scene/INode.h"
#include "host/scene/Viewport.h"

namespace RADudeda {

namespace {

constexpr const char* kSourceName = "PFOperatorDisplayData";

template <class I>
I* Part(IObject* object, Interface_ID id) {
    return object ? static_cast<I*>(object->GetInterface(id)) : nullptr;
}

// The read interface of one of the operator's display channels, or null.
template <class I>
I* DisplayChannel(IChannelContainer* cc, ULONG word, Object* owner) {
    // The word serves twice: it finds the channel that is private to the owner, then the read
    // interface on that channel.
    IObject* channel = cc->GetPrivateInterface(ParticleReadID(word), owner, nullptr);
    return channel ? static_cast<I*>(channel->GetInterface(ParticleReadID(word))) : nullptr;
}

Point3 ColorOf(COLORREF c) { return Point3(GetRValue(c) / 255.0f, GetGValue(c) / 255.0f, GetBValue(c) / 255.0f); }

// The display channels a data type and its show-as choice read.
struct ValueSource {
    // Borrowed pointers, set by FindValueSource for the chosen form only. Null means either that
    // the form does not use the channel or that the container lacks it; for types 8 and 9
    // ValueText finds the form by looking for the pointer that is set.
    IParticleChannelBoolR* boolean = nullptr;
    IParticleChannelIntR* integer = nullptr;
    IParticleChannelFloatR* real = nullptr;
    IParticleChannelPTVR* time = nullptr;
    IParticleChannelPoint3R* vector = nullptr;
    IParticleChannelQuatR* quat = nullptr;
    int dataType = 0;
    int quatShowAs = 0;
    bool worldUnits = false;
    int precision = 0;
    // ValueText returns views into these strings, so the ValueSource has to outlive the views;
    // Display keeps it for the whole loop.
    std::string trueText, falseText, unknownText;
};

ValueSource FindValueSource(IChannelContainer* cc, Object* owner, IParamBlock2* block, int dataType) {
    ValueSource s;
    s.dataType = dataType;
    s.quatShowAs = block->GetInt(kDD_QuaternionShowAs, 0);
    auto vector = [&] { s.vector = DisplayChannel<IParticleChannelPoint3R>(cc, kDisplayVectorWord, owner); };
    auto integer = [&] { s.integer = DisplayChannel<IParticleChannelIntR>(cc, kDisplayIntWord, owner); };
    auto time = [&] { s.time = DisplayChannel<IParticleChannelPTVR>(cc, kDisplayTimeWord, owner); };
    auto real = [&] { s.real = DisplayChannel<IParticleChannelFloatR>(cc, kDisplayRealWord, owner); };
    switch (dataType) {
        case 1:
            s.boolean = DisplayChannel<IParticleChannelBoolR>(cc, kDisplayBoolWord, owner);
            break;
        case 2:
            integer();
            break;
        case 3:
            real();
            s.worldUnits = block->GetInt(kDD_RealShowAs, 0) == 3;
            break;
        case 4:
            time();
            break;
        case 5:
            vector();
            s.worldUnits = block->GetInt(kDD_VectorShowAs, 0) == 3;
            break;
        case 6:
            // Choice 2 reads the quaternion; choice 0 needs an axis and an angle and so reads two
            // channels; any other choice reads the vector alone.
            if (s.quatShowAs == 2) {
                s.quat = DisplayChannel<IParticleChannelQuatR>(cc, kDisplayQuatWord, owner);
            } else {
                vector();
                if (s.quatShowAs == 0) real();
            }
            break;
        case 7:
            vector();
            break;
        case 8: {
            if (block->GetInt(kDD_PairShowAs, 0) == 0)
                vector();
            else
                integer();
            break;
        }
        case 9: {
            // Choice 0 is read as a vector, 4 as a time, and the rest, 1 to 3 among them, as an
            // integer.
            const int show = block->GetInt(kDD_ComplexShowAs, 0);
            if (show == 0)
                vector();
            else if (show == 4)
                time();
            else
                integer();
            break;
        }
        default:
            break;
    }
    s.precision = ClampDisplayPrecision(block->GetInt(kDD_Precision, 0));
    s.trueText = GetStringOrEmpty(IDS_DD_TRUE);
    s.falseText = GetStringOrEmpty(IDS_DD_FALSE);
    s.unknownText = GetStringOrEmpty(IDS_DD_UNKNOWN_VALUE);
    return s;
}

// The value text of particle i; empty view for a type without value.
std::string_view ValueText(const ValueSource& s, int i, std::string& scratch) {
    using namespace CorvaneShared;
    auto integerText = [&](int v) {
        // Sixteen characters hold the longest 32-bit value, -2147483648 with its eleven, so the
        // conversion has room. The buffer dies on return, which is why the digits are copied to
        // scratch; the view lasts until the next call reuses that string.
        char buffer[16];
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
        scratch.assign(buffer, ec == std::errc() ? end : buffer);
        return std::string_view(scratch);
    };
    switch (s.dataType) {
        case 1:
            if (!s.boolean) return s.unknownText;
            return s.boolean->GetValue(i) ? s.trueText : s.falseText;
        case 2:
            return s.integer ? integerText(s.integer->GetValue(i)) : std::string_view(s.unknownText);
        case 3:
            if (!s.real) return s.unknownText;
            if (s.worldUnits) {
                scratch = GetCOREInterface()->FormatUniverseValue(s.real->GetValue(i));
                return scratch;
            }
            return FloatToText(s.real->GetValue(i), s.precision);
        case 4:
            return s.time ? std::string_view(TimeToText(s.time->GetValue(i).Tick())) : std::string_view(s.unknownText);
        case 5:
        case 7:
            if (!s.vector) return s.unknownText;
            if (s.dataType == 5 && s.worldUnits) return WorldPoint3ToText(&s.vector->GetValue(i).x);
            return Point3ToText(&s.vector->GetValue(i).x, s.precision);
        case 6:
            if (s.quatShowAs == 2) {
                if (!s.quat) return s.unknownText;
                const Quat& q = s.quat->GetValue(i);
                const float v[4] = {q.x, q.y, q.z, q.w};
                return QuatToText(v, s.precision);
            }
            if (!s.vector) return s.unknownText;
            // Angle and axis need both channels. If the angle is missing, the axis alone is
            // written as a plain vector instead of the unknown text.
            if (s.quatShowAs == 0 && s.real)
                return AngleAxisToText(&s.vector->GetValue(i).x, s.real->GetValue(i), s.precision);
            return Point3ToText(&s.vector->GetValue(i).x, s.precision);
        case 8:
        case 9:
            if (s.vector) return Point3ToText(&s.vector->GetValue(i).x, s.precision);
            if (s.integer) return integerText(s.integer->GetValue(i));
            if (s.time) return TimeToText(s.time->GetValue(i).Tick());
            return s.unknownText;
        default:
            return {};
    }
}

// The range has to match the cases in FindValueSource and ValueText. Display and
// MaybeEnlargeViewportRect both ask here, so a type added there but not here would get no text
// unless IDs are shown.
bool HasValueText(int dataType) { return dataType >= 1 && dataType <= 9; }

// The particle filter of "Filter_Type"; `ok` false when nothing may be drawn.
struct ParticleFilter {
    // Null flags with ok true let each particle through; null flags with ok false stop the
    // drawing. A caller therefore has to test ok first.
    const IParticleChannelBoolR* flags = nullptr;
    bool ok = true;
};

ParticleFilter FindFilter(IObject* container, IChannelContainer* cc, IParamBlock2* block, TimeValue t) {
    ParticleFilter f;
    switch (block->GetInt(kDD_FilterType, t)) {
        case 0:
            return f;
        case 1:
            // Without a selection channel nothing is drawn, rather than everything.
            f.flags = Part<IParticleChannelBoolR>(container, ParticleReadID(PARTICLECHANNEL_SELECTION));
            f.ok = f.flags != nullptr;
            return f;
        case 2: {
            // Set to false first, so each early return below means that nothing is drawn. The
            // whole chain must hold: the node leads to its group-selection object, the object to a
            // handle, the handle to an entry, and the entry's status to the flags per particle.
            f.ok = false;
            IObject* channel = cc->GetPrivateInterface(kKeyedGroupChannelInterfaceID, nullptr, nullptr);
            INode* node = block->GetINode<INode>(kDD_GroupSelection, t);
            if (!channel || !node) return f;
            auto* keyed = dynamic_cast<IParticleChannelKeyedGroup*>(channel->GetInterface(kKeyedGroupChannelInterfaceID));
            Object* object = GetPFObject(node->GetObjectRef());
            auto* group = object ? static_cast<IPFGroupSelection*>(object->GetInterface(PFGROUPSELECTION_INTERFACE))
                                 : nullptr;
            if (!keyed || !group) return f;
            IObject* status = nullptr;
            if (keyed->FindEntry(group->GetSelectionHandle(), &status) < 0 || !status) return f;
            f.flags = static_cast<IParticleChannelBoolR*>(status->GetInterface(ParticleReadID(kBoolChannelWord)));
            f.ok = f.flags != nullptr;
            return f;
        }
        default:
            f.ok = false;
            return f;
    }
}

}  // namespace

// Goes through the switches, the arguments, the channels and the filter before it touches the
// graphics window, then sets one colour and passes once over the particles. Each exit returns 0,
// whether or not text was drawn.
int PFOperatorDisplayData::Display(IObject* container, TimeValue t, Object* system, INode* systemNode,
                                   INode* groupNode, ViewExp* vpt, int) {
    IParamBlock2* block = m_pblock;
    if (!block || !vpt) return 0;
    const bool showNumbering = block->GetInt(kDD_ShowNumbering, t) != 0;
    const bool addPrefix = block->GetInt(kDD_AddPrefix, t) != 0;
    const char* prefixText = block->GetStr(kDD_PrefixText, t);
    const int dataType = block->GetInt(kDD_DataType, t);
    // The prefix switch alone passes this test but not the later one for IDs and values: with
    // numbering off, prefix on and type 0, no line is written.
    if (!showNumbering && !addPrefix && dataType == 0) return 0;
    const int dx = block->GetInt(kDD_OffsetLeftRight, t);
    const int dy = block->GetInt(kDD_OffsetUpDown, t);
    const int dz = block->GetInt(kDD_OffsetInOut, t);
    // Missing arguments are reported through the assert, while missing channels or an empty
    // container further down end the call without a report.
    if (!container || !system || !systemNode || !groupNode) {
        HostAssert(kSourceName, 901);
        return 0;
    }
    Object* pfSystem = GetPFObject(system);
    auto* systemPart = pfSystem ? static_cast<IPFSystem*>(pfSystem->GetInterface(PFSYSTEM_INTERFACE)) : nullptr;
    auto* amount = Part<IParticleChannelAmountR>(container, PARTICLECHANNELAMOUNTR_INTERFACE);
    auto* position = Part<IParticleChannelPoint3R>(container, ParticleReadID(PARTICLECHANNEL_POSITION));
    const int n = amount ? amount->Count() : 0;
    if (!systemPart || n <= 0 || !position) return 0;
    auto* ids = showNumbering ? Part<IParticleChannelIDR>(container, ParticleReadID(PARTICLECHANNEL_ID)) : nullptr;
    auto* cc = Part<IChannelContainer>(container, CHANNELCONTAINER_INTERFACE);
    if (!cc) return 0;
    const Interface_ID visibilityID = ParticleReadID(PARTICLECHANNEL_OPERATORVISIBILITY);
    // Looked up with this operator as owner, unlike the viewport visibility below, which is asked
    // of the container itself. A missing channel of either kind hides nothing.
    IObject* operatorChannel = cc->GetPrivateInterface(visibilityID, this, nullptr);
    auto* operatorVisible =
        operatorChannel ? static_cast<IParticleChannelBoolR*>(operatorChannel->GetInterface(visibilityID)) : nullptr;
    auto* viewportVisible =
        Part<IParticleChannelBoolR>(container, ParticleReadID(PARTICLECHANNEL_VIEWPORTVISIBILITY));

    const ValueSource source = FindValueSource(cc, this, block, dataType);
    const ParticleFilter filter = FindFilter(container, cc, block, t);
    if (!filter.ok) return 0;
    // Nothing to write beside a particle: no ID and no value.
    if (!ids && !HasValueText(dataType)) return 0;

    // One text colour for the whole call.
    Interface* ip = GetCOREInterface();
    const Color color = block->GetColor(kDD_Color, 0);
    Point3 textColor(color.r, color.g, color.b);
    // Selection goes before freezing: a system that is both does not take the freeze colour. At
    // level 0 the selection colour is used; at level 2 the text changes only if this group's
    // action list is selected; otherwise the parameter's colour remains.
    if (systemNode->Selected()) {
        switch (system->GetSubselState()) {
            case 0:
                textColor = ColorOf(ip->GetUIColor(COLOR_SELECTION));
                break;
            case 2: {
                IParticleGroup* group = GetParticleGroupInterface(groupNode);
                if (group && systemPart->IsActionListSelected(group->GetActionList()))
                    textColor = ColorOf(ip->GetColorManager()->GetColor(COLOR_DISPLAY_DATA_TEXT));
                break;
            }
            default:
                break;
        }
    } else if (systemNode->IsFrozen()) {
        textColor = ColorOf(ip->GetUIColor(COLOR_FREEZE));
    }
    GraphicsWindow* gw = vpt->getGW();
    // The identity transform makes the window treat the particle positions as world coordinates; a
    // transform left from earlier drawing would shift the texts.
    gw->setTransform(Matrix3());
    gw->setColor(TEXT_COLOR, textColor);

    const std::string prefix = prefixText ? prefixText : "";
    const std::string_view prefixView(prefix);
    std::string line, scratch;
    for (int i = 0; i < n; ++i) {
        // The three tests add up: a particle needs a true flag in each of these channels that
        // exists.
        if (filter.flags && !filter.flags->GetValue(i)) continue;
        if (viewportVisible && !viewportVisible->GetValue(i)) continue;
        if (operatorVisible && !operatorVisible->GetValue(i)) continue;
        IPoint3 at;
        // A nonzero result marks a point clipped by the view, so no text is placed for it.
        if (gw->wTransPoint(&position->GetValue(i), &at) != 0) continue;
        // The view may point into scratch, so the line is built from it before the next particle
        // overwrites that string.
        const std::string_view value = ValueText(source, i, scratch);
        // The birth index plus one, in a wider type: the largest birth index
        // shows as one more than an int holds.
        const long long id = ids ? static_cast<long long>(ids->GetParticleBorn(i)) + 1 : -1;
        BuildDisplayLine(line, id, addPrefix ? &prefixView : nullptr, value);
        // The depth offset is subtracted, the other two are added: a point at (100, 80, 50) with
        // offsets 10, -5 and 3 is written at (110, 75, 47).
        const IPoint3 placed(at.x + dx, at.y + dy, at.z - dz);
        gw->hText(&placed, line.c_str());
    }
    return 0;
}

void PFOperatorDisplayData::GetWorldBoundBox(IObject* container, TimeValue t, Object*, INode*, INode*, ViewExp*,
                                             Box3& box) {
    if (!m_pblock) return;
    if (!m_pblock->GetInt(kDD_ShowNumbering, t) && m_pblock->GetInt(kDD_DataType, t) == 0) return;
    auto* amount = Part<IParticleChannelAmountR>(container, PARTICLECHANNELAMOUNTR_INTERFACE);
    auto* position = Part<IParticleChannelPoint3R>(container, ParticleReadID(PARTICLECHANNEL_POSITION));
    if (!amount || amount->Count() <= 0 || !position) return;
    // Adds the bounds of the particle positions to what the box already holds, whatever the filter
    // or the visibility flags say. The text itself, whose size is in pixels, is not part of the
    // box.
    box += position->GetBBox();
}

void PFOperatorDisplayData::GetLocalBoundBox(IObject* container, TimeValue t, Object* system, INode* systemNode,
                                             INode* groupNode, ViewExp* vpt, Box3& box) {
    // A fresh, empty box shows whether GetWorldBoundBox added anything. The test has to come
    // before the transform, since an empty box has no real corners to transform; the caller's box
    // then stays as it was.
    Box3 world;
    GetWorldBoundBox(container, t, system, systemNode, groupNode, vpt, world);
    if (world.IsEmpty()) return;
    const Matrix3 toLocal = systemNode ? Inverse(systemNode->GetObjectTM(t)) : Matrix3();
    box += world * toLocal;
}

DWORD PFOperatorDisplayData::GetWireColor() const {
    if (!m_pblock) return 0;
    const Color c = m_pblock->GetColor(kDD_Color, 0);
    // Components of 0 to 1 become bytes, rounded by the added 0.5, with red lowest as in a
    // COLORREF. (1, 0.5, 0) gives 255, 128 and 0, so 255 + 256 * 128 = 33023. The rounding also
    // gives back the byte that SetWireColor divided by 255.
    auto byte = [](float v) { return static_cast<DWORD>(static_cast<int>(v * 255.0f + 0.5f)) & 0xFF; };
    return byte(c.r) + 256 * byte(c.g) + 65536 * byte(c.b);
}

void PFOperatorDisplayData::SetWireColor(DWORD color) {
    if (!m_pblock) return;
    // Writes the same parameter that Display reads for its text, so a new wire colour recolours
    // the text; the top byte of the word is ignored.
    m_pblock->SetValue(kDD_Color, 0,
                       Color((color & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, ((color >> 16) & 0xFF) / 255.0f));
}

// Repeats Display's switch tests but measures one sample line instead of the particles' own texts,
// so neither the filter nor the visibility flags are consulted. With no particles the rectangle is
// left alone.
void PFOperatorDisplayData::MaybeEnlargeViewportRect(IObject* container, TimeValue t, ViewExp* vpt, RECT& rect) {
    if (!m_pblock || !vpt) return;
    const bool showNumbering = m_pblock->GetInt(kDD_ShowNumbering, t) != 0;
    const bool addPrefix = m_pblock->GetInt(kDD_AddPrefix, t) != 0;
    const int dataType = m_pblock->GetInt(kDD_DataType, t);
    if (!showNumbering && !addPrefix && dataType == 0) return;
    const char* sample = HasValueText(dataType)
                             ? DisplaySampleValue(dataType, m_pblock->GetInt(kDD_QuaternionShowAs, 0),
                                                  m_pblock->GetInt(kDD_PairShowAs, 0),
                                                  m_pblock->GetInt(kDD_ComplexShowAs, 0))
                             : nullptr;
    auto* amount = Part<IParticleChannelAmountR>(container, PARTICLECHANNELAMOUNTR_INTERFACE);
    if (!amount || amount->Count() <= 0) return;
    const bool ids =
        showNumbering && Part<IParticleChannelIDR>(container, ParticleReadID(PARTICLECHANNEL_ID)) != nullptr;
    // The rectangle grows whenever Display writes a line: with an ID or a value.
    if (!ids && !sample) return;
    std::string text;
    if (ids) text = "999999> ";
    if (addPrefix) {
        const char* prefix = m_pblock->GetStr(kDD_PrefixText, t);
        text += prefix ? prefix : "";
    }
    if (sample) text += sample;
    IPoint2 extent;
    vpt->getGW()->getTextExtents(text.c_str(), &extent);
    // The in/out offset is left out because it moves the text in depth and not across the screen.
    EnlargeRectByText(rect, extent.x, extent.y, m_pblock->GetInt(kDD_OffsetLeftRight, t),
                      m_pblock->GetInt(kDD_OffsetUpDown, t));
}

}  // namespace RADudeda
