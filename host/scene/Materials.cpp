// Materials, texture maps and the shade context's neutral base answers.
#include "host/scene/Materials.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "host/object/ILoad.h"
#include "host/object/ISave.h"
#include "host/object/RemapDir.h"
#include "host/scene/Interface.h"

// --- ShadeContext base behaviour ----------------------------------------------------

AColor ShadeContext::EvalEnvironMap(Texmap* map, Point3 view) {
    (void)map, (void)view;
    // Opaque black: a map that mixes in the environment adds nothing unless a subclass overrides
    // this.
    return AColor(0, 0, 0, 1);
}

void ShadeContext::GetBGColor(Color& bgcol, Color& transp, BOOL fogBG) {
    (void)fogBG;
    bgcol = Color(0, 0, 0);
    transp = Color(0, 0, 0);
}

// Normalising comes after the conversion, so any scale the coordinate change brings in is divided
// out. Normalising the input first would leave that scale in the result.
Point3 ShadeContext::VectorToNoScale(const Point3& p, int sys) { return Normalize(VectorTo(p, sys)); }

Point3 ShadeContext::VectorFromNoScale(const Point3& p, int sys) { return Normalize(VectorFrom(p, sys)); }

AColor ShadeContext::EvalGlobalEnvironMap(Point3 dir) {
    (void)dir;
    return AColor(0, 0, 0, 1);
}

// Agrees with GetRenderElement, which answers null for any index: a loop over the count never asks
// for an element.
int ShadeContext::NRenderElements() { return 0; }

IRenderElement* ShadeContext::GetRenderElement(int n) {
    (void)n;
    return nullptr;
}

// Black here, together with nLights at 0, is what StdMat::Shade takes to mean "no lighting
// information" and replaces with white.
Color ShadeContext::DiffuseIllum() { return Color(0, 0, 0); }

// --- Texmap ------------------------------------------------------------------------

float Texmap::EvalMono(ShadeContext& sc) {
    AColor c = EvalColor(sc);
    // Plain average of the three channels; alpha plays no part. A colour of (0.9, 0.3, 0) gives
    // 0.4.
    return (c.r + c.g + c.b) / 3.0f;
}

int Texmap::LoadMapFiles(TimeValue t) {
    // Counted before the work, so a load that fails is counted too. Subclasses override
    // DoLoadMapFiles, not this non-virtual wrapper, and so cannot bypass the counter.
    ++GetSceneCallCounters().loadMapFiles;
    return DoLoadMapFiles(t);
}

// --- procedural maps ------------------------------------------------------------------

namespace {
// Chunk ids are part of the saved format. Load skips ids it does not know, so a changed id would
// make older data load without an error but leave the map at its default values.
constexpr USHORT kGradient3DChunk = 0x3200;
constexpr USHORT kCheckerChunk = 0x3300;

// A fixed-size record read whole from the current chunk; false when the chunk
// has another length or the read falls short.
template <size_t N>
bool ReadRecord(ILoad* iload, std::uint8_t (&bytes)[N]) {
    ULONG nread = 0;
    // The length test comes first, so a chunk of the wrong size is never read into the array.
    return iload->CurChunkLength() == N && iload->Read(bytes, N, &nread) == IO_OK && nread == N;
}
// False as soon as one value is NaN or infinite; used to refuse damaged records before they reach
// a map.
bool Finite(std::initializer_list<float> values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}
// Linear blend per channel: f = 0 gives a, f = 1 gives b. f is not clamped here; the caller keeps
// it within 0 to 1.
Color Mix(const Color& a, const Color& b, float f) { return Color(a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f); }

// Chunk 0x3200: colour 1, colour 2 (6 floats), int32 axis, int32 coordinates, float start, float length.
struct GradientRecord {
    float colors[6];
    std::int32_t axis, coordinates;
    float start, length;
};
// Chunk 0x3300: colour 1, colour 2 (6 floats), int32 map channel, float U tiling, float V tiling.
struct CheckerRecord {
    float colors[6];
    std::int32_t channel;
    float uTiling, vTiling;
};
// Records are written as raw memory, so they must have no padding: 6 + 2 + 2 four-byte values make
// 40 bytes, 6 + 1 + 2 make 36. Load demands exactly these lengths, so adding a field makes
// existing chunks unreadable.
static_assert(sizeof(GradientRecord) == 40 && sizeof(CheckerRecord) == 36);

template <class Record>
IOResult SaveRecord(ISave* isave, USHORT id, const Record& record) {
    isave->BeginChunk(id);
    ULONG written = 0;
    const IOResult res = isave->Write(&record, sizeof record, &written);
    // Closed even when the write failed, which keeps BeginChunk and EndChunk paired. The error is
    // reported afterwards, and a short write counts as one.
    isave->EndChunk();
    return res == IO_OK && written == sizeof record ? IO_OK : IO_ERROR;
}
// Reads the map's one record chunk; `accept` checks the values and takes
// them. A chunk of another length, a short read or values `accept` refuses
// are reported as damaged and fail the load (the scene file is refused).
template <class Record, class Accept>
IOResult LoadRecord(ILoad* iload, USHORT id, const char* what, Accept&& accept) {
    IOResult res;
    IOResult result = IO_OK;
    // Chunks with other ids are just closed and passed over. If the record chunk never appears the
    // result is IO_OK and the map keeps the values it had.
    while ((res = iload->OpenChunk()) == IO_OK) {
        if (iload->CurChunkID() == id) {
            std::uint8_t bytes[sizeof(Record)];
            Record record;
            bool taken = false;
            if (ReadRecord(iload, bytes)) {
                std::memcpy(&record, bytes, sizeof record);
                taken = accept(record);
            }
            if (!taken) {
                iload->ReportDamagedData(what);
                // The loop goes on after damage so that the remaining chunks are still consumed,
                // but the error is kept and a later good chunk does not clear it.
                result = IO_ERROR;
            }
        }
        iload->CloseChunk();
    }
    // OpenChunk ends the loop with any code but IO_OK. Only IO_ERROR is a failure; another code
    // means there are no more chunks.
    return res == IO_ERROR ? IO_ERROR : result;
}
}  // namespace

Color Gradient3DTexmap::ColorAt(float s) const {
    // Avoids dividing by zero, which at s == start would give NaN and pass through the clamp.
    if (length == 0.0f) return color1;
    // With start 2 and length 4, s = 3 gives 0.25, s = 1 clamps to 0 and s = 9 to 1. A negative
    // length also works: the gradient then runs towards smaller s.
    const float f = std::clamp((s - start) / length, 0.0f, 1.0f);
    return Mix(color1, color2, f);
}

AColor Gradient3DTexmap::EvalColor(ShadeContext& sc) {
    const Point3 p = coordinates == kWorld ? sc.P() : sc.PObj();
    // axis is a public field that may hold anything, so it is clamped before it indexes the point.
    // Load checks it separately. The result has alpha 1.
    return AColor(ColorAt(p[std::clamp(axis, 0, 2)]));
}

ReferenceTarget* Gradient3DTexmap::Clone(RemapDir& remap) {
    auto* copy = new Gradient3DTexmap();
    copy->color1 = color1, copy->color2 = color2;
    copy->axis = axis, copy->coordinates = coordinates;
    copy->start = start, copy->length = length;
    BaseClone(this, copy, remap);
    return copy;
}

IOResult Gradient3DTexmap::Save(ISave* isave) {
    const GradientRecord r{{color1.r, color1.g, color1.b, color2.r, color2.g, color2.b},
                           std::int32_t(axis), std::int32_t(coordinates), start, length};
    return SaveRecord(isave, kGradient3DChunk, r);
}

IOResult Gradient3DTexmap::Load(ILoad* iload) {
    return LoadRecord<GradientRecord>(iload, kGradient3DChunk, "gradient map values", [&](const GradientRecord& r) {
        const float* c = r.colors;
        // Everything is checked before the first assignment, so a refused record leaves the map
        // unchanged.
        if (r.axis < kAxisX || r.axis > kAxisZ || (r.coordinates != kObject && r.coordinates != kWorld) ||
            !Finite({c[0], c[1], c[2], c[3], c[4], c[5], r.start, r.length}))
            return false;
        color1 = Color(c[0], c[1], c[2]), color2 = Color(c[3], c[4], c[5]);
        axis = r.axis, coordinates = r.coordinates, start = r.start, length = r.length;
        return true;
    });
}

Color CheckerTexmap::ColorAt(float u, float v) const {
    // Floor, unlike truncation, keeps cells the same size across zero. The products are taken in
    // double, where multiplying two floats is exact, so cell edges do not shift by rounding.
    const double cell = std::floor(double(u) * double(uTiling)) + std::floor(double(v) * double(vTiling));
    // fabs makes odd negative sums give 1 rather than -1. With tiling 1, (-0.5, 0.5) falls in
    // cells -1 and 0, sum -1, so colour 2; (-0.5, -0.5) sums to -2, so colour 1.
    return std::fmod(std::fabs(cell), 2.0) == 0.0 ? color1 : color2;
}

AColor CheckerTexmap::EvalColor(ShadeContext& sc) {
    const Point3 uvw = sc.UVW(mapChannel);
    return AColor(ColorAt(uvw.x, uvw.y));
}

ReferenceTarget* CheckerTexmap::Clone(RemapDir& remap) {
    auto* copy = new CheckerTexmap();
    copy->color1 = color1, copy->color2 = color2;
    copy->mapChannel = mapChannel, copy->uTiling = uTiling, copy->vTiling = vTiling;
    BaseClone(this, copy, remap);
    return copy;
}

IOResult CheckerTexmap::Save(ISave* isave) {
    const CheckerRecord r{{color1.r, color1.g, color1.b, color2.r, color2.g, color2.b},
                          std::int32_t(mapChannel), uTiling, vTiling};
    return SaveRecord(isave, kCheckerChunk, r);
}

IOResult CheckerTexmap::Load(ILoad* iload) {
    return LoadRecord<CheckerRecord>(iload, kCheckerChunk, "checker map values", [&](const CheckerRecord& r) {
        const float* c = r.colors;
        // The channel limits are those stated for mapChannel in the class; as in the gradient map,
        // nothing is assigned until all values pass.
        if (r.channel < -2 || r.channel > 99 || !Finite({c[0], c[1], c[2], c[3], c[4], c[5], r.uTiling, r.vTiling}))
            return false;
        color1 = Color(c[0], c[1], c[2]), color2 = Color(c[3], c[4], c[5]);
        mapChannel = r.channel, uTiling = r.uTiling, vTiling = r.vTiling;
        return true;
    });
}

// --- StdMat --------------------------------------------------------------------------

namespace {
constexpr USHORT kStdColorsChunk = 0x3000;
constexpr USHORT kMultiCountChunk = 0x3100;
}  // namespace

StdMat::StdMat() = default;
// Must run in this destructor: once it ends, virtual calls no longer reach this class's
// GetReference and SetReference. MultiMtl does the same.
StdMat::~StdMat() { DeleteAllRefsFromMe(); }

Color StdMat::GetAmbient(int, BOOL) { return m_ambient; }
// Answers the flat colour even when a diffuse map is set, since there is no shade context to
// evaluate the map with. EvalColorStdChannel is the call that includes the map.
Color StdMat::GetDiffuse(int, BOOL) { return m_diffuse; }
Color StdMat::GetSpecular(int, BOOL) { return m_specular; }
float StdMat::GetXParency(int, BOOL) { return 1.0f - m_opacity; }

Texmap* StdMat::GetSubTexmap(int i) { return i == 0 ? m_diffuseMap : nullptr; }

void StdMat::SetSubTexmap(int i, Texmap* map) {
    // Goes through ReplaceReference rather than assigning m_diffuseMap, so the reference system
    // knows about the change.
    if (i == 0) ReplaceReference(0, map);
}

RefTargetHandle StdMat::GetReference(int i) { return i == 0 ? m_diffuseMap : nullptr; }

void StdMat::SetReference(int i, RefTargetHandle target) {
    // Only stores the pointer. A target that is not a Texmap becomes null through the
    // dynamic_cast.
    if (i == 0) m_diffuseMap = dynamic_cast<Texmap*>(target);
}

Color StdMat::EvalColorStdChannel(ShadeContext& sc, int stdID) {
    switch (stdID) {
        case ID_AM:
            return m_ambient;
        case ID_DI:
            // The map replaces the diffuse colour, it does not tint it, and its alpha is dropped.
            // With doMaps off the flat colour is used.
            if (m_diffuseMap && sc.doMaps) {
                AColor c = m_diffuseMap->EvalColor(sc);
                return Color(c.r, c.g, c.b);
            }
            return m_diffuse;
        case ID_SP:
            return m_specular;
        case ID_SI:
            return m_selfIllum;
        case ID_OP:
            return Color(m_opacity, m_opacity, m_opacity);
        default:
            return Color(0, 0, 0);
    }
}

void StdMat::Shade(ShadeContext& sc) {
    // No lights are modelled: what a surface shows is its diffuse colour lit
    // by the context's diffuse illumination plus its self-illumination, and
    // with the neutral context that is its diffuse colour.
    Color diffuse = EvalColorStdChannel(sc, ID_DI);
    Color illum = sc.DiffuseIllum();
    // Without this, a context that keeps the base answers would shade everything black. Both
    // conditions matter: a context that reports lights but no illumination stays dark.
    if (sc.nLights == 0 && illum.r == 0 && illum.g == 0 && illum.b == 0) illum = Color(1, 1, 1);
    sc.out.c = Color(diffuse.r * illum.r + m_selfIllum.r, diffuse.g * illum.g + m_selfIllum.g,
                     diffuse.b * illum.b + m_selfIllum.b);
    // Opacity 0.75 gives transparency 0.25 in each channel. The colour above is not scaled by
    // opacity.
    const float t = 1.0f - m_opacity;
    sc.out.t = Color(t, t, t);
}

ReferenceTarget* StdMat::Clone(RemapDir& remap) {
    StdMat* copy = new StdMat();
    copy->m_ambient = m_ambient;
    copy->m_diffuse = m_diffuse;
    copy->m_specular = m_specular;
    copy->m_selfIllum = m_selfIllum;
    copy->m_opacity = m_opacity;
    copy->ReplaceReference(0, remap.CloneRef(m_diffuseMap));
    BaseClone(this, copy, remap);
    return copy;
}

IOResult StdMat::Save(ISave* isave) {
    // Four colours of three floats plus opacity make 13 values. Load reads them back by position,
    // so the order here and there must change together.
    float values[13] = {m_ambient.r,   m_ambient.g,   m_ambient.b,  m_diffuse.r,  m_diffuse.g,
                        m_diffuse.b,   m_specular.r,  m_specular.g, m_specular.b, m_selfIllum.r,
                        m_selfIllum.g, m_selfIllum.b, m_opacity};
    isave->BeginChunk(kStdColorsChunk);
    ULONG written = 0;
    IOResult res = isave->Write(values, sizeof values, &written);
    isave->EndChunk();
    return res == IO_OK && written == sizeof values ? IO_OK : IO_ERROR;
}

IOResult StdMat::Load(ILoad* iload) {
    IOResult res;
    IOResult result = IO_OK;
    while ((res = iload->OpenChunk()) == IO_OK) {
        if (iload->CurChunkID() == kStdColorsChunk) {
            float v[13];
            ULONG nread = 0;
            // Values are assigned only after a complete read of the exact length; otherwise the
            // material keeps its colours and the load returns IO_ERROR once the remaining chunks
            // are consumed.
            if (iload->CurChunkLength() == sizeof v && iload->Read(v, sizeof v, &nread) == IO_OK && nread == sizeof v) {
                m_ambient = Color(v[0], v[1], v[2]);
                m_diffuse = Color(v[3], v[4], v[5]);
                m_specular = Color(v[6], v[7], v[8]);
                m_selfIllum = Color(v[9], v[10], v[11]);
                m_opacity = v[12];
            } else {
                result = IO_ERROR;
            }
        }
        iload->CloseChunk();
    }
    return res == IO_ERROR ? IO_ERROR : result;
}

// --- MultiMtl ------------------------------------------------------------------------------

MultiMtl::MultiMtl(int slots) { SetNumSubMtls(slots); }
MultiMtl::~MultiMtl() { DeleteAllRefsFromMe(); }

void MultiMtl::SetNumSubMtls(int n) {
    if (n < 0) return;
    // Dropped slots are released while they still exist, before the resize removes them. Going
    // from 5 slots to 3 clears 4, then 3. When growing, the loop does not run and the new slots
    // start empty.
    for (int i = NumSubMtls() - 1; i >= n; --i) ReplaceReference(i, nullptr);
    m_subs.resize(static_cast<size_t>(n), nullptr);
}

Mtl* MultiMtl::GetSubMtl(int i) { return i >= 0 && i < NumSubMtls() ? m_subs[static_cast<size_t>(i)] : nullptr; }

void MultiMtl::SetSubMtl(int i, Mtl* m) {
    if (i >= 0 && i < NumSubMtls()) ReplaceReference(i, m);
}

RefTargetHandle MultiMtl::GetReference(int i) { return GetSubMtl(i); }

void MultiMtl::SetReference(int i, RefTargetHandle target) {
    if (i < 0) return;
    // Unlike SetSubMtl, which ignores an index past the end, this grows the list to fit, with
    // empty slots in between.
    if (i >= NumSubMtls()) m_subs.resize(static_cast<size_t>(i) + 1, nullptr);
    m_subs[static_cast<size_t>(i)] = dynamic_cast<Mtl*>(target);
}

Mtl* MultiMtl::Slot(int mtlNum) {
    const int n = NumSubMtls();
    if (n == 0) return nullptr;
    // The remainder of a negative number is negative in C++, so n is added and the remainder taken
    // again. With 3 slots, id 7 picks slot 1 and id -1 picks slot 2. The test for n == 0 above
    // prevents a division by zero.
    return m_subs[static_cast<size_t>(((mtlNum % n) + n) % n)];
}

Color MultiMtl::GetAmbient(int mtlNum, BOOL backFace) {
    Mtl* m = Slot(mtlNum);
    // The id is passed on unreduced, so a nested multi material applies its own slot count: id 5
    // picks slot 2 of 3 here, then slot 1 of 2 in the nested one.
    return m ? m->GetAmbient(mtlNum, backFace) : Color(0, 0, 0);
}

Color MultiMtl::GetDiffuse(int mtlNum, BOOL backFace) {
    Mtl* m = Slot(mtlNum);
    return m ? m->GetDiffuse(mtlNum, backFace) : Color(0, 0, 0);
}

Color MultiMtl::GetSpecular(int mtlNum, BOOL backFace) {
    Mtl* m = Slot(mtlNum);
    return m ? m->GetSpecular(mtlNum, backFace) : Color(0, 0, 0);
}

void MultiMtl::Shade(ShadeContext& sc) {
    Mtl* m = Slot(sc.mtlNum);
    if (m) {
        m->Shade(sc);
    } else {
        // Zero transparency makes an empty slot opaque black, not invisible. The other output
        // fields are left as they were.
        sc.out.c = Color(0, 0, 0);
        sc.out.t = Color(0, 0, 0);
    }
}

Color MultiMtl::EvalColorStdChannel(ShadeContext& sc, int stdID) {
    Mtl* m = Slot(sc.mtlNum);
    return m ? m->EvalColorStdChannel(sc, stdID) : Color(0, 0, 0);
}

ReferenceTarget* MultiMtl::Clone(RemapDir& remap) {
    // Created with the same number of slots, so each cloned sub-material lands at the index it had
    // and material ids keep their meaning.
    MultiMtl* copy = new MultiMtl(NumSubMtls());
    for (int i = 0; i < NumSubMtls(); ++i) copy->ReplaceReference(i, remap.CloneRef(m_subs[static_cast<size_t>(i)]));
    BaseClone(this, copy, remap);
    return copy;
}

IOResult MultiMtl::Save(ISave* isave) {
    // Only the slot count is written in this chunk, not the sub-materials; it keeps empty slots,
    // including trailing ones, part of the saved material.
    DWORD n = static_cast<DWORD>(NumSubMtls());
    isave->BeginChunk(kMultiCountChunk);
    ULONG written = 0;
    IOResult res = isave->Write(&n, sizeof n, &written);
    isave->EndChunk();
    return res == IO_OK && written == sizeof n ? IO_OK : IO_ERROR;
}

IOResult MultiMtl::Load(ILoad* iload) {
    IOResult res;
    IOResult result = IO_OK;
    while ((res = iload->OpenChunk()) == IO_OK) {
        if (iload->CurChunkID() == kMultiCountChunk) {
            DWORD n = 0;
            ULONG nread = 0;
            // The upper limit is tested before the resize, so a damaged count cannot ask for a
            // huge allocation. A count of exactly 10000 is still accepted, and slots already
            // filled below the count are kept.
            if (iload->CurChunkLength() == sizeof n && iload->Read(&n, sizeof n, &nread) == IO_OK &&
                nread == sizeof n && n <= 10000)
                m_subs.resize(n, nullptr);
            else
                result = IO_ERROR;
        }
        iload->CloseChunk();
    }
    return res == IO_ERROR ? IO_ERROR : result;
}

// --- viewport material ------------------------------------------------------------------------

Material::Material() = default;
Material::~Material() = default;
// Memberwise copy: the texture and interfaces lists are duplicated, but their elements are raw
// pointers, so both materials then point to the same objects. Assignment behaves alike.
Material::Material(const Material& other) = default;
Material& Material::operator=(const Material& other) = default;
