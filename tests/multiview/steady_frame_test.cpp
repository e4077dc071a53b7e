// Frames between state changes allocate nothing: the rig's check, the
// controller's aspect check and animation step, the views and the combined quad.
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "multiview/multiview_test_support.h"
#include "support/counting_new.h"

namespace kvx::test {
namespace {

using namespace kvx::vyra;

class SteadyFrame : public KitRenderTest {};

TEST_F(SteadyFrame, FramesBetweenStateChangesAllocateNothing) {
    for (const char* state : {"HPO", "Basic", "2D"}) {
        SCOPED_TRACE(state);
        Camera* host = nullptr;
        VyraCamera* rig = MakeRig(std::string("Host") + state, &host);
        SceneObject* box = scene->CreateObject("Box");
        box->GetTransform()->SetPosition({0.0f, 0.0f, 6.0f});
        auto* r = box->AddComponent<MeshRenderer>();
        r->SetMesh(Mesh::Primitive("box"));
        r->SetSharedMaterial(Material::Make("Kovalux/Unlit"));
        VyraDisplay* display = VyraDisplay::Instance();
        display->SetVyraStateId(state);
        Frames(5);
        host->fieldOfView += 1.0f;   // the host changes: the views are updated, in place
        Frames(1);
        {
            AllocationCounter count;
            Frames(30);
            host->fieldOfView += 1.0f;
            Frames(2);
            EXPECT_EQ(count.Count(), 0u);
        }
        EXPECT_EQ(rig->GetViewCount(), display->CurrentState()->GetViewsCount());
        World::Get().DestroyImmediate(box);
        World::Get().DestroyImmediate(rig->Owner());
    }
}

} // namespace
} // namespace kvx::test
