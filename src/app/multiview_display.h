// The game on a multi-view panel: `--display multiview [--display-profile NAME]
// [--display-state ID]` puts the kit's display controller into the world and a
// camera rig on every camera that draws the game world (the level's and the
// background's), in the window and headless. Without --display nothing of the
// kit runs.
//
// The screen-space UI is drawn over the combined frame: overlay canvases come
// after every camera anyway, and cameras that draw only a canvas (culling mask
// 0, such as the tutorial's) are moved above the controller's camera.
#pragma once

#include <string>

namespace kvx {

class World;

struct MultiviewOptions {
    bool enabled = false;
    std::string profile = "GRATING_4X4";
    std::string state;                   // empty: the profile's default
};

// Checks the profile and state names against the content (the resource roots
// must be set): false with one line naming the valid ones.
bool CheckMultiviewOptions(const MultiviewOptions& options, std::string* error);

// The controller (with the profile and state chosen) in the scene that outlives
// loads, and rigs on the world cameras of every scene loaded now and later.
void InstallMultiview(World& world, const MultiviewOptions& options);

// The window's preview of what the panel shows, cycled by F8: the combined
// frame, the view tiles, the direction k seen through the emulated optics
// (the Left and Right arrows, or Page Up and Page Down, move k).
void InstallPanelPreview(World& world);

} // namespace kvx
