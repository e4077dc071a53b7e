// Scene components for what the renderer keeps per world rather than per
// object, so a scene file can set it:
//
//   RenderSettings       the scene's light, ambient, fog and sky colours; applied
//                        to the Renderer while enabled (and each frame, so an
//                        animation may drive them). One applies at a time: the
//                        last enabled; when it goes the one before applies again,
//                        and when the last goes the renderer gets back what it had.
//   RenderTextureCamera  on a camera's object: makes a render texture of its own,
//                        points the camera at it and shows it on a mesh renderer
//                        through that renderer's own material instance.
//   Spin                 turns its object at a steady rate (degrees per second
//                        around each local axis, scaled time), for showpieces.
//
// Designer fields:
//   RenderSettings: lightDirection, lightColor, ambientColor, fogMode ("Off",
//     "Linear", "ExponentialSquared"), fogColor, fogDensity, fogStart, fogEnd,
//     skyColor, horizonColor, groundColor, skyExponent
//   RenderTextureCamera: width, height, depthBits, antiAliasing, display
//     (a MeshRenderer), textureProperty (default "_MainTex")
//   Spin: degreesPerSecond (vec3)
#pragma once

#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/core/type_registry.h"
#include "engine/render/renderer.h"

namespace kvx {

class MeshRenderer;
class RenderTexture;

class RenderSettings : public Component {
public:
    glm::vec3 lightDirection{-0.3f, -1.0f, 0.5f};   // the way the light travels
    Color lightColor{1.0f, 0.96f, 0.9f, 1.0f};
    Color ambientColor{0.35f, 0.35f, 0.4f, 1.0f};
    FogMode fogMode = FogMode::Off;
    Color fogColor{0.5f, 0.5f, 0.5f, 1.0f};
    float fogDensity = 0.02f;
    float fogStart = 10.0f;
    float fogEnd = 100.0f;
    Color skyColor{0.16f, 0.10f, 0.36f, 1.0f};      // the sky shader's colours
    Color horizonColor{0.85f, 0.45f, 0.60f, 1.0f};
    Color groundColor{0.08f, 0.05f, 0.14f, 1.0f};
    float skyExponent = 0.6f;

    static void RegisterType(TypeBuilder<RenderSettings>& t);

    void Apply();                          // writes the fields to the Renderer now

    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

private:
    SceneLighting previousLighting;
    std::shared_ptr<Material> previousSky;
    std::shared_ptr<Material> sky;         // this component's own sky material
};

class RenderTextureCamera : public Component {
public:
    int width = 512;
    int height = 512;
    int depthBits = 24;
    int antiAliasing = 1;
    Ref<MeshRenderer> display;             // shows the texture; null: only the camera draws into it
    std::string textureProperty = "_MainTex";

    static void RegisterType(TypeBuilder<RenderTextureCamera>& t);

    const std::shared_ptr<RenderTexture>& Texture() const { return texture; }

    void Awake() override;                 // makes the texture and aims the camera at it
    void Start() override;                 // shows it on the display
    void OnDestroy() override;

private:
    std::shared_ptr<RenderTexture> texture;
};

class Spin : public Component {
public:
    glm::vec3 degreesPerSecond{0.0f, 45.0f, 0.0f};

    static void RegisterType(TypeBuilder<Spin>& t);
    void Update() override;
};

} // namespace kvx
