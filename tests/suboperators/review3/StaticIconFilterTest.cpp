// A static icon's placement Types are one value for every particle: the
// item writes it once as the global value whatever its filter says, so a
// particle the filter leaves out reads the same value as the others, not a
// new channel's zero.
#include <vector>

#include "host/math/Matrix3.h"
#include "host/object/Control.h"
#include "host/object/Hold.h"
#include "suboperators/icon/IconShapes.h"
#include "tests/suboperators/icon/IconTestSupport.h"

namespace review3_static_icon {

struct StaticIconFilter : IconTest::IconFixture {
    // Evaluates the Type without and with a filter {true, false, true}.
    template <class T>
    void Check(const char* what, int type, ULONG word) {
        SCOPED_TRACE(what);
        Set(SubOperators::kIconType, type);
        item->SetFilterNode(nullptr);
        IObject* out = Evaluate(container.container);
        ASSERT_NE(out, nullptr);
        ASSERT_TRUE(ReadOf<T>(out, word)->IsGlobal());
        const std::vector<T> unfiltered = IconTest::Values<T>(out, word, 3);
        item->SetFilterNode(filter);
        out = Evaluate(container.container);
        ASSERT_NE(out, nullptr);
        EXPECT_TRUE(ReadOf<T>(out, word)->IsGlobal());
        // Particle 1, left out by the filter, reads the value of the others.
        EXPECT_EQ(IconTest::Values<T>(out, word, 3), unfiltered);
    }
    TestContainer container{3};
    TestSubOp* filter = nullptr;
};

TEST_F(StaticIconFilter, PlacementTypesAreGlobalWhateverTheFilter) {
    using namespace SubOperators;
    HoldSuspendGuard guard;
    // At tick 0 (a static icon's one sample): turned, scaled by 2, at (5, 6, 7).
    Matrix3 tm = ScaleMatrix(Point3(2, 2, 2)) * RotateZMatrix(0.5f);
    tm.SetTrans(Point3(5, 6, 7));
    node->SetNodeTM(0, tm);
    Shape(kIconBox, 10, 20, 30);
    Set(kIconStatic, 1);
    filter = Source(CVNRawDataType::Bool, [](IObject*) { return MakeBools({true, false, true}); });
    Initialise(container.container);
    Check<Quat>("Rotation", kIconRotation, kQuatChannelWord);
    Check<Point3>("Pivot", kIconPivot, kPoint3ChannelWord);
    Check<Point3>("Scale", kIconScale, kPoint3ChannelWord);
    Check<Point3>("Size", kIconSize, kPoint3ChannelWord);
    Check<Matrix3>("TM", kIconTM, kMatrix3ChannelWord);
}

}  // namespace review3_static_icon
