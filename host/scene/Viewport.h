// Viewports. A GraphicsWindow is what objects draw through: a transform
// (object to world), a view (world to camera) and a projection onto a window
// of pixels (x right, y down, z depth), line and text colours, render limits,
// and drawing calls (polylines, markers, text). Every call is recorded, so
// tests can read what was drawn, and also rasterised into an image that can be
// written to PNG. Hit testing runs the same drawing against a hit region and
// reports whether anything came within it.
//
// ViewExp is the viewport around a graphics window: its damage rectangle, the
// construction plane and the snapping a creation callback asks for (scripted
// by tests: by default a screen point maps onto the construction plane).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/base/Base.h"
#include "host/math/Math.h"
#include "host/ui/WinDefs.h"

class Mesh;
class Material;
class INode;

// Render limits.
constexpr DWORD GW_WIREFRAME = 0x1;
constexpr DWORD GW_ZBUFFER = 0x20;
constexpr DWORD GW_BACKCULL = 0x100;
constexpr DWORD GW_TWO_SIDED = 0x200;

// Clip flags answered by hTransPoint (0: inside the window and in front).
constexpr DWORD CLIP_BEHIND = 0x1;
constexpr DWORD CLIP_OUTSIDE = 0x2;

enum ColorType { LINE_COLOR, FILL_COLOR, TEXT_COLOR, CLEAR_COLOR };
enum MarkerType { POINT_MRKR, HOLLOW_BOX_MRKR, PLUS_SIGN_MRKR, ASTERISK_MRKR, X_MRKR, CIRCLE_MRKR };

// Hit region types.
constexpr int POINT_RGN = 0x1;
constexpr int RECT_RGN = 0x2;

class HitRegion {
public:
    int type = POINT_RGN;
    int crossing = TRUE;
    int epsilon = 4;
    IPoint2 pt;       // point regions
    IPoint2 rectMin;  // rectangle regions
    IPoint2 rectMax;
};
// Builds a hit region around point p (a point region with `epsilon` pixels).
void MakeHitRegion(HitRegion& hr, int type, int crossing, int epsilon, const IPoint2* p);

// One recorded drawing call.
struct GWRecord {
    enum Kind { Polyline, Marker, Text, Clear };
    Kind kind = Polyline;
    std::vector<IPoint3> points;  // window coordinates
    Point3 color;                 // 0..1
    bool closed = false;
    MarkerType marker = POINT_MRKR;
    std::string text;
    DWORD limits = 0;                    // the render limits in force
    const Material* material = nullptr;  // the window's material (see setMaterial)
};

class GraphicsWindow {
public:
    GraphicsWindow(int width, int height);
    ~GraphicsWindow();
    GraphicsWindow(const GraphicsWindow&) = delete;
    GraphicsWindow& operator=(const GraphicsWindow&) = delete;

    int getWinSizeX() const { return m_width; }
    int getWinSizeY() const { return m_height; }

    DWORD getRndLimits() const { return m_limits; }
    void setRndLimits(DWORD limits) { m_limits = limits; }
    void setTransform(const Matrix3& tm);
    const Matrix3& getTransform() const { return m_transform; }
    // World to camera (the camera looks down its -z) and the projection:
    // fov > 0 for perspective (radians, horizontal), 0 for orthographic with
    // `pixelsPerUnit`.
    void setView(const Matrix3& worldToCamera, float fov, float pixelsPerUnit = 1.0f);
    void setColor(ColorType type, float r, float g, float b);
    void setColor(ColorType type, const Point3& c) { setColor(type, c.x, c.y, c.z); }
    Point3 getColor(ColorType type) const;
    // The material that meshes are drawn with (Mesh::render sets its first
    // material); the picture is wireframe, so it changes no pixel and is
    // only recorded. The window does not own it.
    void setMaterial(const Material* material) { m_material = material; }
    const Material* getMaterial() const { return m_material; }

    // Projects an object-space point (through the transform) to window
    // coordinates; answers the clip flags.
    DWORD hTransPoint(const Point3* in, IPoint3* out) const;
    DWORD transPoint(const Point3* in, Point3* out) const;
    // Projects a world-space point (no object transform).
    DWORD wTransPoint(const Point3* in, IPoint3* out) const;
    // The world-space ray through the point (x, y) of the window under the
    // current view: from the camera for a perspective view, along the view
    // direction from the camera plane for an orthographic one.
    Ray ScreenRay(float x, float y) const;

    // Drawing in object space. Segment i of a polyline (point i to i + 1) is
    // left out when es is given and es[i] is 0.
    void polyline(int count, const Point3* xyz, const Point3* rgb, int closed, const int* es);
    void marker(const Point3* xyz, MarkerType type);
    // Text at window coordinates (hText) or at an object-space point (text).
    void hText(const IPoint3* xyz, const char* s);
    void text(const Point3* xyz, const char* s);
    // Width and height in pixels of a text in the window's font.
    void getTextExtents(const char* text, IPoint2* size) const;
    void getTextExtents(const char* text, SIZE* size) const;
    void clearScreen(const RECT* rect = nullptr);

    // Hit testing: while a hit region is set, drawing calls test against it
    // instead of drawing.
    void setHitRegion(const HitRegion* hr);
    void clearHitRegion() { m_hitting = false; }
    void clearHitCode() {
        m_hit = false;
        m_hitDistance = 1e30f;
    }
    bool checkHitCode() const { return m_hit; }
    float getHitDistance() const { return m_hitDistance; }

    // Recording: on by default. Off, drawing calls only change pixels, which
    // keeps large drawings (a million particles) cheap.
    void SetRecording(bool on) { m_recording = on; }
    bool IsRecording() const { return m_recording; }
    const std::vector<GWRecord>& Records() const { return m_records; }
    void ClearRecords() { m_records.clear(); }
    // The rasterised picture (BGRA 32-bit pixels, row after row).
    const unsigned char* Pixels() const;
    int Stride() const;
    COLORREF PixelAt(int x, int y) const;
    // Writes the picture as a PNG file, saved as every file the program
    // writes (WriteThroughScratch: only a regular file is replaced); false
    // when it could not be written, with the cause in `why` when given.
    bool WritePNG(const std::string& path, std::string* why = nullptr) const;

private:
    void Segment(const IPoint3& a, const IPoint3& b, bool aClipped, bool bClipped);
    void TestHitSegment(const IPoint3& a, const IPoint3& b);
    void TestHitPoint(const IPoint3& p);
    // After pixels were written directly, tells cairo before it draws again.
    void SyncPixels();

    int m_width, m_height;
    DWORD m_limits = GW_ZBUFFER;
    Matrix3 m_transform;
    bool m_transformIsIdentity = true;  // points need no object transform
    Matrix3 m_view;
    float m_fov = 0.0f;
    float m_pixelsPerUnit = 1.0f;
    float m_focal = 0.0f;  // perspective: pixels per unit of x / depth
    Point3 m_colors[4];
    const Material* m_material = nullptr;
    uint32_t m_linePixel = 0;  // the line colour as an image pixel
    bool m_hitting = false;
    HitRegion m_region;
    bool m_hit = false;
    float m_hitDistance = 1e30f;
    std::vector<GWRecord> m_records;
    bool m_recording = true;
    bool m_pixelsDirty = false;  // pixels written past cairo since it last drew
    void* m_surface = nullptr;   // cairo image surface
    void* m_cairo = nullptr;
    uint32_t* m_pixels = nullptr;  // the surface's pixels, written by point markers
    size_t m_stridePixels = 0;
};

class ViewExp {
public:
    ViewExp(int width, int height);
    virtual ~ViewExp() = default;
    GraphicsWindow* getGW() { return &m_gw; }
    // The area to redraw when only the damage is drawn (display flag 1).
    RECT GetDammageRect() const { return m_damage; }
    void SetDammageRect(const RECT& r) { m_damage = r; }
    void InvalidateRect(const RECT& r) { m_damage = r; }

    // Construction plane (its z = 0 plane, in world space).
    Matrix3 GetConstructionTM() const { return m_constructionTM; }
    void SetConstructionTM(const Matrix3& tm) { m_constructionTM = tm; }
    // Snapping: the preview may move the screen point; the 3-D snap answers a
    // point on the construction plane (in its space). Tests can script both.
    virtual void SnapPreview(IPoint2& in, IPoint2& out, Matrix3* plane = nullptr, DWORD flags = 0);
    virtual Point3 SnapPoint(IPoint2& in, IPoint2& out, Matrix3* plane = nullptr, DWORD flags = 0);
    std::function<Point3(const IPoint2&)> snapScript;
    // Where the ray of a window point meets the construction plane, in the
    // plane's space; false when the ray runs parallel to the plane or away
    // from it.
    bool MapScreenToPlane(const IPoint2& p, Point3& onPlane) const;
    // On: without a script, SnapPoint answers MapScreenToPlane's point (the
    // picture's own mapping), where there is one.
    void SetSnapThroughView(bool on) { m_snapThroughView = on; }
    // The implicit grid: track, commit, release; counted for tests.
    void TrackImplicitGrid(IPoint2 m, Matrix3* mat = nullptr, ULONG hitTestFlags = 0);
    void CommitImplicitGrid(IPoint2 m, int mouseflags, Matrix3* mat = nullptr);
    void ReleaseImplicitGrid();
    int implicitGridTracks = 0, implicitGridCommits = 0, implicitGridReleases = 0;

private:
    GraphicsWindow m_gw;
    RECT m_damage;
    Matrix3 m_constructionTM;
    bool m_snapThroughView = false;
};
