// Putting the kit into a running world from outside, as an app or a tool does
// when the scenes themselves carry no kit components: the controller with a
// chosen profile and state, and rigs on the cameras that draw a scene's world.
#pragma once

#include <string>

namespace kvx {
class Camera;
class Scene;
class World;
} // namespace kvx

namespace kvx::vyra {

class VyraDisplay;

// The settings (profile, state; an empty state is the profile's default) and the
// controller, in the scene that outlives loads.
VyraDisplay* InstallDisplay(World& world, const std::string& profile, const std::string& state);

// A rig on every camera of the scene that draws to the screen with a non-zero
// culling mask (but `except`, and the kit's own); cameras that draw only a canvas
// (culling mask 0) move above the controller's camera, so the UI they carry is
// drawn over the combined frame.
void RigWorldCameras(Scene* scene, const Camera* except = nullptr);

} // namespace kvx::vyra
