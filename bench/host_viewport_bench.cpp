// The cost of drawing particles as point markers through a graphics window
// with recording off, against a hand-written loop that projects the same
// points with the same view and writes the same pixels into a plain image
// buffer, both timed in this run (best of several passes). The program checks
// that both produced the same pixels and aborts when they differ, then prints
// the two times per point and their ratio.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "host/scene/Viewport.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPoints = 1000000;
constexpr int kPasses = 7;
constexpr int kWidth = 800, kHeight = 600;
constexpr float kFov = 45.0f * 3.14159265f / 180.0f;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// A camera at (150, -150, 110) looking at the origin, as the perspective view
// frames a scene of about a hundred units.
Matrix3 WorldToCamera() {
    const Point3 z = Point3(1, -1, 0.75f).Normalize();
    const Point3 x = CrossProd(Point3(0, 0, 1), z).Normalize();
    const Point3 y = CrossProd(z, x);
    return Inverse(Matrix3(x, y, z, z * 200.0f));
}

// A cloud of particles around the origin, a few of them behind the camera or
// outside the window.
std::vector<Point3> Cloud() {
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> u(-60.0f, 60.0f);
    std::vector<Point3> points(kPoints);
    for (Point3& p : points) p = Point3(u(rng), u(rng), u(rng) * 0.5f + 20.0f);
    for (int i = 0; i < kPoints; i += 1000) points[size_t(i)] = Point3(400, -400, 300);  // behind the camera
    for (int i = 500; i < kPoints; i += 1000) points[size_t(i)] = Point3(0, 0, 400);     // above the window
    return points;
}

std::uint32_t Packed(const Point3& c) {
    auto byte = [](float v) { return std::uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return 0xFF000000u | (byte(c.x) << 16) | (byte(c.y) << 8) | byte(c.z);
}

// The same projection the window uses, written out: one matrix, the focal
// length computed once, the pixel stored in place.
void HandLoop(const std::vector<Point3>& points, const Matrix3& view, std::uint32_t colour,
              std::vector<std::uint32_t>& image) {
    const float halfW = kWidth / 2.0f, halfH = kHeight / 2.0f;
    const float f = halfW / std::tan(kFov / 2.0f);
    for (const Point3& p : points) {
        const Point3 c = p * view;
        const float depth = -c.z;
        if (depth <= 1e-6f) continue;
        const long x = std::lround(halfW + f * c.x / depth);
        const long y = std::lround(halfH - f * c.y / depth);
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) continue;
        image[size_t(y) * kWidth + size_t(x)] = colour;
    }
}

}  // namespace

int main() {
    const std::vector<Point3> points = Cloud();
    const Matrix3 view = WorldToCamera();
    const Point3 colour(0.0f, 1.0f, 1.0f);

    GraphicsWindow gw(kWidth, kHeight);
    gw.SetRecording(false);
    gw.setView(view, kFov);
    gw.setTransform(Matrix3());
    gw.setColor(LINE_COLOR, colour);
    double window = 1e30;
    for (int pass = 0; pass < kPasses; ++pass) {
        const auto start = Clock::now();
        for (const Point3& p : points) gw.marker(&p, POINT_MRKR);
        window = std::min(window, Seconds(start));
    }

    std::vector<std::uint32_t> image(size_t(kWidth) * kHeight, 0xFF000000u);
    double hand = 1e30;
    for (int pass = 0; pass < kPasses; ++pass) {
        const auto start = Clock::now();
        HandLoop(points, view, Packed(colour), image);
        hand = std::min(hand, Seconds(start));
    }

    // Same pixels: every pixel the hand loop wrote holds the marker colour in
    // the window, and the window has that colour nowhere else.
    const std::uint32_t packed = Packed(colour);
    long written = 0;
    for (int y = 0; y < kHeight; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(gw.Pixels() + size_t(y) * size_t(gw.Stride()));
        for (int x = 0; x < kWidth; ++x) {
            const bool ours = image[size_t(y) * kWidth + size_t(x)] == packed;
            written += ours;
            if (ours != (row[x] == packed)) {
                std::fprintf(stderr, "MISMATCH: pixel (%d, %d) differs between the window and the hand loop\n", x, y);
                std::abort();
            }
        }
    }
    if (gw.IsRecording() || !gw.Records().empty()) {
        std::fprintf(stderr, "MISMATCH: the window recorded with recording off\n");
        std::abort();
    }

    std::printf("point markers: %d points, %ld pixels lit, best of %d passes\n", kPoints, written, kPasses);
    std::printf("  graphics window, recording off  %8.2f ns per point\n", window * 1e9 / kPoints);
    std::printf("  hand-written loop               %8.2f ns per point\n", hand * 1e9 / kPoints);
    std::printf("  ratio window / hand loop        %8.2f (target <= 3)\n", window / hand);
    return 0;
}
