// Graphics windows drawn with cairo into an image surface, and the viewport
// around them. Lines are drawn one pixel wide at pixel centres so that a
// horizontal line at y covers exactly row y.
#include "host/scene/Viewport.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "host/base/FileSystem.h"
#include "host/scene/Mesh.h"

namespace {

// The window keeps its cairo handles as untyped pointers; this turns the context back into its
// real type.
cairo_t* Cairo(void* p) { return static_cast<cairo_t*>(p); }

// Clamping comes before scaling, so a component outside 0..1 cannot spill into the neighbouring
// bytes of a packed pixel. 0.5 becomes 127.5 and rounds to 128.
uint32_t ToByte(float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// An opaque pixel of the image surface (ARGB in a 32-bit word).
uint32_t PackedPixel(const Point3& c) { return 0xFF000000u | (ToByte(c.x) << 16) | (ToByte(c.y) << 8) | ToByte(c.z); }

// Projects the point on the line through a and b and clamps the parameter to the segment. For a =
// (0, 0), b = (10, 0) and the point (5, 3), t is 0.5 and the distance 3. A segment of no length
// uses t = 0, the distance to a.
float DistanceToSegment(float px, float py, float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    const float len2 = dx * dx + dy * dy;
    float t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const float qx = ax + t * dx - px, qy = ay + t * dy - py;
    return std::sqrt(qx * qx + qy * qy);
}

}  // namespace

// The rectangle is the square of epsilon around the point: (10, 10) with epsilon 4 spans 6 to 14
// on both axes. With a null p the point and the rectangle keep what hr held before.
void MakeHitRegion(HitRegion& hr, int type, int crossing, int epsilon, const IPoint2* p) {
    hr.type = type;
    hr.crossing = crossing;
    hr.epsilon = epsilon;
    if (p) {
        hr.pt = *p;
        hr.rectMin = IPoint2(p->x - epsilon, p->y - epsilon);
        hr.rectMax = IPoint2(p->x + epsilon, p->y + epsilon);
    }
}

GraphicsWindow::GraphicsWindow(int width, int height) : m_width(std::max(width, 1)), m_height(std::max(height, 1)) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, m_width, m_height);
    m_surface = surface;
    m_cairo = cairo_create(surface);
    cairo_set_antialias(Cairo(m_cairo), CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(Cairo(m_cairo), 1.0);
    m_colors[LINE_COLOR] = Point3(1, 1, 1);
    m_colors[FILL_COLOR] = Point3(0.5f, 0.5f, 0.5f);
    m_colors[TEXT_COLOR] = Point3(1, 1, 1);
    m_colors[CLEAR_COLOR] = Point3(0.3f, 0.3f, 0.3f);
    // The packed line colour is kept beside m_colors for the one-pixel marker, so whatever changes
    // LINE_COLOR has to refresh it, as setColor does.
    m_linePixel = PackedPixel(m_colors[LINE_COLOR]);
    m_pixels = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface));
    // Rows are stepped by the surface's stride, which cairo chooses and which need not equal the
    // width.
    m_stridePixels = static_cast<size_t>(cairo_image_surface_get_stride(surface)) / sizeof(uint32_t);
    clearScreen();
    // clearScreen may have recorded its own clear; a new window starts with an empty record list.
    m_records.clear();
}

GraphicsWindow::~GraphicsWindow() {
    // The context holds its own reference to the surface, so both this and the constructor's
    // reference have to be released.
    cairo_destroy(Cairo(m_cairo));
    cairo_surface_destroy(static_cast<cairo_surface_t*>(m_surface));
}

void GraphicsWindow::setTransform(const Matrix3& tm) {
    m_transform = tm;
    // Remembered so that hTransPoint can skip a matrix product for each point.
    m_transformIsIdentity = tm.IsIdentity();
}

void GraphicsWindow::setView(const Matrix3& worldToCamera, float fov, float pixelsPerUnit) {
    m_view = worldToCamera;
    m_fov = fov;
    m_pixelsPerUnit = pixelsPerUnit;
    // The field of view is horizontal: a width of 200 and 90 degrees give a focal length of 100
    // pixels. A fov of 0 selects the orthographic mode, which scales by pixelsPerUnit instead.
    m_focal = fov > 0.0f ? (static_cast<float>(m_width) / 2.0f) / std::tan(fov / 2.0f) : 0.0f;
}

void GraphicsWindow::setColor(ColorType type, float r, float g, float b) {
    if (type >= LINE_COLOR && type <= CLEAR_COLOR) m_colors[type] = Point3(r, g, b);
    if (type == LINE_COLOR) m_linePixel = PackedPixel(m_colors[LINE_COLOR]);
}

Point3 GraphicsWindow::getColor(ColorType type) const {
    return type >= LINE_COLOR && type <= CLEAR_COLOR ? m_colors[type] : Point3(0, 0, 0);
}

// Maps a world point to window pixels, with y running down. The camera looks along its -z axis, so
// depth is -c.z. With a 200 x 100 window and focal length 100, the camera point (10, 5, -50) lands
// on (120, 40) with z = 50.
DWORD GraphicsWindow::wTransPoint(const Point3* in, IPoint3* out) const {
    const Point3 c = (*in) * m_view;
    DWORD clip = 0;
    float sx, sy;
    if (m_fov > 0.0f) {
        const float depth = -c.z;
        // The limit keeps the division below away from zero. Such a point has no place on the
        // screen: out is zeroed and must not be used for drawing.
        if (depth <= 1e-6f) {
            clip |= CLIP_BEHIND;
            *out = IPoint3(0, 0, 0);
            return clip;
        }
        const float f = m_focal;
        sx = static_cast<float>(m_width) / 2.0f + f * c.x / depth;
        sy = static_cast<float>(m_height) / 2.0f - f * c.y / depth;
    } else {
        sx = static_cast<float>(m_width) / 2.0f + c.x * m_pixelsPerUnit;
        sy = static_cast<float>(m_height) / 2.0f - c.y * m_pixelsPerUnit;
    }
    out->x = static_cast<int>(std::lround(sx));
    out->y = static_cast<int>(std::lround(sy));
    // z grows away from the camera and is rounded to whole units; the hit tests use it as their
    // distance.
    out->z = static_cast<int>(std::lround(-c.z));
    // A point outside the window still gets its real coordinates, so a line running off the edge
    // can be drawn with them.
    if (out->x < 0 || out->y < 0 || out->x >= m_width || out->y >= m_height) clip |= CLIP_OUTSIDE;
    return clip;
}

// The inverse of wTransPoint. In perspective, rays start at the camera and differ in direction:
// with the window of that example, pixel (120, 40) gives the camera direction (0.2, 0.1, -1),
// which passes through (10, 5, -50). In the orthographic mode they share one direction and differ
// in origin, and m_pixelsPerUnit must not be 0.
Ray GraphicsWindow::ScreenRay(float x, float y) const {
    const Matrix3 toWorld = Inverse(m_view);
    const float cx = x - static_cast<float>(m_width) / 2.0f, cy = static_cast<float>(m_height) / 2.0f - y;
    Point3 origin(0, 0, 0), direction(0, 0, -1);
    if (m_fov > 0.0f)
        direction = Point3(cx / m_focal, cy / m_focal, -1.0f);
    else
        origin = Point3(cx / m_pixelsPerUnit, cy / m_pixelsPerUnit, 0.0f);
    // The origin is moved as a point, the direction without the translation; normalising removes
    // the length that the perspective offsets or a scaled view give it.
    return Ray(origin * toWorld, toWorld.VectorTransform(direction).Normalize());
}

DWORD GraphicsWindow::hTransPoint(const Point3* in, IPoint3* out) const {
    if (m_transformIsIdentity) return wTransPoint(in, out);
    const Point3 world = (*in) * m_transform;
    return wTransPoint(&world, out);
}

DWORD GraphicsWindow::transPoint(const Point3* in, Point3* out) const {
    IPoint3 ip;
    // The coordinates were already rounded to whole pixels, so the floats carry no fractions.
    DWORD clip = hTransPoint(in, &ip);
    *out = Point3(static_cast<float>(ip.x), static_cast<float>(ip.y), static_cast<float>(ip.z));
    return clip;
}

// While a region is set, lines, markers and text are tested against it instead of being drawn or
// recorded. The region is copied, so the caller's need not stay alive. An earlier hit is not
// cleared here; Mesh::select does that itself with clearHitCode.
void GraphicsWindow::setHitRegion(const HitRegion* hr) {
    if (!hr) {
        m_hitting = false;
        return;
    }
    m_region = *hr;
    m_hitting = true;
}

void GraphicsWindow::TestHitPoint(const IPoint3& p) {
    bool inside;
    // A point region accepts a square of epsilon around its point, and a rectangle includes its
    // border pixels.
    if (m_region.type == POINT_RGN)
        inside = std::abs(p.x - m_region.pt.x) <= m_region.epsilon && std::abs(p.y - m_region.pt.y) <= m_region.epsilon;
    else
        inside = p.x >= m_region.rectMin.x && p.x <= m_region.rectMax.x && p.y >= m_region.rectMin.y &&
                 p.y <= m_region.rectMax.y;
    if (inside) {
        m_hit = true;
        // Keeps the nearest of the hits so far, since a smaller z is closer to the camera.
        m_hitDistance = std::min(m_hitDistance, static_cast<float>(p.z));
    }
}

void GraphicsWindow::TestHitSegment(const IPoint3& a, const IPoint3& b) {
    if (m_region.type == POINT_RGN) {
        const float d = DistanceToSegment(static_cast<float>(m_region.pt.x), static_cast<float>(m_region.pt.y),
                                          static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(b.x),
                                          static_cast<float>(b.y));
        if (d <= static_cast<float>(m_region.epsilon)) {
            m_hit = true;
            // The distance is that of the nearer end, not of the spot under the cursor.
            m_hitDistance = std::min(m_hitDistance, static_cast<float>(std::min(a.z, b.z)));
        }
        return;
    }
    TestHitPoint(a);
    TestHitPoint(b);
}

// The ends are window points from hTransPoint. An end behind the camera was set to (0, 0, 0), so
// drawing it would pull the line to the window's top left corner.
void GraphicsWindow::Segment(const IPoint3& a, const IPoint3& b, bool aBehind, bool bBehind) {
    if (aBehind || bBehind) return;  // no near-plane clipping: such segments are left out
    if (m_hitting) {
        TestHitSegment(a, b);
        return;
    }
    SyncPixels();
    cairo_t* cr = Cairo(m_cairo);
    const Point3& c = m_colors[LINE_COLOR];
    cairo_set_source_rgb(cr, c.x, c.y, c.z);
    cairo_move_to(cr, a.x + 0.5, a.y + 0.5);
    cairo_line_to(cr, b.x + 0.5, b.y + 0.5);
    cairo_stroke(cr);
}

void GraphicsWindow::polyline(int count, const Point3* xyz, const Point3* rgb, int closed, const int* es) {
    (void)rgb;
    if (count <= 0 || !xyz) return;
    // All points are transformed once up front, since neighbouring segments share them.
    std::vector<IPoint3> pts(static_cast<size_t>(count));
    std::vector<bool> behind(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        behind[static_cast<size_t>(i)] = hTransPoint(&xyz[i], &pts[static_cast<size_t>(i)]) & CLIP_BEHIND;
    if (!m_hitting && m_recording) {
        GWRecord rec;
        rec.kind = GWRecord::Polyline;
        rec.points = pts;
        rec.color = m_colors[LINE_COLOR];
        rec.closed = closed != 0;
        rec.limits = m_limits;
        rec.material = m_material;
        m_records.push_back(rec);
    }
    // Four points make three segments, or four when closed; the modulo below then joins point 3
    // back to point 0.
    const int segments = closed ? count : count - 1;
    for (int i = 0; i < segments; ++i) {
        if (es && !es[i]) continue;
        const size_t j = static_cast<size_t>((i + 1) % count);
        Segment(pts[static_cast<size_t>(i)], pts[j], behind[static_cast<size_t>(i)], behind[j]);
    }
}

void GraphicsWindow::marker(const Point3* xyz, MarkerType type) {
    IPoint3 p;
    if (hTransPoint(xyz, &p) & CLIP_BEHIND) return;
    if (m_hitting) {
        TestHitPoint(p);
        return;
    }
    if (m_recording) {
        GWRecord rec;
        rec.kind = GWRecord::Marker;
        rec.points = {p};
        rec.color = m_colors[LINE_COLOR];
        rec.marker = type;
        m_records.push_back(rec);
    }
    const Point3& c = m_colors[LINE_COLOR];
    if (type == POINT_MRKR) {
        // One pixel, written straight into the image: no path to fill.
        if (p.x < 0 || p.y < 0 || p.x >= m_width || p.y >= m_height) return;
        // Pending cairo drawing has to reach memory before the first direct write, or it could
        // land on top of the pixel later. The flag lets a run of point markers pay for one flush,
        // until SyncPixels ends the run.
        if (!m_pixelsDirty) {
            cairo_surface_flush(static_cast<cairo_surface_t*>(m_surface));
            m_pixelsDirty = true;
        }
        m_pixels[static_cast<size_t>(p.y) * m_stridePixels + static_cast<size_t>(p.x)] = m_linePixel;
        return;
    }
    cairo_t* cr = Cairo(m_cairo);
    SyncPixels();
    cairo_set_source_rgb(cr, c.x, c.y, c.z);
    switch (type) {
        case HOLLOW_BOX_MRKR:
            cairo_rectangle(cr, p.x - 2.5, p.y - 2.5, 5, 5);
            cairo_stroke(cr);
            break;
        case CIRCLE_MRKR:
            // cairo_stroke clears the path, so the arc starts without a current point and no line
            // leads to its first point.
            cairo_arc(cr, p.x + 0.5, p.y + 0.5, 3, 0, 2 * M_PI);
            cairo_stroke(cr);
            break;
        // Every other marker type draws as a cross, with arms 3 pixels long either side of the
        // pixel's centre.
        default:
            cairo_move_to(cr, p.x - 2.5, p.y + 0.5);
            cairo_line_to(cr, p.x + 3.5, p.y + 0.5);
            cairo_move_to(cr, p.x + 0.5, p.y - 2.5);
            cairo_line_to(cr, p.x + 0.5, p.y + 3.5);
            cairo_stroke(cr);
            break;
    }
}

// Takes window coordinates, with the position at the left end of the text's baseline. A hit test
// looks only at that position, not at the area the letters cover.
void GraphicsWindow::hText(const IPoint3* xyz, const char* s) {
    if (!xyz || !s) return;
    if (m_hitting) {
        TestHitPoint(*xyz);
        return;
    }
    if (m_recording) {
        GWRecord rec;
        rec.kind = GWRecord::Text;
        rec.points = {*xyz};
        rec.color = m_colors[TEXT_COLOR];
        rec.text = s;
        m_records.push_back(rec);
    }
    SyncPixels();
    cairo_t* cr = Cairo(m_cairo);
    const Point3& c = m_colors[TEXT_COLOR];
    cairo_set_source_rgb(cr, c.x, c.y, c.z);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 11.0);
    cairo_move_to(cr, xyz->x, xyz->y);
    cairo_show_text(cr, s);
}

// xyz is read before hText can check anything, so it must not be null. Text whose position lies
// behind the camera is dropped whole.
void GraphicsWindow::text(const Point3* xyz, const char* s) {
    IPoint3 p;
    if (hTransPoint(xyz, &p) & CLIP_BEHIND) return;
    hText(&p, s);
}

void GraphicsWindow::getTextExtents(const char* text, IPoint2* size) const {
    if (!size) return;
    cairo_t* cr = Cairo(m_cairo);
    // Measuring uses the drawing context itself, so its font is saved and put back. Face and size
    // must match those in hText, or the measured size would not fit the drawn text.
    cairo_save(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 11.0);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text ? text : "", &ext);
    cairo_font_extents_t fext;
    cairo_font_extents(cr, &fext);
    cairo_restore(cr);
    // The width is the advance, which counts trailing spaces. The height comes from the font, so
    // it is the same for any string. Both round up.
    size->x = static_cast<int>(std::ceil(ext.x_advance));
    size->y = static_cast<int>(std::ceil(fext.ascent + fext.descent));
}

void GraphicsWindow::getTextExtents(const char* text, SIZE* size) const {
    if (!size) return;
    IPoint2 extent;
    getTextExtents(text, &extent);
    size->cx = extent.x;
    size->cy = extent.y;
}

// The right and bottom of rect are exclusive: left 10 and right 20 clear ten columns.
void GraphicsWindow::clearScreen(const RECT* rect) {
    SyncPixels();
    cairo_t* cr = Cairo(m_cairo);
    const Point3& c = m_colors[CLEAR_COLOR];
    cairo_set_source_rgb(cr, c.x, c.y, c.z);
    if (rect)
        cairo_rectangle(cr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    else
        cairo_rectangle(cr, 0, 0, m_width, m_height);
    cairo_fill(cr);
    if (!m_recording) return;
    GWRecord rec;
    rec.kind = GWRecord::Clear;
    m_records.push_back(rec);
}

// Must run before cairo draws again after direct writes to m_pixels, because cairo has to be told
// that the image changed behind its back.
void GraphicsWindow::SyncPixels() {
    if (!m_pixelsDirty) return;
    cairo_surface_mark_dirty(static_cast<cairo_surface_t*>(m_surface));
    m_pixelsDirty = false;
}

// The pointer belongs to the surface and lasts only as long as the window.
const unsigned char* GraphicsWindow::Pixels() const {
    auto* surface = static_cast<cairo_surface_t*>(m_surface);
    cairo_surface_flush(surface);
    return cairo_image_surface_get_data(surface);
}

int GraphicsWindow::Stride() const { return cairo_image_surface_get_stride(static_cast<cairo_surface_t*>(m_surface)); }

COLORREF GraphicsWindow::PixelAt(int x, int y) const {
    // A position outside the window reads as 0, the same as a black pixel, so the result alone
    // cannot tell them apart.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
    const unsigned char* p =
        Pixels() + static_cast<size_t>(y) * static_cast<size_t>(Stride()) + static_cast<size_t>(x) * 4;
    return RGB(p[2], p[1], p[0]);  // BGRA in memory on little-endian machines
}

bool GraphicsWindow::WritePNG(const std::string& path, std::string* why) const {
    auto* surface = static_cast<cairo_surface_t*>(m_surface);
    if (!m_pixelsDirty) cairo_surface_flush(surface);
    // The callback writes to the scratch name it is given, not to path. An empty cause means
    // success, and `why` is set in both cases.
    const std::string cause = WriteThroughScratch(path, [surface](const std::string& scratch) {
        return cairo_surface_write_to_png(surface, scratch.c_str()) == CAIRO_STATUS_SUCCESS;
    });
    if (why) *why = cause;
    return cause.empty();
}

// --- ViewExp --------------------------------------------------------------------------

ViewExp::ViewExp(int width, int height) : m_gw(width, height) { m_damage = RECT{0, 0, width, height}; }

void ViewExp::SnapPreview(IPoint2& in, IPoint2& out, Matrix3* plane, DWORD flags) {
    (void)plane, (void)flags;
    out = in;
}

// Sources are tried in order: the script, then the construction plane seen through the view, then
// plain pixel offsets. In a 200 x 100 window the last turns (120, 40) into (20, 10, 0). `out` gets
// the unsnapped input in each case.
Point3 ViewExp::SnapPoint(IPoint2& in, IPoint2& out, Matrix3* plane, DWORD flags) {
    (void)plane, (void)flags;
    out = in;
    if (snapScript) return snapScript(in);
    Point3 onPlane;
    if (m_snapThroughView && MapScreenToPlane(in, onPlane)) return onPlane;
    // Without a script: the screen point on the construction plane, one unit
    // per pixel about the window centre, y up.
    return Point3(static_cast<float>(in.x - m_gw.getWinSizeX() / 2), static_cast<float>(m_gw.getWinSizeY() / 2 - in.y),
                  0.0f);
}

// Intersects the pixel's ray with the construction plane, in the plane's own coordinates, where
// the plane is z = 0. The result is in those coordinates too, not in world space. On false,
// onPlane is left untouched.
bool ViewExp::MapScreenToPlane(const IPoint2& p, Point3& onPlane) const {
    const Ray ray = m_gw.ScreenRay(static_cast<float>(p.x), static_cast<float>(p.y));
    const Matrix3 toPlane = Inverse(m_constructionTM);
    const Point3 origin = ray.p * toPlane, direction = toPlane.VectorTransform(ray.dir);
    // A ray parallel to the plane has no single crossing, and the division below would blow up.
    if (std::fabs(direction.z) < 1e-9f) return false;
    // From a height of 10 with direction.z = -0.5 the ray travels 20. A negative value means the
    // plane lies behind the ray's start.
    const float along = -origin.z / direction.z;
    if (along < 0.0f) return false;
    onPlane = origin + direction * along;
    // Removes the rounding error that the sum above can leave in z.
    onPlane.z = 0.0f;
    return true;
}

void ViewExp::TrackImplicitGrid(IPoint2 m, Matrix3* mat, ULONG hitTestFlags) {
    (void)m, (void)hitTestFlags;
    if (mat) *mat = m_constructionTM;
    ++implicitGridTracks;
}

void ViewExp::CommitImplicitGrid(IPoint2 m, int mouseflags, Matrix3* mat) {
    (void)m, (void)mouseflags;
    if (mat) *mat = m_constructionTM;
    ++implicitGridCommits;
}

void ViewExp::ReleaseImplicitGrid() { ++implicitGridReleases; }

// --- Mesh drawing ------------------------------------------------------------------------

namespace {
// The visible edges of a mesh, each once.
std::vector<std::pair<DWORD, DWORD>> VisibleEdges(const Mesh& mesh) {
    std::vector<std::pair<DWORD, DWORD>> edges;
    const DWORD nv = static_cast<DWORD>(mesh.getNumVerts());
    for (const Face& f : mesh.faces)
        for (int e = 0; e < 3; ++e) {
            if (!f.getEdgeVis(e)) continue;
            DWORD a = f.v[e], b = f.v[(e + 1) % 3];
            // Edges with an index beyond the vertices are dropped, so render and select can index
            // verts without checking.
            if (a >= nv || b >= nv) continue;
            // The smaller index goes first so that (7, 3) from one face and (3, 7) from its
            // neighbour become equal, and the sort and unique below leave one. An edge visible in
            // just one of its faces is still drawn.
            edges.push_back({std::min(a, b), std::max(a, b)});
        }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    return edges;
}
}  // namespace

void Mesh::render(GraphicsWindow* gw, Material* materials, const RECT* rect, int compFlags, int numMaterials) {
    (void)rect, (void)compFlags;
    if (!gw) return;
    // Set before the edges are drawn because polyline stores the current material in each record.
    gw->setMaterial(materials && numMaterials > 0 ? materials : nullptr);
    for (const auto& [a, b] : VisibleEdges(*this)) {
        Point3 pts[2] = {verts[a], verts[b]};
        gw->polyline(2, pts, nullptr, 0, nullptr);
    }
}

// Hit-tests the mesh by sending its visible edges through polyline with a region set. This
// replaces a region that was already set, and none is left afterwards.
int Mesh::select(GraphicsWindow* gw, Material* materials, const HitRegion* region, int abortOnHit, int numMaterials) {
    (void)materials, (void)numMaterials;
    if (!gw || !region) return FALSE;
    gw->setHitRegion(region);
    // Without this a hit from an earlier test would count as one on this mesh.
    gw->clearHitCode();
    for (const auto& [a, b] : VisibleEdges(*this)) {
        Point3 pts[2] = {verts[a], verts[b]};
        gw->polyline(2, pts, nullptr, 0, nullptr);
        // Stopping at the first hit means the recorded distance may not be that of the nearest
        // edge.
        if (abortOnHit && gw->checkHitCode()) break;
    }
    const bool hit = gw->checkHitCode();
    gw->clearHitRegion();
    return hit ? TRUE : FALSE;
}
