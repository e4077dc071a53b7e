/*
 * Derives the rig's viewing window from the camera's field of view and the focal distance, then
 * the volume in front of and behind that window. ScreenPointToRay chains both steps on the live
 * rig and profile to aim its ray through the window. Corners are picked by index, so their order
 * must hold.
 */
#include "multiview/vyra_camera_utils.h"

#include <cmath>

#include "engine/core/transform.h"
#include "multiview/vyra_camera.h"
#include "multiview/vyra_display.h"

namespace kvx::vyra {

VyraCameraData VyraCameraUtils::ComputeVyraCamera(const Camera& camera, float focalDistance, float baselineScaling, float,
                                                  float screenWidth, float screenHeight, float, float systemDispInfinityPixels) {
    // The angle is in degrees and is halved here, hence 360: 90 degrees gives t = 1, and focal
    // distance 10 a half height of 10.
    const float t = std::tan(camera.fieldOfView * float(M_PI) / 360.0f);
    VyraCameraData d;
    // The divisor is a focal length in pixels for an image a quarter of the screen's height:
    // height 1600 and t = 0.5 give 400, so focal distance 10, scaling 1 and 2 pixels give 0.05.
    d.baseline = focalDistance * baselineScaling / (screenHeight * 0.25f * 0.5f / t) * systemDispInfinityPixels;
    d.screenHalfHeight = t * focalDistance;
    d.screenHalfWidth = screenWidth / screenHeight * d.screenHalfHeight;
    d.disparityLimit = baselineScaling * systemDispInfinityPixels;
    d.baselineScaling = baselineScaling;
    return d;
}

VyraBoundsData VyraCameraUtils::ComputeVyraBounds(const Camera& camera, const VyraCameraData& data, float f,
                                                  const glm::vec2& cameraShift) {
    glm::mat4 m = camera.GetTransform()->LocalToWorld();
    // Unit axes drop the object's scale, so the distances below stay in world units.
    for (int c = 0; c < 3; ++c) {
        const glm::vec3 axis(m[c]);
        const float len = glm::length(axis);
        if (len > 0.0f) m[c] = glm::vec4(axis / len, 0.0f);
    }
    auto world = [&m](float x, float y, float z) { return glm::vec3(m * glm::vec4(x, y, z, 1.0f)); };
    const float hw = data.screenHalfWidth, hh = data.screenHalfHeight, bs = data.baselineScaling;
    const glm::vec2 s = data.baseline * cameraShift;

    // Similar triangles from the shifted eye: at z = f the rectangle is the window itself, at half
    // that depth its half sizes are halved and its centre sits at half the shift.
    auto rect = [&](float z) {
        const float k = z / f;
        const float cx = s.x * (1.0f - k), cy = s.y * (1.0f - k);
        return std::vector<glm::vec3>{world(cx - k * hw, cy + k * hh, z), world(cx + k * hw, cy + k * hh, z),
                                      world(cx + k * hw, cy - k * hh, z), world(cx - k * hw, cy - k * hh, z)};
    };
    VyraBoundsData b;
    b.screen = {world(-hw, hh, f), world(hw, hh, f), world(hw, -hh, f), world(-hw, -hh, f)};
    // With f = 10, bs = 2 gives 6.67 and 20. At bs = 1 or below the far formula turns infinite or
    // negative, and the 0.00001 floor puts the far plane at 100000.
    const float zn = bs * f / (bs + 1.0f);
    const float zf = 1.0f / std::max(1.0f / (bs * f / (bs - 1.0f)), 0.00001f);
    const std::vector<glm::vec3> nearR = rect(zn), farR = rect(zf);
    b.north = farR;
    b.south = nearR;
    b.top = {nearR[0], nearR[1], farR[1], farR[0]};
    b.bottom = {nearR[3], nearR[2], farR[2], farR[3]};
    b.east = {nearR[1], nearR[2], farR[2], farR[1]};
    b.west = {nearR[0], nearR[3], farR[3], farR[0]};
    return b;
}

std::optional<Ray> VyraCameraUtils::ScreenPointToRay(const glm::vec2& position) {
    VyraCamera* rig = VyraCamera::Instance();
    if (!rig || !rig->GetCamera() || VyraDisplay::InstanceIsNull()) return std::nullopt;
    const VyraProfile profile = VyraDisplay::Instance()->GetProfile();
    const float W = profile.displayResolution.x, H = profile.displayResolution.y;
    if (W <= 0.0f || H <= 0.0f) return std::nullopt;
    const Camera& cam = *rig->GetCamera();
    const VyraCameraData data = ComputeVyraCamera(cam, rig->FocalDistance(), rig->BaselineScaling(), 0.0f, W, H, 0.0f,
                                                  profile.defaultUserScaling);
    const VyraBoundsData bounds = ComputeVyraBounds(cam, data, rig->FocalDistance(), rig->CameraShift());
    // Offsets run from the bottom-left corner, so (W/2, H/2) lands on the window's centre.
    const glm::vec3 p = bounds.screen[3] + (position.x / W) * (bounds.screen[2] - bounds.screen[3]) +
                        (position.y / H) * (bounds.screen[0] - bounds.screen[3]);
    Ray r;
    r.origin = rig->GetTransform()->Position();
    const glm::vec3 d = p - r.origin;
    r.direction = glm::length(d) > 0.0f ? glm::normalize(d) : glm::vec3(0.0f, 0.0f, 1.0f);
    return r;
}

} // namespace kvx::vyra
