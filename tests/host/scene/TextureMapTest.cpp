// The procedural texture maps a scene can save: the 3-D gradient (held at
// both ends, in object or world coordinates, a length of 0 answering its
// start colour) and the checker (tiling, repetition past 0 and 1, its map
// channel), their values through save, load and clone inside a standard
// material, and the scene files refused for a damaged map chunk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "host/object/ChunkFormat.h"
#include "host/object/RemapDir.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/Materials.h"
#include "host/scene/MeshPrimitives.h"
#include "host/scene/Object.h"
#include "host/scene/SceneClasses.h"
#include "host/scene/SceneFile.h"
#include "tests/support/SceneStreams.h"

namespace {

std::filesystem::path MapTempPath(const char* name) {
    return std::filesystem::temp_directory_path() /
           (std::string("zava_texmap_") + std::to_string(getpid()) + "_" + name + ".zvs");
}

// A context that answers a given world point, object point and UVW, and
// records the channel asked for.
struct PointContext : ShadeContext {
    Point3 world, object, uvw;
    int askedChannel = -100;
    BOOL InMtlEditor() override { return FALSE; }
    TimeValue CurTime() override { return 0; }
    int FaceNumber() override { return 0; }
    Point3 Normal() override { return Point3(0, 0, 1); }
    Point3 GNormal() override { return Point3(0, 0, 1); }
    Point3 V() override { return Point3(0, 1, 0); }
    void SetView(Point3) override {}
    Point3 ReflectVector() override { return Point3(1, 0, 0); }
    Point3 RefractVector(float) override { return Point3(-1, 0, 0); }
    Point3 CamPos() override { return Point3(0, 0, 0); }
    Point3 P() override { return world; }
    Point3 DP() override { return Point3(1, 1, 1); }
    Point3 PObj() override { return object; }
    Point3 DPObj() override { return Point3(1, 1, 1); }
    Box3 ObjectBox() override { return Box3(); }
    Point3 PObjRelBox() override { return object; }
    Point3 DPObjRelBox() override { return Point3(1, 1, 1); }
    void ScreenUV(Point2& uv, Point2& duv) override { uv = duv = Point2(); }
    IPoint2 ScreenCoord() override { return IPoint2(); }
    Point3 UVW(int channel) override {
        askedChannel = channel;
        return uvw;
    }
    Point3 DUVW(int) override { return Point3(0, 0, 0); }
    void DPdUVW(Point3 dP[3], int) override { dP[0] = dP[1] = dP[2] = Point3(0, 0, 0); }
    Point3 PointTo(const Point3& p, int) override { return p; }
    Point3 PointFrom(const Point3& p, int) override { return p; }
    Point3 VectorTo(const Point3& p, int) override { return p; }
    Point3 VectorFrom(const Point3& p, int) override { return p; }
};

void ExpectColor(const AColor& got, const Color& expected, const char* what) {
    EXPECT_NEAR(got.r, expected.r, 1e-6f) << what;
    EXPECT_NEAR(got.g, expected.g, 1e-6f) << what;
    EXPECT_NEAR(got.b, expected.b, 1e-6f) << what;
}

struct TextureMap : ::testing::Test {
    void SetUp() override {
        RegisterSceneClasses();
        GetCOREInterface()->ResetScene();
    }
    void TearDown() override {
        GetCOREInterface()->ResetScene();
        for (const char* name : {"scene", "raw"}) {
            std::error_code ec;
            std::filesystem::remove(MapTempPath(name), ec);
        }
    }
    // A box whose standard material shows `map` as its diffuse map.
    StdMat* BoxWithMap(Texmap* map) {
        TriObject* tri = CreateNewTriObject();
        BuildBoxMesh(tri->mesh, Point3(0, 0, 0), Point3(1, 1, 1));
        INode* node = GetCOREInterface()->CreateObjectNode(tri, "Mapped");
        auto* material = new StdMat;
        material->SetSubTexmap(0, map);
        node->SetMtl(material);
        return material;
    }
    // The diffuse map of the loaded box's material.
    template <class Map>
    Map* LoadedMap() {
        INode* node = GetCOREInterface()->GetINodeByName("Mapped");
        Mtl* material = node ? node->GetMtl() : nullptr;
        return material ? dynamic_cast<Map*>(material->GetSubTexmap(0)) : nullptr;
    }
    // The offset of a map's record (found by its six colour floats) in the stream.
    static size_t RecordAt(const std::vector<std::uint8_t>& stream, const float (&colors)[6]) {
        std::vector<std::uint8_t> pattern(sizeof colors);
        std::memcpy(pattern.data(), colors, sizeof colors);
        auto at = std::search(stream.begin(), stream.end(), pattern.begin(), pattern.end());
        return at == stream.end() ? 0 : size_t(at - stream.begin());
    }
};

}  // namespace

TEST_F(TextureMap, GradientHoldsAtBothEndsInObjectAndWorldCoordinates) {
    Gradient3DTexmap map;
    map.color1 = Color(1, 0, 0);
    map.color2 = Color(0, 0, 1);
    map.axis = Gradient3DTexmap::kAxisY;
    map.start = 1.0f;
    map.length = 2.0f;
    PointContext sc;
    struct Case {
        int coordinates;
        Point3 world, object;
        Color expected;
    };
    // Object coordinates read PObj, world coordinates P; before the start
    // the first colour, past start + length the second.
    const Case cases[] = {
        {Gradient3DTexmap::kObject, Point3(0, 9, 0), Point3(0, 2, 0), Color(0.5f, 0, 0.5f)},
        {Gradient3DTexmap::kObject, Point3(0, 2, 0), Point3(0, -5, 0), Color(1, 0, 0)},
        {Gradient3DTexmap::kObject, Point3(0, 2, 0), Point3(0, 3, 0), Color(0, 0, 1)},
        {Gradient3DTexmap::kObject, Point3(0, 2, 0), Point3(0, 40, 0), Color(0, 0, 1)},
        {Gradient3DTexmap::kWorld, Point3(0, 1.5f, 0), Point3(0, 9, 0), Color(0.75f, 0, 0.25f)},
        {Gradient3DTexmap::kWorld, Point3(0, 0, 0), Point3(0, 2, 0), Color(1, 0, 0)},
        {Gradient3DTexmap::kWorld, Point3(5, 7, 5), Point3(0, 2, 0), Color(0, 0, 1)},
    };
    for (const Case& c : cases) {
        map.coordinates = c.coordinates;
        sc.world = c.world;
        sc.object = c.object;
        ExpectColor(map.EvalColor(sc), c.expected, c.coordinates == Gradient3DTexmap::kWorld ? "world" : "object");
    }
    // A length of 0 answers the start colour, never a division by zero.
    map.length = 0.0f;
    for (float y : {-1.0f, 1.0f, 4.0f}) {
        sc.world = Point3(0, y, 0);
        const AColor c = map.EvalColor(sc);
        EXPECT_TRUE(std::isfinite(c.r) && std::isfinite(c.b));
        ExpectColor(c, Color(1, 0, 0), "length 0");
    }
}

TEST_F(TextureMap, CheckerTilesAndRepeatsInItsChannel) {
    CheckerTexmap map;
    map.color1 = Color(1, 1, 1);
    map.color2 = Color(0, 0, 0);
    map.mapChannel = 3;
    map.uTiling = 2.0f;
    map.vTiling = 1.0f;
    PointContext sc;
    const Color white(1, 1, 1), black(0, 0, 0);
    struct Case {
        float u, v;
        Color expected;
    };
    // U tiled twice: cells are half a unit wide in u, one unit in v; the
    // pattern goes on below 0 and above 1.
    const Case cases[] = {{0.1f, 0.1f, white}, {0.6f, 0.1f, black}, {1.1f, 0.1f, white}, {0.1f, 1.2f, black},
                          {0.6f, 1.2f, white}, {-0.1f, 0.1f, black}, {-0.6f, 0.1f, white}, {0.1f, -0.5f, black}};
    for (const Case& c : cases) {
        sc.uvw = Point3(c.u, c.v, 0);
        ExpectColor(map.EvalColor(sc), c.expected, "cell");
        EXPECT_EQ(sc.askedChannel, 3);
    }
    EXPECT_EQ(CheckerTexmap().mapChannel, 1);  // channel 1 unless set
}

TEST_F(TextureMap, MaterialsKeepTheirMapsThroughSaveLoadAndClone) {
    auto* gradient = new Gradient3DTexmap;
    gradient->color1 = Color(0.125f, 0.25f, 0.375f);
    gradient->color2 = Color(0.5f, 0.625f, 0.75f);
    gradient->axis = Gradient3DTexmap::kAxisZ;
    gradient->coordinates = Gradient3DTexmap::kWorld;
    gradient->start = -1.5f;
    gradient->length = 3.0f;
    BoxWithMap(gradient);
    const auto path = MapTempPath("scene");
    ASSERT_EQ(SaveSceneFile(path.string()), IO_OK);
    GetCOREInterface()->ResetScene();
    ASSERT_EQ(LoadSceneFile(path.string()), IO_OK);
    Gradient3DTexmap* back = LoadedMap<Gradient3DTexmap>();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->color1, Color(0.125f, 0.25f, 0.375f));  // the saved map went with the reset
    EXPECT_EQ(back->color2.b, 0.75f);
    EXPECT_EQ(back->axis, Gradient3DTexmap::kAxisZ);
    EXPECT_EQ(back->coordinates, Gradient3DTexmap::kWorld);
    EXPECT_EQ(back->start, -1.5f);
    EXPECT_EQ(back->length, 3.0f);

    GetCOREInterface()->ResetScene();
    auto* checker = new CheckerTexmap;
    checker->color1 = Color(0.2f, 0.4f, 0.6f);
    checker->mapChannel = -2;
    checker->uTiling = 4.0f;
    checker->vTiling = 0.5f;
    StdMat* material = BoxWithMap(checker);
    // A clone of the material has its own copy of the map.
    RemapDir* remap = NewRemapDir();
    auto* copy = static_cast<StdMat*>(material->Clone(*remap));
    remap->DeleteThis();
    auto* copied = dynamic_cast<CheckerTexmap*>(copy->GetSubTexmap(0));
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, checker);
    EXPECT_EQ(copied->mapChannel, -2);
    EXPECT_EQ(copied->uTiling, 4.0f);
    EXPECT_EQ(copied->color1, checker->color1);
    copy->DeleteMe();
    ASSERT_EQ(SaveSceneFile(path.string()), IO_OK);
    GetCOREInterface()->ResetScene();
    ASSERT_EQ(LoadSceneFile(path.string()), IO_OK);
    CheckerTexmap* loaded = LoadedMap<CheckerTexmap>();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->mapChannel, -2);
    EXPECT_EQ(loaded->uTiling, 4.0f);
    EXPECT_EQ(loaded->vTiling, 0.5f);
    EXPECT_EQ(loaded->color1, Color(0.2f, 0.4f, 0.6f));
}

TEST_F(TextureMap, DamagedMapChunksRefuseTheFile) {
    auto* gradient = new Gradient3DTexmap;
    gradient->color1 = Color(0.125f, 0.25f, 0.375f);
    gradient->color2 = Color(0.5f, 0.625f, 0.75f);
    BoxWithMap(gradient);
    TriObject* tri = CreateNewTriObject();
    BuildBoxMesh(tri->mesh, Point3(0, 0, 0), Point3(1, 1, 1));
    auto* checker = new CheckerTexmap;
    checker->color1 = Color(0.875f, 0.125f, 0.0625f);
    checker->color2 = Color(0.1875f, 0.3125f, 0.4375f);
    auto* checkered = new StdMat;
    checkered->SetSubTexmap(0, checker);
    GetCOREInterface()->CreateObjectNode(tri, "Checkered")->SetMtl(checkered);
    const auto path = MapTempPath("scene");
    ASSERT_EQ(SaveSceneFile(path.string()), IO_OK);
    const std::vector<std::uint8_t> stream = ReadSceneStream(path);
    const float gradientColors[6] = {0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f};
    const float checkerColors[6] = {0.875f, 0.125f, 0.0625f, 0.1875f, 0.3125f, 0.4375f};
    const size_t g = RecordAt(stream, gradientColors), c = RecordAt(stream, checkerColors);
    ASSERT_GE(g, kChunkHeaderSize);
    ASSERT_GE(c, kChunkHeaderSize);
    ASSERT_EQ(LoadLE32(&stream[g - 4]), 46u);  // header and 40 bytes
    ASSERT_EQ(LoadLE32(&stream[c - 4]), 42u);  // header and 36 bytes
    struct Damage {
        const char* what;
        size_t at;
        std::uint32_t value;
    };
    // Axis, coordinates, channel, a colour that is not a number, and both chunks cut short.
    const Damage damages[] = {
        {"axis 3", g + 24, 3u},
        {"coordinates 2", g + 28, 2u},
        {"length not a number", g + 36, 0x7fc00000u},
        {"gradient cut", g - 4, 42u},
        {"channel 100", c + 24, 100u},
        {"channel -3", c + 24, 0xfffffffdu},
        {"checker cut", c - 4, 38u},
    };
    INode* open = GetCOREInterface()->GetINodeByName("Mapped");
    const auto raw = MapTempPath("raw");
    for (const Damage& d : damages) {
        std::vector<std::uint8_t> bytes = stream;
        StoreLE32(&bytes[d.at], d.value);
        ASSERT_TRUE(WriteRawSceneFile(raw, bytes));
        EXPECT_EQ(LoadSceneFile(raw.string()), IO_ERROR) << d.what;
        // The open scene stays as it was.
        EXPECT_EQ(GetCOREInterface()->GetINodeByName("Mapped"), open) << d.what;
        EXPECT_EQ(gradient->length, 1.0f);
    }
    // The channel's edges, -2 and 99, are readable.
    for (std::uint32_t channel : {0xfffffffeu, 99u}) {
        std::vector<std::uint8_t> bytes = stream;
        StoreLE32(&bytes[c + 24], channel);
        ASSERT_TRUE(WriteRawSceneFile(raw, bytes));
        EXPECT_EQ(LoadSceneFile(raw.string()), IO_OK);
    }
}
