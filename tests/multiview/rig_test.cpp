// The camera rig: recycled views, its parameters, following the host camera,
// the texture pool and the closed-form geometry.
#include "multiview/multiview_test_support.h"
#include "multiview/vyra_camera_utils.h"
#include "multiview/vyra_textures_pool.h"

namespace kvx::test {
namespace {

using namespace kvx::vyra;

class Rig : public KitTest {
protected:
    // Counts the direct children with exactly this name. The two flags start true and are ANDed
    // over the matches, so they also come out true when nothing matches; callers therefore check
    // the count as well. Asking for allDisabled requires a Camera on each match.
    int ChildrenNamed(SceneObject* o, const char* name, bool* allHidden = nullptr, bool* allDisabled = nullptr) {
        int n = 0;
        if (allHidden) *allHidden = true;
        if (allDisabled) *allDisabled = true;
        for (const auto& c : o->Children())
            if (c->Name() == name) {
                ++n;
                if (allHidden) *allHidden &= c->HiddenInHierarchy();
                if (allDisabled) *allDisabled &= !c->GetComponent<Camera>()->Enabled();
            }
        return n;
    }
};

TEST_F(Rig, ViewObjectsAreRecycledAcrossViewCounts) {
    VyraCamera* rig = MakeRig();
    Frame();
    SceneObject* o = rig->Owner();
    rig->SetViewCount(4, true);
    std::vector<SceneObject*> firstFour;
    // The addresses are kept to prove identity later: the same objects must still be among the
    // children after the count has gone down and up again.
    for (int i = 0; i < 4; ++i) firstFour.push_back(rig->GetView(i).Object());
    rig->SetViewCount(1, false);
    bool hidden = false, disabled = false;
    // Going from 4 views to 1 parks three objects: they stay children of the rig, renamed, hidden
    // and with their cameras off.
    EXPECT_EQ(ChildrenNamed(o, "Disabled_VyraView", &hidden, &disabled), 3);
    EXPECT_TRUE(hidden && disabled);
    rig->SetViewCount(8, false);
    EXPECT_EQ(ChildrenNamed(o, "VyraView"), 8);
    // One active, three parked and four new make 8. Without reuse seven new ones would be needed,
    // 11 children in all.
    EXPECT_EQ(o->Children().size(), 8u);   // the four old ones came back before four new ones were made
    for (SceneObject* old : firstFour)
        EXPECT_NE(std::find_if(o->Children().begin(), o->Children().end(), [old](const auto& c) { return c.get() == old; }),
                  o->Children().end());
    for (int i = 0; i < 8; ++i) EXPECT_FALSE(rig->GetView(i).Object()->HiddenInHierarchy());
    rig->SetViewCount(1, false);
    EXPECT_EQ(ChildrenNamed(o, "Disabled_VyraView", &hidden, &disabled), 7);
    EXPECT_TRUE(hidden && disabled);
    EXPECT_EQ(ChildrenNamed(o, "VyraView"), 1);
}

TEST_F(Rig, TheHostStopsRenderingAndItsViewsCopyIt) {
    Camera* host = nullptr;
    VyraCamera* rig = MakeRig("Host", &host);
    // Set before the first frame, so the views have to pick these values up from the host and
    // cannot match by their defaults alone.
    host->fieldOfView = 50.0f;
    host->depth = -1.0f;
    host->cullingMask = 4096;
    Frame();
    EXPECT_FALSE(host->Enabled());
    EXPECT_EQ(VyraCamera::Instance(), rig);
    ASSERT_GT(rig->GetViewCount(), 0);
    Camera* view = rig->GetView(0).GetCamera();
    EXPECT_TRUE(view->Enabled());
    EXPECT_EQ(view->depth, -1.0f);
    EXPECT_EQ(view->cullingMask, 4096);
    EXPECT_EQ(view->fieldOfView, 50.0f);

    // Only the background colour changes: the rig is dirty and every view refreshed.
    host->backgroundColor = Color{0.2f, 0.4f, 0.6f, 1.0f};
    Log::Capture capture;
    // The dirty check shows itself only through its log message, so the level is set to Debug
    // before the frame that is counted.
    LogUtil::_level = vyra::LogLevel::Debug;
    Frame();
    EXPECT_EQ(capture.Count("IsDirty detected"), 1u);
    for (int i = 0; i < rig->GetViewCount(); ++i) EXPECT_EQ(rig->GetView(i).GetCamera()->backgroundColor, host->backgroundColor);
    // The capture keeps adding up, so a count still at 1 means that this second frame logged
    // nothing.
    Frame();
    EXPECT_EQ(capture.Count("IsDirty detected"), 1u);   // clean until something changes
}

TEST_F(Rig, FocalDistanceAndBaselineWritesHaveAFloorAndIgnoreTinyChanges) {
    VyraCamera* rig = MakeRig();
    Frame();
    Frame();
    // The start of the rig may leave it dirty. The two frames above clear that, otherwise the
    // IsDirty checks below would say nothing about the setters.
    ASSERT_FALSE(rig->IsDirty());
    LogUtil::_level = vyra::LogLevel::Trace;
    Log::Capture capture;
    // Floats near 10 lie about 9.5e-7 apart, so this literal becomes the next float above 10 and
    // not 10 itself: a real change, but one too small to count.
    rig->SetFocalDistance(10.0000005f);
    EXPECT_FALSE(rig->IsDirty());
    EXPECT_EQ(capture.Count("Set FocalDistance"), 0u);
    // A negative distance is raised to the floor of 0.00001, which is a change and marks the rig
    // dirty. The log shows the value stored, 1e-05, not the one passed in.
    rig->SetFocalDistance(-3.0f);
    EXPECT_FLOAT_EQ(rig->FocalDistance(), 0.00001f);
    EXPECT_TRUE(rig->IsDirty());
    EXPECT_EQ(capture.Count("Set FocalDistance: 1e-05"), 1u);
    rig->SetBaselineScaling(0.0f);
    EXPECT_FLOAT_EQ(rig->BaselineScaling(), 0.00001f);
    rig->SetCameraShift({1.0f, 0.0f});
    EXPECT_EQ(capture.Count("Set CameraShift: (1, 0)"), 1u);
}

TEST_F(Rig, ATwoByOneStateGivesTwoTexturesOfItsTileWithItsSamples) {
    std::string error;
    RenderContext* ctx = SharedOffscreenContext(1280, 720, &error);
    ASSERT_NE(ctx, nullptr) << error;
    // Textures are created in the current rendering context, so this must come before the pool
    // makes any.
    ctx->MakeCurrent();
    VyraProfile p;
    p.displayType = "square";
    p.displayResolution = {1280, 360};
    p.numberOfViews = {2, 1};
    VyraStateFactory factory;
    // The mode list is filled before SetProfile, so that TVO is a known id when the state is asked
    // for.
    p.holoModes = {"TVO"};
    p.defaultHoloMode = "TVO";
    factory.SetProfile(p);
    auto state = factory.GetState("TVO");
    VyraTexturesPool pool;
    // Each texture takes one tile, 1280 / 2 = 640 by 360 / 1 = 360, and the second argument comes
    // back as its anti-aliasing.
    pool.CreateTextures(*state, 4);
    ASSERT_EQ(pool.TextureCount(), 2);
    for (int i = 0; i < 2; ++i) {
        auto t = pool.GetTexture(i);
        EXPECT_EQ(t->Width(), 640);
        EXPECT_EQ(t->Height(), 360);
        EXPECT_EQ(t->AntiAliasing(), 4);
        EXPECT_EQ(t->DepthBits(), 24);
        EXPECT_EQ(t->Filter(), FilterMode::Point);
        EXPECT_TRUE(t->IsCreated());
    }
    // Held across the next generation to watch the old one: it stays created until
    // DestroyOldtextures, which lets the textures be replaced first and freed later.
    auto first = pool.GetTexture(0);
    pool.CreateTextures(*state, 1);   // a new generation; the old one waits
    EXPECT_TRUE(first->IsCreated());
    pool.DestroyOldtextures();
    EXPECT_FALSE(first->IsCreated());
    pool.Release();
    EXPECT_FALSE(pool.NeedRelease());
}

TEST_F(Rig, TheBoundsFarPlaneLiesAtOneHundredThousandForABaselineScalingOfOne) {
    Camera* host = nullptr;
    MakeRig("Host", &host);
    host->fieldOfView = 60.0f;
    const VyraCameraData d = VyraCameraUtils::ComputeVyraCamera(*host, 10.0f, 1.0f, 0.0f, 1920.0f, 1080.0f, 0.0f, 0.01f);
    const float t = std::tan(glm::radians(30.0f));
    // With half the field of view at 30 degrees, the half height is 10 * 0.577 = 5.77 and the half
    // width 16 / 9 of that, 10.26.
    EXPECT_FLOAT_EQ(d.screenHalfHeight, 10.0f * t);
    EXPECT_FLOAT_EQ(d.screenHalfWidth, 1920.0f / 1080.0f * 10.0f * t);
    // In numbers: 1080 * 0.125 / 0.577 is about 233.8, and 10 / 233.8 * 0.01 gives a baseline of
    // about 0.00043.
    EXPECT_FLOAT_EQ(d.baseline, 10.0f / (1080.0f * 0.125f / t) * 0.01f);
    EXPECT_FLOAT_EQ(d.disparityLimit, 0.01f);
    const VyraBoundsData b = VyraCameraUtils::ComputeVyraBounds(*host, d, 10.0f, {0.0f, 0.0f});
    for (const glm::vec3& c : b.north) EXPECT_FLOAT_EQ(c.z, 100000.0f);
    // The near face lies at half the focal distance of 10.
    for (const glm::vec3& c : b.south) EXPECT_FLOAT_EQ(c.z, 5.0f);
    EXPECT_FLOAT_EQ(b.screen[0].x, -d.screenHalfWidth);
    EXPECT_FLOAT_EQ(b.screen[0].y, d.screenHalfHeight);
    // Neighbouring faces share their corners exactly, so these are compared without tolerance. The
    // indices fix the corner order that users of the bounds rely on.
    EXPECT_EQ(b.top[0], b.south[0]);
    EXPECT_EQ(b.top[2], b.north[1]);
}

TEST_F(Rig, AScreenPointBecomesARayThroughTheRigsWindow) {
    Camera* host = nullptr;
    VyraCamera* rig = MakeRig("Host", &host);
    rig->GetTransform()->SetPosition({0.0f, 1.0f, -5.0f});
    // The rig makes the display controller when it starts, so a frame has to run before the
    // profile is read from it.
    Frame();
    const VyraProfile p = VyraDisplay::Instance()->GetProfile();
    auto centre = VyraCameraUtils::ScreenPointToRay(p.displayResolution * 0.5f);
    // The result is optional and must hold a ray before it is dereferenced.
    ASSERT_TRUE(centre.has_value());
    EXPECT_EQ(centre->origin, glm::vec3(0.0f, 1.0f, -5.0f));
    EXPECT_NEAR(centre->direction.z, 1.0f, 1e-5f);
    auto corner = VyraCameraUtils::ScreenPointToRay({0.0f, 0.0f});
    ASSERT_TRUE(corner.has_value());
    // The origin of screen points is the lower left corner: for a rig that is not rotated, both
    // components point to the negative side.
    EXPECT_LT(corner->direction.x, 0.0f);
    EXPECT_LT(corner->direction.y, 0.0f);
}

} // namespace
} // namespace kvx::test
