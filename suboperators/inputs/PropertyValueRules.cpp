// The per-value rules the input sub-operators share (see the header).
#include "suboperators/inputs/PropertyValueRules.h"

#include <algorithm>

#include "host/math/Box3.h"
#include "host/scene/Mesh.h"

namespace SubOperators {

// Fills the channel only when this call makes it: one found in the container keeps its values, so
// a repeated call does not restart particles. The time channel must hold at least count values
// unless it is global.
const IParticleChannelValueR<PreciseTimeValue>* EnsureEventStart(IObject* container, INode* creator,
                                                                const IParticleChannelValueR<PreciseTimeValue>* time,
                                                                int count) {
    using PTV = PreciseTimeValue;
    auto* cc = static_cast<IChannelContainer*>(container->GetInterface(CHANNELCONTAINER_INTERFACE));
    if (!cc) return nullptr;
    bool created = false;
    const auto* start = InterfaceCast<IParticleChannelValueR<PTV>>(cc->EnsureInterface(
        ParticleReadID(PARTICLECHANNEL_EVENTSTART), ParticleChannelClassID(kPTVChannelClassWord), true,
        ParticleReadID(PARTICLECHANNEL_EVENTSTART), ParticleWriteID(PARTICLECHANNEL_EVENTSTART), false, creator,
        nullptr, &created));
    if (!start || !created || !time) return start;
    auto* write =
        InterfaceCast<IParticleChannelValueW<PTV>>(container->GetInterface(ParticleWriteID(PARTICLECHANNEL_EVENTSTART)));
    if (!write) {
        // The new channel is located by its read interface and taken out, so that no later call
        // finds it and takes its unwritten values for real starts. The loop ends at the removal,
        // before shifted indices could matter.
        for (int i = cc->NumChannels() - 1; i >= 0; --i) {
            IObject* channel = cc->GetChannel(i);
            if (channel && channel->GetInterface(ParticleReadID(PARTICLECHANNEL_EVENTSTART))) {
                cc->RemoveChannel(i);
                break;
            }
        }
        return nullptr;
    }
    if (time->IsGlobal())
        write->SetValue(time->GetValue());
    else
        for (int i = 0; i < count; ++i) write->SetValue(i, time->GetValue(i));
    return start;
}

float Measure(int subType, const Point3& v, AverageRule average) {
    switch (subType) {
        case 4:
        case 5:
        case 6:
            // Codes 4, 5 and 6 become indices 0, 1 and 2, so 5 reads y. Code 7 is no measure and
            // falls to the default.
            return v[subType - 4];
        case 8:
            switch (average) {
                case AverageRule::kYXZTimesThird:
                    // Multiplying by the rounded third can differ from the division in the last
                    // bit, for example for a sum of 5, so these cases are not interchangeable.
                    return (v.y + v.x + v.z) * 0.33333334f;
                case AverageRule::kXYZOverThree:
                    return (v.x + v.y + v.z) / 3.0f;
                default:
                    return (v.y + v.x + v.z) / 3.0f;
            }
        case 9:
            return v[MaxComponent(v)];
        case 10:
            return v[MinComponent(v)];
        default:
            return 0.0f;
    }
}

// Must list the same codes as the switch in Measure, whose 0 for an unknown code looks like a real
// 0.
bool IsMeasure(int subType) { return (subType >= 4 && subType <= 6) || (subType >= 8 && subType <= 10); }

float AngleOf(const Quat& q) {
    float angle = 0.0f;
    Point3 axis;
    AngAxisFromQ(q, &angle, axis);
    return angle;
}

Point3 AxisOf(const Quat& q) {
    float angle = 0.0f;
    Point3 axis;
    AngAxisFromQ(q, &angle, axis);
    return axis;
}

Point3 EulerAnglesOf(const Quat& q) {
    float angles[3] = {0.0f, 0.0f, 0.0f};
    QuatToEuler(q, angles, EULERTYPE_XYZ, true);
    return Point3(angles[0], angles[1], angles[2]);
}

bool MeshExtent(const Mesh* mesh, Point3& extent) {
    if (!mesh) return false;
    Box3 box;
    // Vertices (1,0,0) and (4,2,0) give the extent (3,2,0). With no vertices the box stays empty
    // and extent keeps its old value.
    for (const Point3& p : mesh->verts) box += p;
    if (box.IsEmpty()) return false;
    extent = box.pmax - box.pmin;
    return true;
}

Matrix3 PlacementMatrix(const Quat* rotation, const Point3* scale) {
    Matrix3 x;
    if (rotation) x.SetRotate(*rotation);
    // The scale goes in front of the rotation, so it acts along the particle's own axes.
    if (scale) x.PreScale(*scale, false);
    return x;
}

Matrix3 ParticleTM(const Point3& position, const Quat* rotation, const Point3* scale) {
    Matrix3 x = PlacementMatrix(rotation, scale);
    x.SetRow(3, position);
    return x;
}

float SupportAlong(const Point3* vertices, int numVertices, const Point3& d) {
    if (!vertices || numVertices < 1) return 0.0f;
    auto dot = [&](const Point3& p) { return d.y * p.y + d.x * p.x + d.z * p.z; };
    // Starting from a vertex instead of 0 keeps negative results: products of -5 and -2 give -2.
    float best = dot(vertices[0]);
    for (int i = 1; i < numVertices; ++i) best = std::max(best, dot(vertices[i]));
    return best;
}

// Moves the direction into local space once instead of placing every vertex. With scale (2,1,1)
// and u = (1,0,0), d is (2,0,0), and vertex (3,0,0) gives 6.
Point3 ExtentDirection(const Point3& u, const Matrix3& x) {
    return Point3(DotProd(x.GetRow(0), u), DotProd(x.GetRow(1), u), DotProd(x.GetRow(2), u));
}

float PlacedExtent(const Mesh* mesh, const Matrix3& x, const Point3& direction) {
    if (!mesh || mesh->verts.empty()) return 0.0f;
    // Only the world direction is normalised; d carries the scale in its length and must keep it.
    Point3 d = ExtentDirection(FNormalize(direction), x);
    return SupportAlong(mesh->verts.data(), mesh->getNumVerts(), d);
}

bool UVWListValue(const Tab<Point3>* list, UVWListRule rule, Point3& value) {
    // On refusal value is left untouched.
    if (!list || list->Count() < 1 || (rule == UVWListRule::kExactlyOne && list->Count() != 1)) return false;
    value = (*list)[0];
    return true;
}

}  // namespace SubOperators
