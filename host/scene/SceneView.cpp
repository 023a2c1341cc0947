// Viewport pictures of the scene: framing the named views and drawing the
// background, grid, nodes and label through one graphics window.
#include "host/scene/SceneView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/scene/HostServices.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/Object.h"
#include "host/scene/Viewport.h"

namespace {

constexpr float kMargin = 0.05f;     // share of the framed size added on every side
constexpr float kEmptyHalf = 50.0f;  // an empty scene frames a 100-unit box
constexpr float kFov = 45.0f * 3.14159265f / 180.0f;
constexpr float kGridStep = 10.0f;
constexpr int kMaxGridLines = 400;

Point3 ViewColorOf(COLORREF c) {
    return Point3(GetRValue(c) / 255.0f, GetGValue(c) / 255.0f, GetBValue(c) / 255.0f);
}

// The camera's axes in world space (x right, y up, z towards the viewer).
void ViewAxes(SceneViewKind kind, Point3& x, Point3& y, Point3& z) {
    switch (kind) {
        case SceneViewKind::Top:
            x = Point3(1, 0, 0), y = Point3(0, 1, 0), z = Point3(0, 0, 1);
            break;
        case SceneViewKind::Front:
            x = Point3(1, 0, 0), y = Point3(0, 0, 1), z = Point3(0, -1, 0);
            break;
        case SceneViewKind::Left:
            x = Point3(0, -1, 0), y = Point3(0, 0, 1), z = Point3(-1, 0, 0);
            break;
        case SceneViewKind::Perspective:
            z = Point3(1, -1, 0.75f).Normalize();
            x = CrossProd(Point3(0, 0, 1), z).Normalize();
            y = CrossProd(z, x);
            break;
    }
}

// The world-to-camera matrix of a camera at `eye` with the given axes.
Matrix3 WorldToCamera(const Point3& x, const Point3& y, const Point3& z, const Point3& eye) {
    return Inverse(Matrix3(x, y, z, eye));
}

bool IsShown(INode* node, DWORD hideFlags) { return node && node->GetObjectRef() && !node->IsHidden(hideFlags); }

}  // namespace

bool ParseSceneViewName(const std::string& name, SceneViewKind& kind) {
    for (SceneViewKind k : {SceneViewKind::Top, SceneViewKind::Front, SceneViewKind::Left, SceneViewKind::Perspective})
        if (name == SceneViewName(k)) {
            kind = k;
            return true;
        }
    return false;
}

const char* SceneViewName(SceneViewKind kind) {
    switch (kind) {
        case SceneViewKind::Top:
            return "top";
        case SceneViewKind::Front:
            return "front";
        case SceneViewKind::Left:
            return "left";
        case SceneViewKind::Perspective:
            break;
    }
    return "perspective";
}

void BringParticleSystemsToTime(TimeValue t) {
    Interface* ip = GetCOREInterface();
    for (INode* node : ip->AllNodes()) {
        Object* object = node == ip->GetRootNode() ? nullptr : node->GetObjectRef();
        if (object && object->IsParticleSystem()) node->EvalWorldState(t);
    }
}

Box3 VisibleSceneBox(TimeValue t, ViewExp* vpt) {
    Interface* ip = GetCOREInterface();
    const DWORD hide = ip->GetHideByCategoryFlags();
    Box3 all;
    for (INode* node : ip->AllNodes()) {
        if (node == ip->GetRootNode() || !IsShown(node, hide)) continue;
        Box3 box;
        node->GetObjectRef()->GetWorldBoundBox(t, node, vpt, box);
        if (!box.IsEmpty()) all += box;
    }
    if (all.IsEmpty()) all = Box3(Point3(-kEmptyHalf, -kEmptyHalf, -kEmptyHalf), Point3(kEmptyHalf, kEmptyHalf, kEmptyHalf));
    return all;
}

void FrameSceneView(GraphicsWindow* gw, SceneViewKind kind, const Box3& box) {
    Point3 x, y, z;
    ViewAxes(kind, x, y, z);
    const Point3 centre = box.Center();
    const float width = static_cast<float>(gw->getWinSizeX());
    const float height = static_cast<float>(gw->getWinSizeY());
    if (kind == SceneViewKind::Perspective) {
        // Far enough that the box's bounding sphere, grown by the margin,
        // fits the narrower of the two fields of view.
        const float radius = std::max(box.Width().Length() * 0.5f * (1.0f + 2.0f * kMargin), 1e-3f);
        const float halfH = kFov / 2.0f;
        const float halfV = std::atan(std::tan(halfH) * height / width);
        const float distance = radius / std::sin(std::min(halfH, halfV));
        gw->setView(WorldToCamera(x, y, z, centre + z * distance), kFov);
        return;
    }
    // Orthographic: the extent of the box's corners across the view.
    float spanX = 0.0f, spanY = 0.0f, spanZ = 0.0f;
    for (int i = 0; i < 8; ++i) {
        const Point3 d = box[i] - centre;
        spanX = std::max(spanX, std::fabs(DotProd(d, x)));
        spanY = std::max(spanY, std::fabs(DotProd(d, y)));
        spanZ = std::max(spanZ, std::fabs(DotProd(d, z)));
    }
    spanX *= 2.0f * (1.0f + 2.0f * kMargin);
    spanY *= 2.0f * (1.0f + 2.0f * kMargin);
    float ppu = std::min(spanX > 0 ? width / spanX : 1e30f, spanY > 0 ? height / spanY : 1e30f);
    if (ppu >= 1e30f) ppu = std::min(width, height) / (2.0f * kEmptyHalf);
    // The camera stands outside the box so every depth is in front of it.
    gw->setView(WorldToCamera(x, y, z, centre + z * (spanZ + 1.0f)), 0.0f, ppu);
}

void DrawSceneContents(ViewExp* vpt, TimeValue t, const std::string& label) {
    BringParticleSystemsToTime(t);
    GraphicsWindow* gw = vpt->getGW();
    Interface* ip = GetCOREInterface();
    gw->setColor(CLEAR_COLOR, ViewColorOf(ColorMan()->GetColor(COLOR_VIEWPORT_BACKGROUND)));
    gw->clearScreen();

    // The ground grid: lines every 10 units over the framed part of z = 0.
    const Box3 box = VisibleSceneBox(t, vpt);
    float step = kGridStep;
    const float extent = std::max(std::max(std::fabs(box.pmin.x), std::fabs(box.pmax.x)),
                                  std::max(std::fabs(box.pmin.y), std::fabs(box.pmax.y)));
    const float reach = std::ceil(extent * 1.2f / step) * step + step;
    while (2.0f * reach / step > kMaxGridLines) step *= 10.0f;
    gw->setTransform(Matrix3());
    gw->setColor(LINE_COLOR, ViewColorOf(ColorMan()->GetColor(COLOR_VIEWPORT_GRID)));
    for (float v = -std::floor(reach / step) * step; v <= reach; v += step) {
        Point3 alongY[2] = {Point3(v, -reach, 0), Point3(v, reach, 0)};
        Point3 alongX[2] = {Point3(-reach, v, 0), Point3(reach, v, 0)};
        gw->polyline(2, alongY, nullptr, 0, nullptr);
        gw->polyline(2, alongX, nullptr, 0, nullptr);
    }

    const DWORD hide = ip->GetHideByCategoryFlags();
    for (INode* node : ip->AllNodes()) {
        if (node == ip->GetRootNode() || !IsShown(node, hide)) continue;
        node->GetObjectRef()->Display(t, node, vpt, 0);
    }

    gw->setTransform(Matrix3());
    gw->setColor(TEXT_COLOR, 1.0f, 1.0f, 1.0f);
    IPoint3 corner(6, 16, 0);
    gw->hText(&corner, label.c_str());
}

void DrawSceneView(ViewExp* vpt, SceneViewKind kind, TimeValue t) {
    BringParticleSystemsToTime(t);  // framed on what the systems hold at t
    FrameSceneView(vpt->getGW(), kind, VisibleSceneBox(t, vpt));
    const int frame = t / std::max(GetCOREInterface()->GetTicksPerFrame(), 1);
    char label[64];
    std::snprintf(label, sizeof label, "frame %d  %s", frame, SceneViewName(kind));
    DrawSceneContents(vpt, t, label);
}
