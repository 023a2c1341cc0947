// The "icons" demo scene through the viewport drawing: pictures of the top,
// front and perspective views for a person to look at (dataop-icons-*.png in
// the build folder), and in the top view every icon's outline in its colour:
// the Box in the frozen colour, every other in its wire colour, none
// selected, as the saved scene shows it (a scene file keeps no selection)
// and as "demo --scenes" says.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/DemoScene.h"
#include "dataoperator/module/PFDataOperatorDesc.h"
#include "dataoperator/operator/PFDataOperator.h"
#include "host/object/ClassDirectory.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneView.h"
#include "host/scene/Viewport.h"
#include "tests/support/TestFolder.h"

namespace {

using namespace RADudeda;

class IconsSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClassDirectory& classes = GetClassDirectory();
        if (!classes.FindClass(GetPFDataOperIconDesc()->SuperClassID(), GetPFDataOperIconDesc()->ClassID()))
            classes.AddClass(GetPFDataOperIconDesc());
        GetCOREInterface()->ResetScene();
    }
    void TearDown() override {
        GetCOREInterface()->ClearSelection();
        GetCOREInterface()->ResetScene();
    }
};

TEST_F(IconsSceneTest, TheIconsInTheViews) {
    std::string error;
    ASSERT_NE(BuildIconsScene(0, 0, error), nullptr) << error;
    Interface* ip = GetCOREInterface();
    INode* icons[kIconsSceneCount] = {};
    int found = 0;
    for (INode* node : ip->AllNodes())
        if (auto* op = dynamic_cast<PFDataOperator*>(node->GetObjectRef())) {
            ASSERT_LT(found, kIconsSceneCount);
            icons[found++] = node;
            EXPECT_TRUE(op->VariantIcon());
        }
    ASSERT_EQ(found, kIconsSceneCount);
    const DemoSceneEntry* entry = FindDemoScene("icons");
    ASSERT_NE(entry, nullptr);
    const std::string summary = entry->summary;
    EXPECT_NE(summary.find("Box frozen"), std::string::npos) << summary;
    EXPECT_EQ(summary.find("selected"), std::string::npos) << summary;

    const std::filesystem::path folder(TestFolder::Process());
    for (SceneViewKind kind : {SceneViewKind::Front, SceneViewKind::Perspective, SceneViewKind::Top}) {
        ViewExp vpt(800, 600);
        DrawSceneView(&vpt, kind, 0);
        const std::string name = std::string("dataop-icons-") + SceneViewName(kind) + ".png";
        EXPECT_TRUE(vpt.getGW()->WritePNG((folder / name).string())) << name;
        if (kind != SceneViewKind::Top) continue;

        // Each icon's outline, in the top view, holds pixels of its colour.
        GraphicsWindow* gw = vpt.getGW();
        for (int i = 0; i < kIconsSceneCount; ++i) {
            INode* node = icons[i];
            const int shape = static_cast<PFDataOperator*>(node->GetObjectRef())->ControlBlock()->GetInt(kCtl_IconType);
            const int index = [&] {
                for (int k = 0; k < kIconsSceneCount; ++k)
                    if (kIconsSceneShapes[k] == shape) return k;
                return -1;
            }();
            ASSERT_GE(index, 0);
            EXPECT_FALSE(node->Selected()) << "icon of shape " << shape;
            EXPECT_EQ(node->IsFrozen() != FALSE, shape == 1) << "the Box alone is frozen";
            const COLORREF expected = shape == 1 ? ip->GetUIColor(COLOR_FREEZE) : kIconsSceneColors[index];
            Box3 box;
            node->GetObjectRef()->GetWorldBoundBox(0, node, &vpt, box);
            ASSERT_FALSE(box.IsEmpty()) << shape;
            IPoint3 lo, hi;
            gw->setTransform(Matrix3());
            gw->wTransPoint(&box.pmin, &lo);
            gw->wTransPoint(&box.pmax, &hi);
            int hits = 0;
            for (int y = std::min(lo.y, hi.y) - 1; y <= std::max(lo.y, hi.y) + 1; ++y)
                for (int x = std::min(lo.x, hi.x) - 1; x <= std::max(lo.x, hi.x) + 1; ++x)
                    if (gw->PixelAt(x, y) == expected) ++hits;
            EXPECT_GT(hits, 10) << "icon of shape " << shape;
        }
    }
}

}  // namespace
