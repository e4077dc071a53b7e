// Registers the render module's component types with the type registry.
#pragma once

namespace kvx {
void RegisterRenderTypes();   // Camera, MeshRenderer, CurvedWorld and their enums; safe to call twice
}
