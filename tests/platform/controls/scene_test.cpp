// The scene of every control, driven as a person would; its screenshots
// land next to the test's output.
#include "controls_fixture.h"
#include "scene.h"

using namespace controlstest;
using namespace usertest;

namespace {

class Scene : public Controls {
protected:
    void SetUp() override {
        Controls::SetUp();
        scene = controlsscene::Build(parent);
        Pump();
    }
    void TearDown() override {
        Controls::TearDown();
        controlsscene::Release(scene);
    }
    controlsscene::Scene scene;
};

TEST_F(Scene, EveryControlOnOneScreen) {
    Tap(120, controlsscene::ListRowY(1));
    Tap(60, 45); // the caret into the field
    platform::test::Char(u'è');
    Pump();
    ASSERT_TRUE(platform::test::SaveScreenshot("controls_scene.png"));
    EXPECT_EQ(SendMessageW(scene.list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);
    EXPECT_EQ(Text(scene.name), u"Nomeè");
    EXPECT_TRUE(Near(At(120, controlsscene::ListRowY(1)), kPressed));

    Tap(80, 74);
    EXPECT_TRUE(SendMessageW(scene.theme, CB_GETDROPPEDSTATE, 0, 0));
    ASSERT_TRUE(platform::test::SaveScreenshot("controls_scene_open.png"));
    Tap(194, 45); // outside the list: closes it, and the button does not get it
    EXPECT_FALSE(SendMessageW(scene.theme, CB_GETDROPPEDSTATE, 0, 0));
    for (const Command& command : Commands())
        EXPECT_NE(command.control, scene.refresh);

    platform::test::StylusDown(194, 45);
    Pump();
    ASSERT_TRUE(platform::test::SaveScreenshot("controls_scene_pressed.png"));
    platform::test::StylusUp(194, 45);
    Pump();
    auto commands = Commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].control, scene.refresh);
}

} // namespace
