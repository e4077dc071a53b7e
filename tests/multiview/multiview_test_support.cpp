/*
 * Sets up what the multi-view cases share: render types registered once per process, a rig on a
 * host camera, and a renderer whose context size and reported screen size change together.
 */
#include "multiview/multiview_test_support.h"

#include "engine/render/register_types.h"

namespace kvx::test {

void KitTest::RegisterRenderTypesOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterRenderTypes();
}

vyra::VyraCamera* KitTest::MakeRig(const std::string& name, Camera** host) {
    SceneObject* o = scene->CreateObject(name);
    Camera* c = o->AddComponent<Camera>();
    c->clearFlags = CameraClearFlags::SolidColor;
    c->nearClip = 0.1f;
    c->farClip = 100.0f;
    if (host) *host = c;
    return o->AddComponent<vyra::VyraCamera>();
}

void KitRenderTest::SetUp() {
    std::string error;
    context = SharedOffscreenContext(1280, 720, &error);
    ASSERT_NE(context, nullptr) << "no off-screen GL context: " << error;
    context->MakeCurrent();
    renderer = &world.Module<Renderer>();
    renderer->SetContext(context);
    SetScreen(1280, 720);
}

KitRenderTest::~KitRenderTest() {
    // The renderer is still null when SetUp stopped at its assertion. The world belongs to the
    // base class, so it is alive here.
    if (renderer) renderer->SetContext(nullptr);
}

void KitRenderTest::SetScreen(int width, int height) {
    context->Resize(width, height);
    vyra::ScreenInfo::OverrideSize(width, height);
}

} // namespace kvx::test
