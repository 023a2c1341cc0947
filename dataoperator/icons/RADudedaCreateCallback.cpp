// The creation callback of the icon variants (see RADudedaCreateCallback.h).
#include "dataoperator/icons/RADudedaCreateCallback.h"

#include <cmath>
#include <string>

#include "host/params/IParamBlock2.h"
#include "host/scene/HostServices.h"
#include "host/scene/Interface.h"
#include "host/scene/Viewport.h"

namespace RADudeda {

namespace {

RADudedaCreateCallback g_createCallback;

constexpr float kStartSize = 0.01f;
constexpr float kShortestDrag = 0.1f;  // world units
constexpr int kShortestPixels = 3;

// The script name of a parameter: its local name, blanks as underscores.
std::string ScriptName(IParamBlock2* block, ParamID id) {
    const char* local = block ? block->GetLocalName(id) : nullptr;
    std::string name = local ? local : "";
    for (char& c : name)
        if (c == ' ') c = '_';
    return name;
}

void SetSize(IParamBlock2* block, ParamID id, float size) {
    MacroRecorder* recorder = GetMacroRecorder();
    recorder->Suspend();
    if (block) block->SetValue(id, 0, size);
    recorder->Resume();
}

}  // namespace

RADudedaCreateCallback& GetIconCreateCallback() { return g_createCallback; }

void RADudedaCreateCallback::SetTarget(ReferenceTarget* target, IParamBlock2* block, ParamID sizeID) {
    m_target = target;
    m_block = block;
    m_sizeID = sizeID;
    m_p0 = m_p1 = Point3(0, 0, 0);
    m_s0 = m_s1 = IPoint2(0, 0);
}

int RADudedaCreateCallback::proc(ViewExp* vpt, int msg, int point, int flags, IPoint2 m, Matrix3& mat) {
    MacroRecorder* recorder = GetMacroRecorder();
    switch (msg) {
        case MOUSE_FREEMOVE:
            vpt->SnapPreview(m, m, nullptr, 0);
            vpt->TrackImplicitGrid(m);
            return CREATE_CONTINUE;
        case MOUSE_ABORT:
            recorder->Cancel();
            return CREATE_ABORT;
        case MOUSE_POINT:
        case MOUSE_MOVE:
            break;
        default:
            return CREATE_CONTINUE;
    }
    if (point == 0) {
        // The new icon shows: helpers and particle systems are not hidden by category.
        Interface* ip = GetCOREInterface();
        ip->SetHideByCategoryFlags(ip->GetHideByCategoryFlags() & ~(HIDE_HELPERS | HIDE_PARTICLES));
        recorder->SetProperty(m_target, "isSelected", mr_bool, MacroValue::Bool(true));
        vpt->CommitImplicitGrid(m, flags);
        m_s0 = m;
        m_p0 = vpt->SnapPoint(m, m, nullptr, 0);
        mat.SetTrans(m_p0);
        SetSize(m_block, m_sizeID, kStartSize);
        return CREATE_CONTINUE;
    }
    if (point != 1) return CREATE_CONTINUE;
    m_s1 = m;
    m_p1 = vpt->SnapPoint(m, m, nullptr, 0);
    const float d = Length(m_p1 - m_p0);
    SetSize(m_block, m_sizeID, d);
    recorder->SetProperty(m_target, ScriptName(m_block, m_sizeID).c_str(), mr_float, MacroValue::Float(d));
    // The node's transform: the creation matrix carried onto the construction
    // plane (the creation matrix first), as the host places the node, so that
    // the script puts the icon where the person made it on any plane.
    recorder->SetProperty(m_target, "transform", mr_matrix3, MacroValue::Matrix(mat * vpt->GetConstructionTM()));
    if (msg == MOUSE_MOVE) return CREATE_CONTINUE;
    // The release: too close to the click on the screen, or too short a drag
    // in the world, and nothing is made.
    const double dx = m.x - m_s0.x, dy = m.y - m_s0.y;
    if (int(std::sqrt(dx * dx + dy * dy)) < kShortestPixels || d < kShortestDrag) {
        recorder->Cancel();
        return CREATE_ABORT;
    }
    vpt->ReleaseImplicitGrid();
    recorder->EmitScript();
    return CREATE_STOP;
}

}  // namespace RADudeda
