// The display controller: start-up, its properties, the parallax animation,
// and what it does with profiles and states it cannot draw.
#include "multiview/multiview_test_support.h"
#include "multiview/screen_resolution_notifier.h"
#include "multiview/vyra_view_sharpening.h"

namespace kvx::test {
namespace {

using namespace kvx::vyra;

class Display : public KitRenderTest {
protected:
    VyraDisplay* MakeDisplay(const std::string& profile = "GRATING_4X4", const std::string& state = "HPO") {
        SceneObject* o = scene->CreateObject("Display");
        // Kept inactive so that the controller starts at SetActive(true), after the settings
        // object exists and holds the wanted profile and state. On an active object start-up runs
        // inside AddComponent, as the second-controller case shows.
        o->SetActive(false);
        VyraSettings* s = scene->CreateObject("Vyrascope.VyraSettings")->AddComponent<VyraSettings>();
        s->_profileStubName = profile;
        s->_vyraStateId = state;
        VyraDisplay* d = o->AddComponent<VyraDisplay>();
        o->SetActive(true);
        return d;
    }
};

TEST_F(Display, StartingUpItTakesItsCameraPicksTheStateAndHandsTheRigItsViews) {
    VyraCamera* rig = MakeRig();
    VyraDisplay* display = MakeDisplay("LENTICULAR_8", "HPO");
    Camera* cam = display->Owner()->GetComponent<Camera>();
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->cullingMask, 0);
    EXPECT_EQ(cam->depth, 100.0f);
    ASSERT_NE(display->CurrentState(), nullptr);
    EXPECT_EQ(display->CurrentState()->ViewGrid(), glm::ivec2(8, 1));
    EXPECT_EQ(display->TexturePool().TextureCount(), 8);
    Frames(2);
    EXPECT_TRUE(display->DeviceFactory().HasCustomDevice());   // the service device, serviceless on the desktop
    ASSERT_EQ(rig->GetViewCount(), 8);
    // These must be the same texture objects, not just equal sizes: view i renders straight into
    // texture i of the pool.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(rig->GetView(i).TargetTexture(), display->TexturePool().GetTexture(i));
    EXPECT_TRUE(world.Find("Vyrascope.VyraSettings")->HiddenInHierarchy());
    EXPECT_EQ(display->GetProfile().numberOfViews, glm::vec2(8, 1));
}

TEST_F(Display, PropertyWritesMarkItDirtyAsThePartSays) {
    VyraDisplay* display = MakeDisplay();
    Frames(2);
    ASSERT_FALSE(display->IsDirty());
    display->SetAntiAliasing(1);
    EXPECT_FALSE(display->IsDirty());
    // Writing back the value just read still marks the controller, so the setter does not skip an
    // unchanged id.
    display->SetVyraStateId(display->VyraStateId());
    EXPECT_TRUE(display->IsDirty());
    Frame();
    EXPECT_FALSE(display->IsDirty());
    // Each offset is clamped to -16..16 on its own: -20 becomes -16 and 30 becomes 16.
    display->SetCalibrationOffset({-20, 30});
    EXPECT_EQ(display->CalibrationOffset(), (std::array<int, 2>{-16, 16}));
    EXPECT_EQ(AntiAliasingHelper::GetValue("4 samples"), 4);
    EXPECT_FALSE(AntiAliasingHelper::GetValue("4 Samples").has_value());
    EXPECT_EQ(display->GetSettings().ToString(),
              "[VyraSettings: AntiAliasing=1, ProfileStubName=GRATING_4X4, VyraStateId=HPO, Decorators=[VyraStateDecorators: "
              "ShowTiles=False, ShowCalibration=False,ParallaxAutoRotation=False, ShouldParallaxBePortrait=False, "
              "ParallaxOrientation=Landscape, AdaptFOV=(0, 0)]]");
}

TEST_F(Display, DecoratorsApplyTheStateAtOnce) {
    VyraCamera* rig = MakeRig();
    VyraDisplay* display = MakeDisplay();
    Frames(2);
    // A copy of the pool's handle, since the old texture is still asked for its state after the
    // pool has moved on.
    const auto before = display->TexturePool().GetTexture(0);
    VyraStateDecorators d = display->Decorators();
    d.ShowTiles = true;
    // No frame runs between this call and the checks, so the new textures, the rig's targets and
    // the material parameters must all be in place when it returns.
    display->SetDecorators(d);
    EXPECT_NE(display->TexturePool().GetTexture(0), before);
    EXPECT_FALSE(before->IsCreated());   // the old generation is gone once the views point at the new one
    EXPECT_EQ(rig->GetView(0).TargetTexture(), display->TexturePool().GetTexture(0));
    const auto* square = dynamic_cast<const SquareVyraStateTemplate*>(display->CurrentState());
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(square->LastParams()._enableHoloRendering, 0.0f);
}

TEST_F(Display, ASecondControllerDestroysItself) {
    VyraDisplay* first = MakeDisplay();
    Log::Capture capture;
    SceneObject* o = scene->CreateObject("Second");
    // The object is active, so start-up and its log line come within this call; the object's
    // removal is checked one frame later.
    o->AddComponent<VyraDisplay>();
    EXPECT_EQ(capture.Count("Destroying extra Instance of VyraDisplay"), 1u);
    Frame();
    EXPECT_EQ(world.Find("Second"), nullptr);
    EXPECT_EQ(VyraDisplay::Instance(), first);
}

TEST_F(Display, TheParallaxFadesOutFlipsAndFadesBackInOnRealTime) {
    VyraCamera* rig = MakeRig();
    VyraDisplay* display = MakeDisplay();
    Frames(2);
    // Using 2 instead of the default 1 shows that the fade multiplies the rig's own scaling and
    // gives that value back at the end.
    rig->SetBaselineScaling(2.0f);
    VyraStateDecorators d;
    d.ParallaxAutoRotation = true;
    display->SetDecorators(d);
    world.time.timeScale = 0.0f;   // real time runs on while the game is paused
    SetScreen(720, 1280);          // the device turns to portrait
    Frame();                       // the animation starts
    const double start = world.time.realtimeSinceStartup;
    // Advances to a moment counted from the animation's start. The step is measured from the
    // current clock, so rounding does not add up, and the moments must come in rising order to
    // keep it positive. Game time gets 0; only the real-time argument moves.
    auto stepTo = [&](double seconds) {
        const double dt = start + seconds - world.time.realtimeSinceStartup;
        world.Step(0.0f, dt);
    };
    stepTo(0.25);
    // The first half fades by 1 - 2t: 2 * (1 - 0.502) = 0.996. The tolerance is 0.001, so the 1.0
    // that t = 0.25 would give does not pass.
    EXPECT_NEAR(rig->BaselineScaling(), 2.0f * (1.0f - 2.0f * 0.251f), 1e-3f);
    EXPECT_FALSE(display->Decorators().ShouldParallaxBePortrait);
    stepTo(0.5);
    EXPECT_TRUE(display->Decorators().ShouldParallaxBePortrait);   // flipped at the flat point
    stepTo(0.75);
    // The second half rises from zero again: 2 * 2 * 0.251 = 1.004 a quarter of a second after the
    // flip.
    EXPECT_NEAR(rig->BaselineScaling(), 2.0f * 2.0f * 0.251f, 1e-3f);
    stepTo(1.0);
    EXPECT_FLOAT_EQ(rig->BaselineScaling(), 2.0f);
    stepTo(2.0);
    EXPECT_FLOAT_EQ(rig->BaselineScaling(), 2.0f);
}

TEST_F(Display, WithoutAutoRotationTurningTheDeviceNeverAnimates) {
    VyraCamera* rig = MakeRig();
    MakeDisplay();
    Frames(2);
    SetScreen(720, 1280);
    // Twenty frames are a third of a second of real time. A running fade would by then have cut
    // the scaling to about 1 - 2/3 = 0.33.
    Frames(20);
    EXPECT_FLOAT_EQ(rig->BaselineScaling(), 1.0f);
}

TEST_F(Display, AProfileThatCannotBeDrawnLeavesTheGameOnAFlatStateAtTheScreensSize) {
    MakeRig();
    Log::Capture capture;
    VyraDisplay* display = MakeDisplay("NO_SUCH_PANEL", "HPO");
    Frames(2);
    const size_t missing = capture.Count("Missing profile: NO_SUCH_PANEL");   // each device reads it once
    EXPECT_GE(missing, 1u);
    Frames(5);
    // The count is unchanged after five more frames, so a failed read is not repeated.
    EXPECT_EQ(capture.Count("Missing profile: NO_SUCH_PANEL"), missing);
    EXPECT_EQ(capture.Count("cannot be drawn"), 1u);   // once, not every frame
    ASSERT_NE(display->CurrentState(), nullptr);
    EXPECT_TRUE(display->UsingFlatProfile());
    int w = 0, h = 0;
    display->CurrentState()->GetTileSize(w, h);
    EXPECT_EQ(glm::ivec2(w, h), glm::ivec2(1280, 720));
    SetScreen(800, 600);
    Frame();
    display->CurrentState()->GetTileSize(w, h);
    EXPECT_EQ(glm::ivec2(w, h), glm::ivec2(800, 600));
    // A good name later brings the panel back.
    display->SetProfileStubName("GRATING_4X4");
    Frame();
    EXPECT_FALSE(display->UsingFlatProfile());
    // The state id HPO was kept while the flat state was shown. On this 4 by 4 panel it uses one
    // row of views, hence 4 by 1.
    EXPECT_EQ(display->CurrentState()->ViewGrid(), glm::ivec2(4, 1));
}

TEST_F(Display, MoreThanSixteenViewsFailOnceAtDrawingAndTheFrameFallsBackToTwoD) {
    TempDir dir("kvx-wide");
    std::filesystem::create_directories(std::filesystem::path(dir.path) / "DisplayProfiles");
    std::ofstream(std::filesystem::path(dir.path) / "DisplayProfiles" / "WIDE_17.json")
        << R"({"displayType": "square", "displayResolution": {"x": 1700, "y": 100}, "numberOfViews": {"x": 17, "y": 1},
              "holoModes": ["HPO", "2D"], "defaultHoloMode": "HPO", "useDelta": true, "deltaView": 1, "defaultUserScaling": 0.01})";
    Resources::SetRoots({dir.path, KVX_TEST_CONTENT_DIR});
    MakeRig();
    Log::Capture capture;
    VyraDisplay* display = MakeDisplay("WIDE_17", "HPO");
    // The profile itself can be read; 17 views are refused only when drawing. Six frames with a
    // single message show that the failure is not logged each frame.
    Frames(6);
    EXPECT_EQ(capture.Count("RenderToSeparateTiles is not supporting more than 16 VyraViews."), 1u);
    EXPECT_TRUE(display->DrawingFallback());
    EXPECT_EQ(display->CurrentState()->ViewGrid(), glm::ivec2(1, 1));
    Resources::SetRoots({KVX_TEST_CONTENT_DIR});
}

TEST_F(Display, SquareStatesOfFourViewsOrFewerSharpenTheFrame) {
    MakeRig();
    VyraDisplay* display = MakeDisplay("GRATING_4X4", "HPO");
    Frames(2);
    // HPO gives 4 views on this panel, the largest count that should still be sharpened.
    EXPECT_NE(display->Owner()->GetComponent<VyraViewSharpening>(), nullptr);
    display->SetVyraStateId("Basic");
    Frames(2);
    EXPECT_EQ(display->Owner()->GetComponent<VyraViewSharpening>(), nullptr);   // released with the state
}

TEST_F(Display, TheResolutionNotifierSpeaksOnTheFirstFrameAndOnEveryChange) {
    ScreenResolutionNotifier* n = ScreenResolutionNotifier::Instance();
    ASSERT_NE(n, nullptr);
    std::vector<glm::vec2> seen;
    // Added before the first frame, because a later listener would miss the opening 1280 by 720
    // message.
    n->OnResolutionChanged.Add([&seen](glm::vec2 r) { seen.push_back(r); });
    Frames(2);
    SetScreen(640, 480);
    Frames(2);
    // Four frames give two messages, so frames with an unchanged size are silent.
    EXPECT_EQ(seen, (std::vector<glm::vec2>{{1280, 720}, {640, 480}}));
    EXPECT_EQ(ScreenResolutionNotifier::Instance(), n);
}

} // namespace
} // namespace kvx::test
