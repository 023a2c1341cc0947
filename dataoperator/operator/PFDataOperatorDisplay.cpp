// What the Data Operator shows of itself outside its graph: the icon of the
// icon variants in the viewports (drawing, hit testing, boxes, creation by
// mouse), the object
// name of its node, its channel mask, its Particle View icons and the depot
// picture of the "Select Data Channel" tree.
//
// The icon is a mesh built by the icon builders from "Icon_Type" and the
// three sizes. It is built at its first use and again only when the time
// asked for leaves the interval over which the sizes it read stay constant;
// a change of the shape or a size empties that interval (the reference
// message routing does it), so the next use rebuilds. Display and HitTest go
// through Mesh::render and Mesh::select, saving and restoring the render
// limits; the wire colour follows selection and freezing, and a selected icon
// draws with the module's white material. The world box adds the transformed
// icon box to the caller's box. The Particle View icons are four.
//
// The pictures are made on first request and kept until the operator goes:
// the module's bitmaps, or for a preset variant the colour lists its preset
// carries (as many pixels as the list holds, the rest black).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "dataoperator/icons/IconMeshes.h"
#include "dataoperator/icons/RADudedaCreateCallback.h"
#include "dataoperator/icons/WhiteMtl.h"
#include "dataoperator/module/DataOperatorStrings.h"
#include "dataoperator/module/PFDataOperatorDesc.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "dataoperator/operator/PFDataOperator.h"
#include "host/params/IParamBlock2.h"
#include "host/scene/INode.h"
#include "host/scene/Mesh.h"
#include "host/scene/Object.h"
#include "host/scene/Viewport.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"

namespace RADudeda {

namespace {

constexpr int kDisplayUseDamageRect = 0x1;
constexpr int kHitAbortOnHit = 0x8;
constexpr int kHitPickSize = 4;
constexpr int kMeshAllComponents = 0xFF;
// Wireframe and two-sided (and back-face culling for hit tests), over the
// window's z-buffer setting.
constexpr DWORD kDisplayLimits = GW_WIREFRAME | GW_TWO_SIDED;
constexpr DWORD kHitLimits = GW_WIREFRAME | GW_BACKCULL | GW_TWO_SIDED;

// The defaults of "Icon_Type" and the sizes, for an operator without blocks.
constexpr int kDefaultIconType = kIconRectangle;
constexpr float kDefaultSizes[3] = {10.0f, 10.0f, 20.0f};

// The module's bitmaps of the Particle View and depot.
constexpr int kBitmapInactive = 401;
constexpr int kBitmapActive = 403;
constexpr int kBitmapTrue = 409;
constexpr int kBitmapFalse = 411;
constexpr int kBitmapTestActive = 412;
constexpr int kBitmapPresetTest = 461;
constexpr int kBitmapPresetOperator = 462;
constexpr int kPViewIconSize = 22;
constexpr int kDepotBitmapSize = 16;

enum PViewIcon { kActive = 0, kInactive = 1, kTrue = 2, kFalse = 3 };

HBITMAP ModuleBitmap(int id) { return LoadBitmap(ModuleHandle(), MAKEINTRESOURCE(id)); }

}  // namespace

void PFDataOperator::MeshDeleter::operator()(Mesh* mesh) const { delete mesh; }

// ---- the icon mesh ----

void PFDataOperator::UpdateIconMesh(TimeValue t) {
    if (m_iconMesh && m_iconValidity.InInterval(t)) return;
    if (!m_iconMesh) m_iconMesh.reset(new Mesh);
    Interval valid = FOREVER;
    int shape = kDefaultIconType;
    float sizes[3] = {kDefaultSizes[0], kDefaultSizes[1], kDefaultSizes[2]};
    if (m_control) {
        // The shape is not animated: read at 0, it leaves the interval alone.
        Interval ignored = FOREVER;
        m_control->GetValue(kCtl_IconType, 0, shape, ignored);
        const IconSizesUsed used = IconShapeSizes(shape);
        const bool reads[3] = {used.p1, used.p2, used.p3};
        for (int i = 0; i < 3; ++i)
            if (reads[i]) m_control->GetValue(ParamID(kCtl_IconParameter1 + i), t, sizes[i], valid);
    }
    BuildIconMesh(*m_iconMesh, shape, sizes[0], sizes[1], sizes[2]);
    ++m_iconMeshBuilds;
    m_iconValidity = valid;
}

// ---- viewport ----

int PFDataOperator::Display(TimeValue t, INode* inode, ViewExp* vpt, int flags) {
    if (!Has3dIcon() || !inode || !vpt) return 0;
    GraphicsWindow* gw = vpt->getGW();
    const bool selected = inode->Selected() != 0;
    Material* materials = selected ? &GetWhiteMtl() : inode->Mtls();
    const int numMaterials = selected ? 1 : inode->NumMtls();
    const DWORD saved = gw->getRndLimits();
    gw->setRndLimits((saved & GW_ZBUFFER) | kDisplayLimits);
    gw->setColor(LINE_COLOR, NodeWireColor(inode));
    gw->setTransform(inode->GetObjectTM(t));
    RECT damage{};
    const RECT* rect = nullptr;
    if (flags & kDisplayUseDamageRect) {
        damage = vpt->GetDammageRect();
        rect = &damage;
    }
    UpdateIconMesh(t);
    m_iconMesh->render(gw, materials, rect, kMeshAllComponents, numMaterials);
    gw->setRndLimits(saved);
    return 0;
}

int PFDataOperator::HitTest(TimeValue t, INode* inode, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt) {
    if (!Has3dIcon() || !inode || !vpt || !p) return 0;
    HitRegion region;
    MakeHitRegion(region, type, crossing, kHitPickSize, p);
    GraphicsWindow* gw = vpt->getGW();
    const DWORD saved = gw->getRndLimits();
    gw->setRndLimits((saved & GW_ZBUFFER) | kHitLimits);
    gw->setTransform(inode->GetObjectTM(t));
    UpdateIconMesh(t);
    const int hit = m_iconMesh->select(gw, inode->Mtls(), &region, flags & kHitAbortOnHit, inode->NumMtls());
    gw->setRndLimits(saved);
    return hit;
}

void PFDataOperator::GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) {
    (void)vpt;
    if (!Has3dIcon()) return;
    UpdateIconMesh(t);
    // Only the icon's own box goes through the transform: what the caller
    // collected is in world space already.
    const Box3 local = m_iconMesh->getBoundingBox();
    if (local.IsEmpty()) return;
    box += inode ? local * inode->GetObjectTM(t) : local;
}

void PFDataOperator::GetLocalBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) {
    (void)inode, (void)vpt;
    UpdateIconMesh(t);
    const Box3 local = m_iconMesh->getBoundingBox();
    if (!local.IsEmpty()) box += local;
}

// ---- creation ----

CreateMouseCallBack* PFDataOperator::GetCreateMouseCallBack() {
    if (!m_icon) return nullptr;
    RADudedaCreateCallback& callback = GetIconCreateCallback();
    callback.SetTarget(this, m_control, kCtl_IconParameter1);
    return &callback;
}

// ---- names and channels ----

const char* PFDataOperator::GetObjectName() {
    if (m_preset && m_control) {
        if (m_objectName.empty()) {
            const char* name = m_control->GetStr(kCtl_PresetName);
            m_objectName = std::string(name ? name : "") + " ";
        }
        return m_objectName.c_str();
    }
    const int id = m_test ? (m_icon ? IDS_OBJECT_NAME_TEST_ICON : IDS_OBJECT_NAME_TEST)
                          : (m_icon ? IDS_OBJECT_NAME_ICON : IDS_OBJECT_NAME_OPERATOR);
    // A copy: the string table's buffers are reused by later loads.
    m_objectName = GetStringOrEmpty(id);
    return m_objectName.c_str();
}

const ParticleChannelMask& PFDataOperator::ChannelsUsed(const Interval& time) const {
    (void)time;
    static const ParticleChannelMask mask(0xB, 0x1800);
    return mask;
}

// ---- pictures ----

HBITMAP PFDataOperator::PictureFromColors(ParamID list, int size) {
    HDC screen = GetDC(nullptr);
    HBITMAP picture = CreateCompatibleBitmap(screen, size, size);
    ReleaseDC(nullptr, screen);
    if (!picture) return nullptr;
    // Rows from the top left; pixels the list does not reach stay black and
    // entries past the last pixel are not read.
    std::vector<uint32_t> pixels(size_t(size) * size, 0);
    const int count = std::min(m_control ? m_control->Count(list) : 0, size * size);
    for (int i = 0; i < count; ++i) {
        const COLORREF c = COLORREF(m_control->GetInt(list, 0, i));
        pixels[size_t(i)] = (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
    }
    BITMAPINFO info{};
    info.bmiHeader.biWidth = size;
    info.bmiHeader.biHeight = -size;
    info.bmiHeader.biBitCount = 32;
    SetDIBits(nullptr, picture, 0, UINT(size), pixels.data(), &info, DIB_RGB_COLORS);
    return picture;
}

HBITMAP PFDataOperator::GetActivePViewIcon() {
    HBITMAP& icon = m_pviewIcons[kActive];
    if (icon) return icon;
    if (m_preset && m_control) {
        if (m_control->GetInt(kCtl_PresetCustomIcons))
            icon = PictureFromColors(kCtl_PresetActiveIcon, kPViewIconSize);
        else
            icon = ModuleBitmap(m_test ? kBitmapPresetTest : kBitmapPresetOperator);
    } else if (m_test) {
        icon = ModuleBitmap(kBitmapTestActive);
    }
    if (!icon) icon = ModuleBitmap(kBitmapActive);
    return icon;
}

HBITMAP PFDataOperator::GetInactivePViewIcon() {
    HBITMAP& icon = m_pviewIcons[kInactive];
    if (icon) return icon;
    if (m_preset && m_control) {
        if (m_control->GetInt(kCtl_PresetCustomIcons))
            icon = PictureFromColors(kCtl_PresetInactiveIcon, kPViewIconSize);
        else
            icon = ModuleBitmap(kBitmapPresetOperator);
    }
    if (!icon) icon = ModuleBitmap(kBitmapInactive);
    return icon;
}

HBITMAP PFDataOperator::GetTruePViewIcon() {
    HBITMAP& icon = m_pviewIcons[kTrue];
    if (!icon) icon = ModuleBitmap(kBitmapTrue);
    return icon;
}

HBITMAP PFDataOperator::GetFalsePViewIcon() {
    HBITMAP& icon = m_pviewIcons[kFalse];
    if (!icon) icon = ModuleBitmap(kBitmapFalse);
    return icon;
}

HBITMAP PFDataOperator::GetDepotBitmap() {
    if (m_preset && m_control && !m_depotBitmap) m_depotBitmap = PictureFromColors(kCtl_PresetDepotIcon, kDepotBitmapSize);
    if (m_depotBitmap) return m_depotBitmap;
    ClassDesc* cd = GetClassDesc();
    HBITMAP image = nullptr, mask = nullptr;
    if (cd && cd->Execute(kDepotIcon, reinterpret_cast<ULONG_PTR>(&image), reinterpret_cast<ULONG_PTR>(&mask)) == 1)
        return image;
    return nullptr;
}

void PFDataOperator::FreePictures() {
    for (HBITMAP& icon : m_pviewIcons) {
        if (icon) DeleteObject(icon);
        icon = nullptr;
    }
    if (m_depotBitmap) DeleteObject(m_depotBitmap);
    m_depotBitmap = nullptr;
}

}  // namespace RADudeda
