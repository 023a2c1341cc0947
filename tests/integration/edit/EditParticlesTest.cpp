// The flock scene in the editor, as a person reaches the Particles item:
// "zavahost demo --scene flock --save" writes the scene, the edit session
// opens the "Follow" operator's Data View, a click on the Particles box
// shows its rollout in the parameter panel, and a link button there opens
// the Select Data Channel dialog.
#include <filesystem>
#include <sstream>

#include "app/HostCommand.h"
#include "host/params/IParamMap2.h"
#include "host/ui/Window.h"
#include "tests/integration/edit/EditTestSupport.h"

using namespace edit_test;

namespace {

using EditParticles = EditSessionTest;

}  // namespace

TEST_F(EditParticles, TheFlockSceneShowsTheParticlesRolloutAndItsLinkPicker) {
    const std::string file = BuildPath("edit-particles-flock.zvs");
    std::ostringstream out, err;
    ASSERT_EQ(RunHostCommandLine({"demo", "--scene", "flock", "--frames", "5", "--particles-per-frame", "50", "--save",
                                  file, "--plugins", PluginFolder()},
                                 out, err),
              0)
        << err.str();
    EditOptions options = DemoOptions();
    options.scene = file;
    options.operatorName = "Follow";
    Open(options);
    if (HasFatalFailure()) return;
    ReferenceTarget* particles = SubOperatorNamed(Current(), "Prevalent Speed");
    ASSERT_NE(particles, nullptr);
    IPDViewItem* item = ItemOf(particles);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->NumPDViewParamMaps(), 0);

    Click(BoxCentre(particles));
    Steps();
    ASSERT_EQ(item->NumPDViewParamMaps(), 1);
    IParamMap2* map = item->GetPDViewParamMap(0);
    ASSERT_NE(map, nullptr);
    HWND rollout = map->GetHWnd();
    ASSERT_NE(rollout, nullptr);
    // Rollout 828: the Type list and the description of Prevalent Speed.
    ASSERT_NE(GetDlgItem(rollout, 1479), nullptr);
    char text[128] = {};
    GetWindowText(GetDlgItem(rollout, 1480), text, sizeof text);
    EXPECT_STREQ(text, "Average speed of particles in surrounding sphere.");

    // The weight button runs the picker (the scene has no Output New to offer).
    Responded().dialogs.clear();
    SendMessage(rollout, WM_COMMAND, 1453, 0);
    ASSERT_EQ(Responded().dialogs.size(), 1u);
    EXPECT_EQ(Responded().dialogs[0].caption, "Select Data Channel");
    std::filesystem::remove(file);
}
