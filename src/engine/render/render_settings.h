// RenderSettings: a scene's lighting and fog as designer data. When it is
// enabled it writes its values to the Renderer's SceneLighting (the last one
// enabled wins); code may change Renderer::lighting afterwards, as the
// backgrounds do with the fog colour during a run.
//
// Designer fields: ambientColor, lightDirection, lightColor, fogMode ("Off",
// "Linear", "ExponentialSquared"), fogColor, fogDensity, fogStart, fogEnd.
#pragma once

#include "engine/core/component.h"
#include "engine/core/type_registry.h"
#include "engine/render/renderer.h"

namespace kvx {

class RenderSettings : public Component {
public:
    // Designer data, defaults as SceneLighting's.
    Color ambientColor = SceneLighting{}.ambientColor;
    glm::vec3 lightDirection = SceneLighting{}.lightDirection;
    Color lightColor = SceneLighting{}.lightColor;
    FogMode fogMode = SceneLighting{}.fogMode;
    Color fogColor = SceneLighting{}.fogColor;
    float fogDensity = SceneLighting{}.fogDensity;
    float fogStart = SceneLighting{}.fogStart;
    float fogEnd = SceneLighting{}.fogEnd;

    static void RegisterType(TypeBuilder<RenderSettings>& t);

    void Apply();               // writes the values to the Renderer now
    void OnEnable() override;   // Apply()
};

} // namespace kvx
