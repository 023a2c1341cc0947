// The wave modifier: its displacement of a mesh under a derived object, its
// validity, the values that make it do nothing, and its values through a
// scene file, where a damaged or truncated chunk refuses the file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "host/object/ChunkFormat.h"
#include "host/object/Hold.h"
#include "host/object/RemapDir.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/MeshPrimitives.h"
#include "host/scene/SceneClasses.h"
#include "host/scene/SceneFile.h"
#include "host/scene/WaveModifier.h"
#include "tests/support/SceneStreams.h"

namespace {

// The tests put a WaveModifier over a plane mesh through a derived object, then check the result
// by evaluating the scene node at chosen times or by saving and reloading the scene. Nodes live in
// the one global scene, so it is reset before and after each test, and pointers into it are not
// used past a reset. Scene files carry the process id in their names, which keeps concurrent runs
// apart, and the fixture removes the same two names the tests write.
std::filesystem::path WaveTempPath(const char* name) {
    return std::filesystem::temp_directory_path() /
           (std::string("zava_wave_") + std::to_string(getpid()) + "_" + name + ".zvs");
}

struct WaveModifierTest : ::testing::Test {
    void SetUp() override {
        RegisterSceneClasses();
        GetCOREInterface()->ResetScene();
    }
    void TearDown() override {
        GetCOREInterface()->ResetScene();
        for (const char* name : {"scene", "raw"}) {
            // The error_code overload keeps a failed removal from throwing out of the teardown.
            std::error_code ec;
            std::filesystem::remove(WaveTempPath(name), ec);
        }
    }
    // A flat grid in z = 0 under a wave.
    INode* WavedGrid(WaveModifier*& wave, float a, float wavelength, float period) {
        TriObject* tri = CreateNewTriObject();
        BuildPlaneMesh(tri->mesh, 8.0f, 8.0f, 8, 8);
        IDerivedObject* derived = CreateDerivedObject(tri);
        // The caller gets a plain pointer to the modifier that now sits in the derived object, so
        // a test can change it after the node exists.
        wave = new WaveModifier(a, wavelength, period);
        derived->AddModifier(wave);
        return GetCOREInterface()->CreateObjectNode(derived, "Waved");
    }
    // The cast relies on the derived object standing on a TriObject. The mesh belongs to the
    // evaluated object, so fetch it again after changing the modifier or the time.
    static const Mesh& MeshAt(INode* node, TimeValue t) {
        return static_cast<TriObject*>(node->EvalWorldState(t).obj)->mesh;
    }
};

}  // namespace

TEST_F(WaveModifierTest, DisplacesZAlongXAndTime) {
    WaveModifier* wave = nullptr;
    INode* node = WavedGrid(wave, 0.5f, 4.0f, 960.0f);
    for (TimeValue t : {0, 240, 700}) {
        const Mesh& mesh = MeshAt(node, t);
        // Without this check an empty mesh would skip the loop below and pass.
        ASSERT_GT(mesh.getNumVerts(), 0);
        for (const Point3& p : mesh.verts) {
            // The phase is counted in turns: x over wavelength plus time over period. At x = 1 and
            // t = 0 it is 1 / 4, a quarter turn, so z is 0.5.
            const float expected = 0.5f * std::sin(6.28318530718f * (p.x / 4.0f + float(t) / 960.0f));
            ASSERT_NEAR(p.z, expected, 1e-5f) << t << " " << p.x;
        }
    }
    // A quarter period moves the crest by a quarter wavelength.
    EXPECT_NEAR(wave->Displacement(0.0f, 240), 0.5f, 1e-6f);
    // 1 / 4 of the wavelength is the same quarter turn as 240 / 960 of the period, so both calls
    // reach the full amplitude.
    EXPECT_NEAR(wave->Displacement(1.0f, 0), 0.5f, 1e-6f);
}

TEST_F(WaveModifierTest, ValidityAndValuesThatDoNothing) {
    WaveModifier wave(1.0f, 2.0f, 100.0f);
    // The wave moves with time, so a result holds for the asked tick alone.
    EXPECT_EQ(wave.LocalValidity(37).Start(), 37);
    EXPECT_EQ(wave.LocalValidity(37).End(), 37);
    struct Case {
        float a, wavelength, period;
    };
    // Each case zeroes one value. Wavelength and period are divisors in the phase, so a zero there
    // must be caught before dividing; with no displacement at any time, the validity becomes
    // FOREVER.
    for (const Case& c : {Case{0.0f, 2.0f, 100.0f}, Case{1.0f, 0.0f, 100.0f}, Case{1.0f, 2.0f, 0.0f}}) {
        WaveModifier idle(c.a, c.wavelength, c.period);
        EXPECT_TRUE(idle.LocalValidity(37) == FOREVER);
        EXPECT_EQ(idle.Displacement(0.3f, 55), 0.0f);
        EXPECT_TRUE(std::isfinite(idle.Displacement(0.3f, 55)));
    }
    WaveModifier* modifier = nullptr;
    INode* node = WavedGrid(modifier, 1.0f, 0.0f, 100.0f);
    for (const Point3& p : MeshAt(node, 80).verts) EXPECT_EQ(p.z, 0.0f);
    // A change reaches the derived object, which drops its kept result.
    modifier->SetWavelength(8.0f);
    bool moved = false;
    // The time stays at 80, so only the new wavelength can explain a change. At x = 0 the phase is
    // 80 / 100, and its sine is about -0.95.
    for (const Point3& p : MeshAt(node, 80).verts) moved = moved || p.z != 0.0f;
    EXPECT_TRUE(moved);
}

TEST_F(WaveModifierTest, SavesLoadsAndRefusesADamagedChunk) {
    WaveModifier* wave = nullptr;
    // These three values are exact in binary floating point, which allows the exact comparisons
    // and the byte search below.
    WavedGrid(wave, 0.375f, 7.5f, 960.0f);
    const auto path = WaveTempPath("scene");
    ASSERT_EQ(SaveSceneFile(path.string()), IO_OK);
    // The reset empties the scene, so what is found afterwards came from the file.
    GetCOREInterface()->ResetScene();
    ASSERT_EQ(LoadSceneFile(path.string()), IO_OK);
    INode* loaded = GetCOREInterface()->GetINodeByName("Waved");
    ASSERT_NE(loaded, nullptr);
    auto* derived = dynamic_cast<IDerivedObject*>(loaded->GetObjectRef());
    ASSERT_NE(derived, nullptr);
    auto* back = dynamic_cast<WaveModifier*>(derived->GetModifier(0));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Amplitude(), 0.375f);
    EXPECT_EQ(back->Wavelength(), 7.5f);
    EXPECT_EQ(back->Period(), 960.0f);

    // Find the values' chunk in the scene stream.
    const std::vector<std::uint8_t> stream = ReadSceneStream(path);
    const float values[3] = {0.375f, 7.5f, 960.0f};
    std::vector<std::uint8_t> pattern(sizeof values);
    std::memcpy(pattern.data(), values, sizeof values);
    auto at = std::search(stream.begin(), stream.end(), pattern.begin(), pattern.end());
    ASSERT_NE(at, stream.end());
    const size_t data = size_t(at - stream.begin());
    // The length field is the last four bytes of the chunk header, so there must be a whole header
    // before the data.
    ASSERT_GE(data, kChunkHeaderSize);
    // The length counts the header too: 6 bytes plus three floats of 4 make 18.
    ASSERT_EQ(LoadLE32(&stream[data - 4]), 18u);

    // A value that is not a number, and the chunk cut to two values.
    std::vector<std::uint8_t> nan = stream, shortened = stream;
    // Offset 4 is the second float, the wavelength, and 0x7fc00000 is the bit pattern of a quiet
    // NaN.
    StoreLE32(&nan[data + 4], 0x7fc00000u);
    // 14 is the 6-byte header plus two floats. The third float's bytes stay in the stream; only
    // the stated length shrinks.
    StoreLE32(&shortened[data - 4], 14u);
    const auto raw = WaveTempPath("raw");
    for (const auto& damaged : {nan, shortened}) {
        ASSERT_TRUE(WriteRawSceneFile(raw, damaged));
        EXPECT_EQ(LoadSceneFile(raw.string()), IO_ERROR);
        // The open scene stays.
        ASSERT_EQ(GetCOREInterface()->GetINodeByName("Waved"), loaded);
        EXPECT_EQ(back->Period(), 960.0f);
    }
    // A clone keeps the values.
    RemapDir* remap = NewRemapDir();
    auto* copy = static_cast<WaveModifier*>(back->Clone(*remap));
    remap->DeleteThis();
    EXPECT_EQ(copy->Wavelength(), 7.5f);
    // The clone was never put into the scene, so a scene reset would not reach it and the test
    // deletes it.
    copy->DeleteMe();

    // The untouched stream goes through the same writing helper and loads, which ties the refusals
    // above to the damage and not to the rewriting.
    ASSERT_TRUE(WriteRawSceneFile(raw, stream));
    EXPECT_EQ(LoadSceneFile(raw.string()), IO_OK);

}
