/*
 * Copies a scene's lighting and fog values into the Renderer's shared SceneLighting when the
 * component is enabled.
 */
#include "engine/render/render_settings.h"

#include "engine/core/world.h"

namespace kvx {

void RenderSettings::RegisterType(TypeBuilder<RenderSettings>& t) {
    t.Field("ambientColor", &RenderSettings::ambientColor);
    t.Field("lightDirection", &RenderSettings::lightDirection);
    t.Field("lightColor", &RenderSettings::lightColor);
    t.Field("fogMode", &RenderSettings::fogMode);
    t.Field("fogColor", &RenderSettings::fogColor);
    t.Field("fogDensity", &RenderSettings::fogDensity);
    t.Field("fogStart", &RenderSettings::fogStart);
    t.Field("fogEnd", &RenderSettings::fogEnd);
}

// Does nothing when there is no World. The copy is one-off: a field changed afterwards reaches the
// renderer only through another Apply, and disabling the component leaves the written values in
// place.
void RenderSettings::Apply() {
    if (World* w = World::TryGet()) {
        SceneLighting& l = w->Module<Renderer>().lighting;
        l.ambientColor = ambientColor;
        l.lightDirection = lightDirection;
        l.lightColor = lightColor;
        l.fogMode = fogMode;
        l.fogColor = fogColor;
        l.fogDensity = fogDensity;
        l.fogStart = fogStart;
        l.fogEnd = fogEnd;
    }
}

void RenderSettings::OnEnable() { Apply(); }

} // namespace kvx
