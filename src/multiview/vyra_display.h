// VyraDisplay: the multi-view kit's controller, one per process.
//
// It owns the device factory and the device, the state factory and the
// current view state, and the view-texture pool. It picks profile and state,
// applies the state again whenever something that shapes it changes (on the
// next frame; at once for decorators), runs the parallax auto-rotation
// animation on real time, and after its own camera (culling mask 0, depth
// 100, so after every view camera) has rendered it has the state draw the
// one full-screen quad that combines the view textures into the frame.
//
// Applying a state (ApplyVyraState): release the old state -> new state from
// the factory -> backlight mode -> UpdateState -> new textures -> StateChanged
// (every rig places its views and takes the new textures) -> the old
// generation of textures is destroyed. Frames in between only check the
// screen's aspect, step the animation and draw the quad: they allocate nothing.
//
// When things cannot be drawn the game still goes on:
//   a profile the states refuse (missing, malformed, not "square"): the Part's
//     messages, one error saying so, and a flat "2D" state at the screen's size
//     until the profile name changes;
//   a state of more than 16 views: its error once, and the profile's 2D state
//     until the state id or profile changes;
//   an unknown state id: the factory's error, retried on the next frame.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "engine/core/event.h"
#include "engine/core/object.h"
#include "multiview/singleton.h"
#include "multiview/vyra_device.h"
#include "multiview/vyra_settings.h"
#include "multiview/vyra_state.h"
#include "multiview/vyra_state_builders.h"
#include "multiview/vyra_textures_pool.h"

namespace kvx {
class Camera;
}

namespace kvx::vyra {

class VyraCamera;

class VyraDisplay final : public Singleton<VyraDisplay> {
public:
    static constexpr int CalibratingOffsetMin = -16;
    static constexpr int CalibratingOffsetMax = 16;
    static constexpr float BASELINE_ANIM_PEAK_TIME = 0.5f;   // seconds per animation phase
    static constexpr float kCameraDepth = 100.0f;            // after every view camera

    VyraDisplay();
    ~VyraDisplay() override;
    static void RegisterType(TypeBuilder<VyraDisplay>&) {}

    IVyraDevice* VyraDevice() const { return _vyraDevice.get(); }
    VyraStateFactory& StateFactory() { return _stateFactory; }
    VyraDeviceFactory& DeviceFactory() { return _deviceFactory; }
    VyraSettings& GetSettings();
    VyraTexturesPool& TexturePool() { return *_texturePool; }
    IVyraState* CurrentState() const { return _vyraState.get(); }

    int AntiAliasing();
    void SetAntiAliasing(int value);
    std::string ProfileStubName();
    void SetProfileStubName(const std::string& value);
    std::string VyraStateId();
    void SetVyraStateId(const std::string& value);
    VyraStateDecorators Decorators();
    void SetDecorators(const VyraStateDecorators& value);
    std::array<int, 2> CalibrationOffset();
    void SetCalibrationOffset(std::array<int, 2> value);   // clamped to [-16, 16] on each axis

    void UpdateDevice();
    void ApplyVyraState();
    // The profile in use: the device's, or the flat one while the device's cannot be drawn.
    VyraProfile GetProfile();
    void UpdateViews(VyraCamera& camera);
    void ProcessParallaxRotation();
    void LogVersionAndGeneralInfo();

    bool IsDirty() const { return _isDirty; }
    bool UsingFlatProfile() const { return flatProfile; }   // the chosen profile could not be drawn
    bool DrawingFallback() const { return drawFallback; }   // the state could not be drawn: its 2D state instead

    Event<> StateChanged;   // raised after each state application

    void OnEnable() override;
    void Update() override;
    void OnPostRender(Camera* camera) override;
    void OnDisable() override;
    void OnDestroy() override;

    static float _screenAspectRatio;   // the last measured width / height

private:
    // Hands the device's profile to the state factory; false (and the flat profile in
    // its place) when the factory refuses it.
    bool PassProfile();
    void ApplyState(std::unique_ptr<IVyraState> state);
    void ReportOnce(const std::string& message);

    Ref<VyraSettings> _settings;
    bool _isDirty = false;
    std::unique_ptr<VyraTexturesPool> _texturePool;
    std::unique_ptr<IVyraState> _vyraState;
    VyraStateFactory _stateFactory;
    VyraDeviceFactory _deviceFactory;
    std::shared_ptr<IVyraDevice> _vyraDevice;
    float _prevScreenAspectRatio = -1.0f;
    float _disparityBackup = 0.0f;
    double _disparityAnimTime = 0.0;
    float _disparityAnimDirection = 0.0f;

    bool flatProfile = false;
    bool drawFallback = false;
    std::string lastReported;
};

} // namespace kvx::vyra
