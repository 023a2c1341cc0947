// What Input Standard and Input Proxy share when they turn a particle's
// regular channels into an output: the output channel of a value type (made,
// sized, handed over), the typed read interface of a standard channel, and
// the per-value rules of the properties (component pick, magnitude, the scale
// measures with their averages, mesh extents, the extent of a placed shape
// along a direction, the transform built from position, rotation and scale,
// the status a group selection had before the step, the first UVW value of a
// mapping list). Input Standard applies them to the own particles, Input
// Proxy to particles of proxy containers; where the two differ (the order of
// the Size average, which UVW lists count) the difference is a parameter.
#pragma once

#include <span>

#include "core/CVNChannelInterfaces.h"
#include "core/InterfaceCast.h"
#include "core/OutputChannelSpares.h"
#include "host/base/Tab.h"
#include "host/math/Matrix3.h"
#include "host/math/Point3.h"
#include "host/math/Quat.h"
#include "host/particles/ParticleChannel.h"
#include "host/particles/ParticleContainer.h"

class INode;
class Mesh;

namespace SubOperators {

// ---- output channels by value type ----

template <class T>
struct ChannelClassOf;
template <>
struct ChannelClassOf<bool> {
    static constexpr ULONG kClass = kBoolChannelClassWord, kWord = kBoolChannelWord;
};
template <>
struct ChannelClassOf<int> {
    static constexpr ULONG kClass = kIntChannelClassWord, kWord = kIntChannelWord;
};
template <>
struct ChannelClassOf<float> {
    static constexpr ULONG kClass = kFloatChannelClassWord, kWord = kFloatChannelWord;
};
template <>
struct ChannelClassOf<PreciseTimeValue> {
    static constexpr ULONG kClass = kPTVChannelClassWord, kWord = kPTVChannelWord;
};
template <>
struct ChannelClassOf<Point3> {
    static constexpr ULONG kClass = kPoint3ChannelClassWord, kWord = kPoint3ChannelWord;
};
template <>
struct ChannelClassOf<Quat> {
    static constexpr ULONG kClass = kQuatChannelClassWord, kWord = kQuatChannelWord;
};
template <>
struct ChannelClassOf<Matrix3> {
    static constexpr ULONG kClass = kMatrix3ChannelClassWord, kWord = kMatrix3ChannelWord;
};

// An output channel sized to the particle count (a spare of the evaluating
// item's own when it keeps them, else a new one). Owns the object until
// Take(); a channel that cannot be made, lacks its interfaces or cannot be
// sized is deleted and the output stays empty. Every rule either sets one
// global value or writes every particle's value, so the channel is sized
// without filling it first.
template <class T>
class Output {
public:
    explicit Output(int count) {
        object_ = NewStepChannel(ParticleChannelClassID(ChannelClassOf<T>::kClass));
        if (!object_) return;
        write_ =
            InterfaceCast<IParticleChannelValueW<T>>(object_->GetInterface(ParticleWriteID(ChannelClassOf<T>::kWord)));
        auto* amount = static_cast<IParticleChannelAmountW*>(object_->GetInterface(PARTICLECHANNELAMOUNTW_INTERFACE));
        const bool sized =
            write_ && amount &&
            (static_cast<int>(write_->ResizeForOverwrite(count).size()) == count || amount->SetCount(count));
        if (!sized) {
            object_->DeleteIObject();
            object_ = nullptr;
            write_ = nullptr;
        }
    }
    ~Output() {
        if (object_) object_->DeleteIObject();
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    explicit operator bool() const { return object_ != nullptr; }
    void SetGlobal(const T& value) { write_->SetValue(value); }
    std::span<T> Values() { return write_->GetWritableValues(); }
    IObject* Take() {
        IObject* taken = object_;
        object_ = nullptr;
        return taken;
    }

private:
    IObject* object_ = nullptr;
    IParticleChannelValueW<T>* write_ = nullptr;
};

// The container's read interface of a standard channel, checked for its type
// (a channel of another value type under a standard id reads as absent).
template <class R>
R* StandardChannel(IObject* container, ULONG number) {
    return InterfaceCast<R>(container->GetInterface(ParticleReadID(number)));
}
template <class T>
const IParticleChannelValueR<T>* Values(IObject* container, ULONG number) {
    return StandardChannel<IParticleChannelValueR<T>>(container, number);
}

// ---- the event start channel ----

// The container's event start channel, made (with the creator node as its
// creator) when the container lacks one. A channel made here knows no
// particle's entry into its event, so every one of the first count particles
// starts at its own time from the time channel (time in event 0), never at
// the channel's default; a global time channel gives a global start. A made
// channel that cannot be written is removed again, and null is answered, as
// it is when the container has no channel container. Without a time channel
// a made channel is left as made.
const IParticleChannelValueR<PreciseTimeValue>* EnsureEventStart(IObject* container, INode* creator,
                                                                const IParticleChannelValueR<PreciseTimeValue>* time,
                                                                int count);

// ---- per-value rules ----

inline const Point3 kZeroPoint(0.0f, 0.0f, 0.0f);
inline const Quat kIdentityQuat(0.0f, 0.0f, 0.0f, 1.0f);

// How an "Average" of three components is formed: Input Standard's Scale
// and Input Proxy's Scale and unscaled Size sum y, x, z and divide by 3;
// Input Standard's Size multiplies that sum by the single-precision third;
// Input Proxy's scaled Size sums x, y, z and divides by 3.
enum class AverageRule { kYXZOverThree, kYXZTimesThird, kXYZOverThree };

// A component (sub-type X, Y, Z), the average, the largest or the smallest
// component of v; 0 for any other sub-type.
float Measure(int subType, const Point3& v, AverageRule average = AverageRule::kYXZOverThree);
// Whether Measure knows the sub-type.
bool IsMeasure(int subType);

float AngleOf(const Quat& q);
Point3 AxisOf(const Quat& q);
Point3 EulerAnglesOf(const Quat& q);

// The mesh's box size; false for a null mesh or an empty box.
bool MeshExtent(const Mesh* mesh, Point3& extent);

// The rotate-scale matrix of a particle (identity, rotated, then scaled, the
// translation untouched); a missing channel value is left out.
Matrix3 PlacementMatrix(const Quat* rotation, const Point3* scale);
// The particle's transform: the placement with the position as translation.
Matrix3 ParticleTM(const Point3& position, const Quat* rotation, const Point3* scale);

// The largest extent of the mesh vertices along the local direction d
// (max of d . p over the vertices); 0 without vertices.
float SupportAlong(const Point3* vertices, int numVertices, const Point3& d);

// The local direction d whose support equals the extent, along the world unit
// direction u, of a shape placed by the rotate-scale matrix x (world point =
// local point times x): d[i] = row i of x dotted with u, that is S . R^T . u.
Point3 ExtentDirection(const Point3& u, const Matrix3& x);

// The extent of a mesh placed by x along the world direction (normalised
// here); 0 for a null mesh or one without vertices.
float PlacedExtent(const Mesh* mesh, const Matrix3& x, const Point3& direction);

// The status a group selection had before the step: a particle whose status
// switched after the step's start, up to and including its end, had the
// other status.
inline bool PreStepStatus(bool selected, const PreciseTimeValue& switched, const PreciseTimeValue& start,
                          const PreciseTimeValue& end) {
    return (switched > start && switched <= end) ? !selected : selected;
}

// Which UVW lists give a value: Input Standard's Mapping takes a list of
// exactly one value; its vertex colour and every Input Proxy map reading
// take the first value of a list of any length.
enum class UVWListRule { kExactlyOne, kFirstOfAny };
bool UVWListValue(const Tab<Point3>* list, UVWListRule rule, Point3& value);

}  // namespace SubOperators
