// View states: the factory and its ids, the builders' grids, sizes, emission
// patterns, orientation, the shader properties and the sheared projections.
#include "multiview/multiview_test_support.h"
#include "multiview/vyra_state_templates.h"

namespace kvx::test {
namespace {

using namespace kvx::vyra;

class States : public KitTest {
protected:
    VyraProfile Profile(const std::string& name) { return ProfileReader().ReadFromFile(name); }
    // A profile of W x H views, 8 pixels each way per view.
    static VyraProfile Grid(int w, int h, float delta = 1.0f) {
        VyraProfile p;
        p.displayType = "square";
        p.numberOfViews = {float(w), float(h)};
        // Grid(4, 2) is thus a panel of 32 x 16 pixels.
        p.displayResolution = {float(w * 8), float(h * 8)};
        p.holoModes = {"HPO", "Basic", "TVO", "2D"};
        p.defaultHoloMode = "HPO";
        // With useDelta the emission pattern is computed from deltaView instead of being taken
        // from the profile's own tables.
        p.useDelta = true;
        p.deltaView = delta;
        p.defaultUserScaling = 0.01f;
        return p;
    }
    // The view count is set after the build and may differ from the profile's grid: Square(Grid(4,
    // 2), 1, 1) is a single view on a 4 x 2 panel.
    std::unique_ptr<AbstractVyraStateTemplate> Square(const VyraProfile& p, int w, int h) {
        SquareVyraStateBuilder b(p);
        auto s = b.CreateVyraState();
        s->SetViewCount(w, h);
        return s;
    }
};

TEST_F(States, IdsAreValidatedWithTheirCaseAndMatchedWithoutIt) {
    VyraStateFactory factory;
    VyraProfile p = Grid(4, 4);
    // The list is cut to one id, so that the last check can compare it whole.
    p.holoModes = {"HPO"};
    p.defaultHoloMode = "HPO";
    factory.SetProfile(p);
    Log::Capture capture;
    EXPECT_EQ(factory.ValidateState("HPO"), "HPO");
    EXPECT_EQ(factory.ValidateState("hpo"), "HPO");
    // The exact id before it logged nothing; only the lower-case one is reported and replaced by
    // the default.
    EXPECT_EQ(capture.Count("State Id not supported: hpo"), 1u);
    EXPECT_EQ(capture.Count("Using default: HPO"), 1u);
    EXPECT_EQ(factory.GetState("hpo")->GetViewsCount(), 4);   // falls back to HPO: 4 x 1
    EXPECT_EQ(VyraStateFactory::AvailableStateIds(), std::vector<std::string>{"HPO"});
}

TEST_F(States, TheBuildersGiveTheirGridsShadersAndBacklightModes) {
    VyraStateFactory factory;
    factory.SetProfile(Grid(4, 4));
    struct Case {
        const char* id;
        glm::ivec2 grid;
        int backlight;
    } cases[] = {{"Basic", {4, 4}, 3}, {"HPO", {4, 1}, 3}, {"TVO", {2, 1}, 3}, {"2D", {1, 1}, 4}};
    // On a 4 x 4 profile, Basic keeps all 16 views, HPO one row of four, TVO two views and 2D a
    // single one. Only 2D uses the other backlight mode.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        auto s = factory.GetState(c.id);
        EXPECT_EQ(s->ViewGrid(), c.grid);
        EXPECT_EQ(s->GetBacklightMode(), c.backlight);
    }
    auto twoD = factory.GetState("2D");
    // The factory returns the interface, which is cast down to reach ShaderName; this relies on
    // the builders' states deriving from AbstractVyraStateTemplate.
    EXPECT_EQ(static_cast<AbstractVyraStateTemplate*>(twoD.get())->ShaderName(), "Vyrascope/TwoDimensional");
    EXPECT_TRUE(factory.RegisterVyraState("Anaglyph", BuilderKind<AnaglyphVyraStateBuilder>()));
    Log::Capture capture;
    // An id can be registered once. A second try is refused, and so is an id the factory already
    // has, such as HPO.
    EXPECT_FALSE(factory.RegisterVyraState("Anaglyph", BuilderKind<AnaglyphVyraStateBuilder>()));
    EXPECT_FALSE(factory.RegisterVyraState("HPO", BuilderKind<AnaglyphVyraStateBuilder>()));
    auto anaglyph = factory.GetState("Anaglyph");
    // Anaglyph is not in the profile's mode list, so registering it must have made it known. A
    // fallback to HPO would show here as a 4 x 1 grid.
    EXPECT_EQ(anaglyph->ViewGrid(), glm::ivec2(2, 1));
    EXPECT_EQ(static_cast<AbstractVyraStateTemplate*>(anaglyph.get())->ShaderName(), "Vyrascope/VyraAnaglyph");
    EXPECT_TRUE(factory.RegisterVyraState("Disparity", BuilderKind<DisparityVyraStateBuilder>()));
    // HPO would give 3, so 4 shows that this is not the fallback either.
    EXPECT_EQ(factory.GetState("Disparity")->GetBacklightMode(), 4);
}

TEST_F(States, WhatTheFactoryCannotBuildIsANotSupportedError) {
    VyraStateFactory factory;
    factory.SetProfile(Grid(4, 4));
    VyraProfile other = Grid(2, 1);
    other.displayType = "alioscopy";
    Log::Capture capture;
    // The display type is refused before anything is replaced, so the factory goes on working with
    // the profile it had.
    EXPECT_THROW(factory.SetProfile(other), NotSupportedError);
    EXPECT_EQ(capture.Count("Display type not supported: alioscopy"), 1u);
    EXPECT_EQ(factory.GetState("Basic")->GetViewsCount(), 16);   // the previous square builder stays
    EXPECT_THROW(factory.SetProfile(VyraProfile{}), NotSupportedError);

    VyraStateFactory odd;
    VyraProfile p = Grid(4, 4);
    // The profile lists this mode, so it passes as supported, but no builder exists for it. That
    // is an error and not a case for the default.
    p.holoModes = {"Hologram"};
    odd.SetProfile(p);
    // A plain try block, because the text of the error is checked too; FAIL covers the case where
    // nothing is thrown.
    try {
        odd.GetState("Hologram");
        FAIL() << "no error";
    } catch (const NotSupportedError& e) {
        EXPECT_STREQ(e.what(), "[VyraStateFactory] State Id not supported: Hologram");
    }
    EXPECT_EQ(capture.Count("Unknown State Id: Hologram"), 1u);
}

TEST_F(States, TheSizesFollowTheTemplate) {
    const VyraProfile p = Profile("GRATING_4X4");   // 2560 x 1440, 4 x 4
    // A view of this profile is 2560 / 4 = 640 by 1440 / 4 = 360. HPO puts four in a row, 2560 x
    // 360, and the anaglyph two, 1280 x 360, although its tile is the full panel. The
    // two-dimensional state is full size in both, the disparity state one view in both.
    const struct Case {
        const char* name;
        std::unique_ptr<IVyraState> state;
        glm::ivec2 tile, frameBuffer;
    } cases[] = {
        {"square HPO", SquareVyraStateBuilder(p).MakeHPO(), {640, 360}, {2560, 360}},
        {"anaglyph", AnaglyphVyraStateBuilder(p).MakeBasic(), {2560, 1440}, {1280, 360}},
        {"two-dimensional", TwoDimVyraStateBuilder(p).MakeBasic(), {2560, 1440}, {2560, 1440}},
        {"disparity", DisparityVyraStateBuilder(p).MakeBasic(), {640, 360}, {640, 360}},
    };
    // Taken by reference: each case owns its state through a unique_ptr and cannot be copied.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int w = 0, h = 0;
        c.state->GetTileSize(w, h);
        EXPECT_EQ(glm::ivec2(w, h), c.tile);
        c.state->GetFrameBufferSize(w, h);
        EXPECT_EQ(glm::ivec2(w, h), c.frameBuffer);
    }
}

TEST_F(States, TheEmissionPatternShiftsWholeViewsByAdaptFov) {
    // Without a shift, view j of eight emits at j - 3.5. A shift of 2 moves the first two views up
    // by the full count of 8, from -3.5 to 4.5 and from -2.5 to 5.5. A shift of -2 moves the last
    // two down by 8, from 2.5 to -5.5 and from 3.5 to -4.5. The clamp to 7 leaves at least one
    // view in place.
    const struct Case {
        float shift;
        std::vector<float> row;
    } cases[] = {
        {0.0f, {-3.5f, -2.5f, -1.5f, -0.5f, 0.5f, 1.5f, 2.5f, 3.5f}},
        {2.0f, {4.5f, 5.5f, -1.5f, -0.5f, 0.5f, 1.5f, 2.5f, 3.5f}},
        {-2.0f, {-3.5f, -2.5f, -1.5f, -0.5f, 0.5f, 1.5f, -5.5f, -4.5f}},
        {10.0f, {4.5f, 5.5f, 6.5f, 7.5f, 8.5f, 9.5f, 10.5f, 3.5f}},   // clamped to 7
        {1.5f, {4.5f, 5.5f, -1.5f, -0.5f, 0.5f, 1.5f, 2.5f, 3.5f}},   // two entries move
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shift);
        // A new state for each case, so that no shift is carried over from the one before.
        auto s = Square(Grid(8, 1), 8, 1);
        VyraStateDecorators d;
        d.AdaptFOV.x = c.shift;
        s->UpdateEmissionPattern(d);
        for (int j = 0; j < 8; ++j) {
            EXPECT_FLOAT_EQ(s->GetEmissionX(j, 0), c.row[size_t(j)]) << j;
            EXPECT_FLOAT_EQ(s->GetEmissionY(j, 0), 0.0f);
        }
    }
    // From the file when useDelta is false; AdaptFOV does nothing then.
    VyraProfile fromFile = Profile("BARRIER_2");
    auto s = Square(fromFile, 2, 1);
    VyraStateDecorators d;
    d.AdaptFOV.x = 1.0f;
    s->UpdateEmissionPattern(d);
    // The whole pattern must equal the file's, although a shift of 1 was asked for.
    EXPECT_EQ(s->EmissionPattern(), fromFile.emissionPatternR);
}

TEST_F(States, AnHpoStateOfEightViewsTurnsUprightWithPortraitParallax) {
    auto s = Square(Grid(8, 1), 8, 1);
    VyraStateDecorators d;
    d.ParallaxAutoRotation = true;
    // A portrait screen, wider than high no longer, is what triggers the turn; it has to be in
    // place before UpdateState reads it.
    ScreenInfo::OverrideSize(720, 1280);
    OfflineEmulationVyraDevice device("GRATING_4X4");
    s->UpdateState(d, device);
    EXPECT_EQ(s->ViewGrid(), glm::ivec2(1, 8));
    // The pattern turns with the grid: the values -3.5 to 3.5 that ran along x now run along y,
    // and x is 0.
    EXPECT_FLOAT_EQ(s->GetEmissionX(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(s->GetEmissionY(0, 0), -3.5f);
    EXPECT_FLOAT_EQ(s->GetEmissionY(0, 7), 3.5f);
    EXPECT_EQ(s->LastParams()._viewsX, 1.0f);
    EXPECT_EQ(s->LastParams()._viewsY, 8.0f);
    EXPECT_EQ(s->LastParams()._orientation, 0.0f);
}

TEST_F(States, TheSixteenPropertiesFollowTheProfileTheDeviceAndTheDecorators) {
    VyraProfile p = Grid(4, 2);
    p.canvasShift = {1.0f, -2.0f};
    // The offsets are sums of the profile's canvas shift and these stored user offsets: 1 + 3 = 4
    // across and -2 + 4 = 2 down. They must be stored before UpdateState.
    settings.SetInt("Vyrascope_UserOffsetX", 3);
    settings.SetInt("Vyrascope_UserOffsetY", 4);
    OfflineEmulationVyraDevice device("GRATING_4X4");
    VyraStateDecorators d;
    d.AdaptFOV = {1.0f, 2.0f};
    d.ShowCalibration = true;
    auto s = Square(p, 4, 2);
    s->UpdateState(d, device);
    const ShaderFloatParams& q = s->LastParams();
    EXPECT_EQ(q._width, 32.0f);
    EXPECT_EQ(q._height, 16.0f);
    EXPECT_EQ(q._offsetX, 4.0f);
    EXPECT_EQ(q._offsetY, 2.0f);
    EXPECT_EQ(q._viewsX, 2.0f);   // landscape with more than one view both ways: exchanged
    EXPECT_EQ(q._viewsY, 4.0f);
    // The view resolution follows the exchanged counts: 32 / 2 = 16 and 16 / 4 = 4.
    EXPECT_EQ(q._viewResX, 16.0f);
    EXPECT_EQ(q._viewResY, 4.0f);
    EXPECT_EQ(q._orientation, 1.0f);
    EXPECT_EQ(q._adaptFOVx, 1.0f);
    EXPECT_EQ(q._adaptFOVy, 2.0f);
    EXPECT_EQ(q._showCalibrationSquares, 1.0f);
    EXPECT_EQ(q._enableHoloRendering, 1.0f);
    EXPECT_EQ(q._enableSwizzledRendering, 1.0f);
    EXPECT_EQ(q._enableSuperSampling, 0.0f);
    EXPECT_EQ(q._separateTiles, 1.0f);
    // LastParams is only a record; two samples show that the same values also reached the material
    // that draws.
    EXPECT_EQ(s->CurrentMaterial()->GetFloat("_offsetX"), 4.0f);
    EXPECT_EQ(s->CurrentMaterial()->GetFloat("_viewsY"), 4.0f);

    // One view, or the tiles, switch the interlacing off.
    auto single = Square(p, 1, 1);
    single->UpdateState({}, device);
    EXPECT_EQ(single->LastParams()._enableHoloRendering, 0.0f);
    EXPECT_EQ(single->LastParams()._enableSwizzledRendering, 0.0f);
    VyraStateDecorators tiles;
    tiles.ShowTiles = true;
    auto tiled = Square(p, 4, 2);
    tiled->UpdateState(tiles, device);
    EXPECT_EQ(tiled->LastParams()._enableHoloRendering, 0.0f);
    EXPECT_EQ(tiled->LastParams()._enableSwizzledRendering, 0.0f);
}

TEST_F(States, FourViewsTakeTheLimitedShaderAndFiveTheFullOne) {
    OfflineEmulationVyraDevice device("GRATING_4X4");
    auto four = Square(Grid(4, 1), 4, 1);
    // The shader is looked at after UpdateState, with the view counts on either side of the limit.
    four->UpdateState({}, device);
    EXPECT_EQ(four->ShaderName(), "Vyrascope/Vyrascope_Square_Limited");
    auto five = Square(Grid(5, 1), 5, 1);
    five->UpdateState({}, device);
    EXPECT_EQ(five->ShaderName(), "Vyrascope/Vyrascope_Square");
}

TEST_F(States, EveryViewIsShiftedInTheRigsPlaneAndShearedOntoTheSameWindow) {
    Camera* host = nullptr;
    VyraCamera* rig = MakeRig("Host", &host);
    host->fieldOfView = 60.0f;
    Frame();   // the rig starts
    // Written straight into the field, so the setter's floor and its dirty mark are not involved.
    rig->_focalDistance = 10.0f;
    VyraProfile p = Grid(4, 1);
    p.defaultUserScaling = 0.02f;
    auto s = Square(p, 4, 1);
    OfflineEmulationVyraDevice device("GRATING_4X4");
    s->UpdateState({}, device);
    s->UpdateViews(*rig);
    ASSERT_EQ(rig->GetViewCount(), 4);
    const float t = std::tan(glm::radians(30.0f));
    // The user scaling is the display controller's device's (the rig made the controller when it started).
    const float u = VyraDisplay::Instance()->VyraDevice()->GetUserScaling();
    ASSERT_GT(u, 0.0f);
    // The step between neighbouring views: with t = 0.577 it is u * 10 / 0.866, about 11.55 * u,
    // so view 0 sits at -1.5 steps, about -17.3 * u.
    const float factor = u * (1.0f * 10.0f / (0.5f / t));
    // Points on the focal plane are the ones that must land on the same spot in every view. A
    // point nearer or farther would move between views, which is the parallax.
    const glm::vec3 window(1.5f, 0.5f, 10.0f);   // a point on the focal plane, in the rig's space
    glm::vec2 ndcOfWindow[4];
    for (int i = 0; i < 4; ++i) {
        VyraView& v = rig->GetView(i);
        EXPECT_NEAR(v.Position().x, factor * (-1.5f + float(i)), 1e-6f);
        EXPECT_EQ(v.ViewRect(), glm::vec4(0, 0, 1, 1));
        EXPECT_FLOAT_EQ(v.NearClipPlane(), 0.1f);
        EXPECT_FLOAT_EQ(v.FarClipPlane(), 100.0f);
        // The views are shifted but not rotated, so subtracting the position is enough to reach a
        // view's own space.
        const glm::vec3 local = window - v.Position();
        const glm::vec4 clip = v.Matrix() * glm::vec4(local.x, local.y, -local.z, 1.0f);   // view space looks down -z
        ndcOfWindow[i] = glm::vec2(clip) / clip.w;
    }
    for (int i = 1; i < 4; ++i) {
        // All views are compared with view 0: without the shear, the sideways shift of each view
        // would show up here.
        EXPECT_NEAR(ndcOfWindow[i].x, ndcOfWindow[0].x, 1e-5f);
        EXPECT_NEAR(ndcOfWindow[i].y, ndcOfWindow[0].y, 1e-5f);
    }
}

} // namespace
} // namespace kvx::test
