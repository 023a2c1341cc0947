// Drawing a new wire: while dragging from a hook, and on the release, only a
// hook the start hook can be linked to counts as hit.
#include <gtest/gtest.h>

#include "dataoperator/dataview/items/LinkHookVisitors.h"
#include "dataoperator/dataview/items/SearchVisitors.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "tests/dataoperator/dataview/support/DataViewTestSupport.h"

namespace dataview_test {
namespace {

DMOperator* BoxOf(DataMap* map, ReferenceTarget* sub) {
    OperatorByNodeSearchCallback find(sub);
    map->ApplyCallback(&find);
    return find.m_found;
}

// A window point on the hook's marker (none found: (-1000, -1000)).
POINT OnMarker(DataMap* map, DMHook* hook) {
    RECT r = hook->GetRect();
    POINT view = map->GetViewOrigin();
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            POINT p{x - view.x, y - view.y};
            if (hook->HitMarker(p)) return p;
        }
    return POINT{-1000, -1000};
}

using LinkHooks = DataViewTest;

TEST_F(LinkHooks, OnlyAHookTheStartCanLinkToIsHit) {
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* value = AddSub(op.get(), kValue, 100, 0);
    ReferenceTarget* other = AddSub(op.get(), kValue, 300, 0);
    ReferenceTarget* out1 = AddSub(op.get(), kOutputStandard, 100, 200);
    ReferenceTarget* out2 = AddSub(op.get(), kOutputStandard, 300, 200);
    ReferenceTarget* a = AddSub(op.get(), kConvert, 500, 0);
    ReferenceTarget* b = AddSub(op.get(), kConvert, 500, 200);
    {
        HoldSuspendGuard guard;
        value->GetParamBlock(0)->SetValue(0, 0, 2);  // Real
    }
    Wire(a, b, 0);
    MapWindow window(op.get());
    DataMap* map = window.map();
    DMHook* start = BoxOf(map, value)->GetOutputHook();
    DMHook* in1 = BoxOf(map, out1)->GetInputHook(0);
    DMHook* in2 = BoxOf(map, out2)->GetInputHook(0);
    ASSERT_NE(start, nullptr);
    ASSERT_NE(in1, nullptr);
    ASSERT_NE(in2, nullptr);
    ASSERT_TRUE(start->CanLinkExact(in1) || start->CanLinkConverted(in1));

    struct Step {
        const char* name;
        DMHook* start;  // the drag's start hook (one visitor per start)
        DMHook* under;  // the hook under the pointer, none for empty space
        DMHook* found;  // none: no hit
    };
    DMHook* loopStart = BoxOf(map, b)->GetOutputHook();
    DMHook* loopEnd = BoxOf(map, a)->GetInputHook(0);
    const Step steps[] = {
        {"an input of another box", start, in1, in1},
        // The start hook, not the last hit, decides: an input hook could
        // never link to another input hook.
        {"then an input of a third box", start, in2, in2},
        {"the start hook itself", start, start, nullptr},
        {"an output of another box", start, BoxOf(map, other)->GetOutputHook(), nullptr},
        {"empty space", start, nullptr, nullptr},
        {"an input that closes a reference loop", loopStart, loopEnd, nullptr},
    };
    for (bool release : {false, true}) {
        SCOPED_TRACE(release ? "release" : "drag");
        OnMoveLinkHookCallback drag(start), dragLoop(loopStart);
        OnLUpLinkHookCallback up(start), upLoop(loopStart);
        EXPECT_EQ(drag.m_hitItem, start);
        EXPECT_EQ(up.m_hit.code, 16);
        for (const Step& s : steps) {
            SCOPED_TRACE(s.name);
            GraphMouseCallback& visitor = release ? (s.start == start ? static_cast<GraphMouseCallback&>(up) : upLoop)
                                                  : (s.start == start ? static_cast<GraphMouseCallback&>(drag) : dragLoop);
            POINT p = s.under ? OnMarker(map, s.under) : POINT{-1000, -1000};
            if (s.under) {
                ASSERT_NE(p.x, -1000) << "a point on the marker";
            }
            DMItem* before = visitor.m_hitItem;
            visitor.SetMessage(0, p);
            BYTE hit = map->ApplyCallback(&visitor);
            EXPECT_EQ(hit != 0, s.found != nullptr);
            EXPECT_EQ(visitor.m_hitItem, s.found ? s.found : before);
            EXPECT_EQ(visitor.m_hit.code, release ? 16 : 15);
        }
    }
}

}  // namespace
}  // namespace dataview_test
