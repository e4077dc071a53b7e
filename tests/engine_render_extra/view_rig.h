// A row of cameras as a multi-view rig places them, for the view-group tests:
// n cameras side by side on the rig's x axis, each with an off-axis frustum that
// shares one window at the focal distance, each drawing into its own texture.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/render/camera.h"
#include "engine/render/render_texture.h"

namespace kvx::test {

struct ViewRig {
    std::vector<Camera*> cameras;
    std::vector<std::shared_ptr<RenderTexture>> textures;
};

struct ViewRigDesc {
    int views = 8;
    int width = 80, height = 60;         // of each view's texture
    float spacing = 0.12f;               // between neighbouring views, world units
    float focalDistance = 10.0f;
    float fieldOfView = 60.0f;
    float nearClip = 0.3f, farClip = 300.0f;
    glm::vec3 position{0.0f, 1.0f, -4.0f};
    CameraClearFlags clearFlags = CameraClearFlags::SolidColor;
    Color background{0.1f, 0.1f, 0.2f, 1.0f};
    float depth = 0.0f;
    int cullingMask = -1;
    int viewGroup = 0;
    const std::vector<std::shared_ptr<RenderTexture>>* textures = nullptr;   // share another rig's
};

inline ViewRig MakeViewRig(Scene& scene, const std::string& name, const ViewRigDesc& d) {
    ViewRig rig;
    SceneObject* root = scene.CreateObject(name);
    root->GetTransform()->SetLocalPosition(d.position);
    const float aspect = float(d.width) / float(d.height), nearClip = d.nearClip, farClip = d.farClip;
    const float hh = d.focalDistance * std::tan(glm::radians(d.fieldOfView) * 0.5f), hw = hh * aspect;
    for (int k = 0; k < d.views; ++k) {
        const float x = (float(k) - float(d.views - 1) * 0.5f) * d.spacing;
        SceneObject* o = root->CreateChild("View" + std::to_string(k));
        o->GetTransform()->SetLocalPosition({x, 0.0f, 0.0f});
        Camera* c = o->AddComponent<Camera>();
        c->clearFlags = d.clearFlags;
        c->backgroundColor = d.background;
        c->depth = d.depth;
        c->cullingMask = d.cullingMask;
        c->viewGroup = d.viewGroup;
        c->nearClip = nearClip;
        c->farClip = farClip;
        const float s = nearClip / d.focalDistance;
        c->SetProjectionMatrix(glm::frustum((-hw - x) * s, (hw - x) * s, -hh * s, hh * s, nearClip, farClip));
        std::shared_ptr<RenderTexture> t;
        if (d.textures) {
            t = (*d.textures)[size_t(k)];
        } else {
            RenderTextureDesc td;
            td.width = d.width;
            td.height = d.height;
            td.filter = FilterMode::Point;
            t = RenderTexture::Make(td);
        }
        c->SetTargetTexture(t);
        rig.cameras.push_back(c);
        rig.textures.push_back(t);
    }
    return rig;
}

} // namespace kvx::test
