// Collapse of uniform outputs: a channel whose particles all hold one value is
// made global, so that downstream items handle one value instead of one per
// particle. Equality follows each type's own rule: floats compare as floats
// (a NaN never equals anything, 0.0 equals -0.0), times compare tick and
// fraction, matrices compare with a tolerance of 1e-6.
//
// The comparison runs over the channel's value span, one tight loop per type
// chosen once per call.
#include <algorithm>
#include <span>

#include "core/CVNChannelInterfaces.h"

namespace {

struct ExactEqual {
    template <class T>
    bool operator()(const T& a, const T& b) const {
        return a == b;
    }
};
struct TimeEqual {
    bool operator()(const PreciseTimeValue& a, const PreciseTimeValue& b) const {
        return a.Tick() == b.Tick() && a.Fraction() == b.Fraction();
    }
};
struct VectorEqual {
    bool operator()(const Point3& a, const Point3& b) const { return a.x == b.x && a.y == b.y && a.z == b.z; }
};
struct MatrixEqual {
    bool operator()(const Matrix3& a, const Matrix3& b) const { return a.Equals(b, 1e-6f); }
};

// All values equal to the first one.
template <class T, class Eq>
bool AllEqual(std::span<const T> values, Eq equal) {
    if (values.empty()) return false;
    const T& first = values[0];
    for (std::size_t i = 1; i < values.size(); ++i)
        if (!equal(first, values[i])) return false;
    return true;
}

// One channel (or one part) given its typed read and write interfaces and the
// particle count already read.
template <class T, class Eq>
bool CollapseValues(IParticleChannelValueR<T>* read, IParticleChannelValueW<T>* write, int count, Eq equal) {
    if (!read || read->IsGlobal() || count < 2) return false;
    std::span<const T> values = read->GetValues();
    if (values.size() < static_cast<std::size_t>(count)) return false;
    values = values.first(static_cast<std::size_t>(count));
    if (!AllEqual(values, equal) || !write) return false;
    const T first = values[0];
    write->SetValue(first);
    return true;
}

int AmountOf(IObject* channel) {
    auto* amount = ChannelPart<IParticleChannelAmountR>(channel, PARTICLECHANNELAMOUNTR_INTERFACE);
    return amount ? amount->Count() : -1;
}

template <class T, class Eq>
bool CollapseSimple(IObject* channel, ULONG word, Eq equal) {
    auto* read = ChannelPart<IParticleChannelValueR<T>>(channel, ParticleReadID(word));
    if (!read || read->IsGlobal()) return false;
    int count = AmountOf(channel);
    if (count < 2) return false;
    auto* write = ChannelPart<IParticleChannelValueW<T>>(channel, ParticleWriteID(word));
    return CollapseValues<T>(read, write, count, equal);
}

}  // namespace

bool CollapseUniformChannel(IObject* channel, CVNRawDataType type) {
    if (!channel) return false;
    switch (type.Type()) {
        case 1:
            return CollapseSimple<bool>(channel, kBoolChannelWord, ExactEqual{});
        case 2:
            return CollapseSimple<int>(channel, kIntChannelWord, ExactEqual{});
        case 3:
            return CollapseSimple<float>(channel, kFloatChannelWord, ExactEqual{});
        case 4:
            return CollapseSimple<PreciseTimeValue>(channel, kPTVChannelWord, TimeEqual{});
        case 5:
            return CollapseSimple<Point3>(channel, kPoint3ChannelWord, VectorEqual{});
        case 6:
            return CollapseSimple<Quat>(channel, kQuatChannelWord, ExactEqual{});
        case 7:
            return CollapseSimple<Matrix3>(channel, kMatrix3ChannelWord, MatrixEqual{});
        case 8: {
            int count = AmountOf(channel);
            if (count < 2) return false;
            auto* read = ChannelPart<IParticleChannelPairR>(channel, ParticleReadID(kPairChannelWord));
            auto* write = ChannelPart<IParticleChannelPairW>(channel, ParticleWriteID(kPairChannelWord));
            if (!read) return false;
            bool any = CollapseValues<int>(read->GetIntChannel(), write ? write->GetIntChannel() : nullptr, count,
                                           ExactEqual{});
            any |= CollapseValues<Point3>(read->GetPoint3Channel(), write ? write->GetPoint3Channel() : nullptr, count,
                                          VectorEqual{});
            return any;
        }
        case 9: {
            int count = AmountOf(channel);
            if (count < 2) return false;
            auto* read = ChannelPart<IParticleChannelComplexR>(channel, ParticleReadID(kComplexChannelWord));
            auto* write = ChannelPart<IParticleChannelComplexW>(channel, ParticleWriteID(kComplexChannelWord));
            if (!read) return false;
            bool any = CollapseValues<int>(read->GetIntChannel(), write ? write->GetIntChannel() : nullptr, count,
                                           ExactEqual{});
            any |= CollapseValues<Point3>(read->GetPoint3Channel(), write ? write->GetPoint3Channel() : nullptr, count,
                                          VectorEqual{});
            any |= CollapseValues<PreciseTimeValue>(read->GetTimeChannel(), write ? write->GetTimeChannel() : nullptr,
                                                    count, TimeEqual{});
            return any;
        }
        default:
            return false;
    }
}
