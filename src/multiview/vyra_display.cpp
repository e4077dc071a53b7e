/*
 * Carries settings through to the drawn frame. Setters write to the shared settings component and
 * mostly just set the dirty mark, which Update turns into a newly applied state; OnPostRender then
 * draws with that state. A device must be fetched first, since applying does nothing without one.
 * Drawing faults arrive as NotSupportedError and are caught at the entry points, where flatProfile
 * and drawFallback select the simpler state and the dirty mark requests another try.
 */
#include "multiview/vyra_display.h"

#include <algorithm>
#include <vector>

#include "engine/core/resources.h"
#include "engine/core/type_registry.h"
#include "engine/render/camera.h"
#include "multiview/log_util.h"
#include "multiview/screen_info.h"
#include "multiview/vyra_camera.h"

#ifndef KVX_ENGINE_VERSION
// Used only in the log, when the build does not define a version.
#define KVX_ENGINE_VERSION "unknown"
#endif

namespace kvx::vyra {

float VyraDisplay::_screenAspectRatio = 0.0f;

namespace {
const char* PlatformName() {
#if defined(__ANDROID__)
    return "Android";
#elif defined(__APPLE__)
    return "Apple";
#elif defined(__linux__)
    return "Linux";
#elif defined(_WIN32)
    return "Windows";
#else
    return "unknown";
#endif
}
} // namespace

VyraDisplay::VyraDisplay() : _texturePool(std::make_unique<VyraTexturesPool>()) { StateChanged.Add([] {}); }

VyraDisplay::~VyraDisplay() = default;

// Looks in the held reference, then in the world, and creates the component only as a last resort,
// so settings already placed in a scene win over defaults. The reference is looked up again once
// it no longer resolves.
VyraSettings& VyraDisplay::GetSettings() {
    if (VyraSettings* s = _settings.Get()) return *s;
    VyraSettings* s = World::Get().FindObjectOfType<VyraSettings>(true);
    if (!s) {
        LogUtil::Debug(this, "Creating VyraSettings gameObject");
        Scene* scene = Owner() && Owner()->GetScene() ? Owner()->GetScene() : World::Get().ActiveScene();
        s = scene->CreateObject(VyraSettings::kObjectName)->AddComponent<VyraSettings>();
    }
    if (s->Owner()) s->Owner()->SetHiddenInHierarchy(true);
    _settings = s;
    return *s;
}

int VyraDisplay::AntiAliasing() { return GetSettings()._antiAliasing; }
void VyraDisplay::SetAntiAliasing(int value) {
    VyraSettings& s = GetSettings();
    // An unchanged value must not set the dirty mark, which would rebuild the textures for
    // nothing.
    if (s._antiAliasing == value) return;
    LogUtil::Trace(this, "Set AntiAliasing: {0}", value);
    s._antiAliasing = value;
    _isDirty = true;
}

std::string VyraDisplay::ProfileStubName() { return GetSettings()._profileStubName; }
void VyraDisplay::SetProfileStubName(const std::string& value) {
    LogUtil::Trace(this, "Set ProfileStubName: {0}", value);
    GetSettings()._profileStubName = value;
    _isDirty = true;
    // Both fallbacks belong to the old profile, so they are lifted here; PassProfile sets
    // flatProfile again if the new one is refused too. It runs at once so that GetProfile already
    // answers for the new name, while the state waits for Update.
    flatProfile = false;
    drawFallback = false;
    if (_vyraDevice) {
        _vyraDevice->SetProfileStubName(value);
        PassProfile();
    }
}

std::string VyraDisplay::VyraStateId() { return GetSettings()._vyraStateId; }
void VyraDisplay::SetVyraStateId(const std::string& value) {
    LogUtil::Trace(this, "Set VyraStateId: {0}", value);
    GetSettings()._vyraStateId = value;
    _isDirty = true;
    // A new state id may be drawable where the old one was not. flatProfile stays, because that
    // fault lies in the profile.
    drawFallback = false;
}

VyraStateDecorators VyraDisplay::Decorators() { return GetSettings()._decorators; }
void VyraDisplay::SetDecorators(const VyraStateDecorators& value) {
    VyraSettings& s = GetSettings();
    if (s._decorators == value) return;
    s._decorators = value;
    LogUtil::Trace(this, "Set Decorators: {0}", value.ToString());
    // Without a device the value just rests in the settings, and UpdateDevice picks it up later.
    if (!_vyraDevice) return;
    PassProfile();
    try {
        ApplyVyraState();
    } catch (const NotSupportedError& e) {
        ReportOnce(e.what());
        _isDirty = true;
    }
}

std::array<int, 2> VyraDisplay::CalibrationOffset() {
    return _vyraDevice ? _vyraDevice->GetCalibrationOffset() : std::array<int, 2>{0, 0};
}
void VyraDisplay::SetCalibrationOffset(std::array<int, 2> value) {
    LogUtil::Trace(this, "Set CalibrationOffset: {0}", LogArg(value[0]) + ", " + LogArg(value[1]));
    // For example, 20 becomes 16 and -30 becomes -16.
    for (int& v : value) v = std::clamp(v, CalibratingOffsetMin, CalibratingOffsetMax);
    if (_vyraDevice) _vyraDevice->SetCalibrationOffset(value);
    _isDirty = true;
}

VyraProfile VyraDisplay::GetProfile() {
    if (flatProfile) return _stateFactory.Profile();
    return _vyraDevice ? _vyraDevice->GetProfile() : VyraProfile{};
}

void VyraDisplay::ReportOnce(const std::string& message) {
    // Only the latest message is remembered: a fault repeated each frame is logged once, but A, B,
    // A is logged three times.
    if (message == lastReported) return;
    lastReported = message;
    LogUtil::Error(this, message);
}

// Asks the device directly rather than GetProfile, which would return the flat profile already in
// use and so never leave the fallback. Each call therefore tries the real profile again, and on
// refusal takes the screen's present size for the flat one. The error is reported only on the
// change to flat.
bool VyraDisplay::PassProfile() {
    if (!_vyraDevice) return false;
    try {
        _stateFactory.SetProfile(_vyraDevice->GetProfile());
        flatProfile = false;
        return true;
    } catch (const NotSupportedError& e) {
        if (!flatProfile)
            ReportOnce(LogUtil::Format("Display profile \"{0}\" cannot be drawn ({1}); showing the 2D state at the screen's size",
                                       {ProfileStubName(), e.what()}));
        flatProfile = true;
        _stateFactory.SetProfile(VyraProfile::Flat(ScreenInfo::Width(), ScreenInfo::Height()));
        return false;
    }
}

void VyraDisplay::LogVersionAndGeneralInfo() {
    std::string version;
    // Without a VERSION resource none of the lines below are logged.
    if (!Resources::Resolve("VERSION", {".txt", ""}) || !Resources::LoadText("VERSION", &version, nullptr, {".txt", ""})) return;
    while (!version.empty() && (version.back() == '\n' || version.back() == '\r')) version.pop_back();
    LogUtil::Debug(this, "Version: " + version);
    LogUtil::Debug(this, std::string("Engine version: ") + KVX_ENGINE_VERSION);
    LogUtil::Debug(this, std::string("Platform: ") + PlatformName());
    LogUtil::Debug(this, "Is Editor: False");
    LogUtil::Debug(this, "Is Playing: True");
}

void VyraDisplay::OnEnable() {
    if (IsDuplicate()) return;
    LogVersionAndGeneralInfo();
    LogUtil::Debug(this, "OnEnable");
    SceneObject* o = Owner();
    // The behaviour is found and added by its registered name, so this code needs no header for
    // it; where the type is not registered, nothing is added.
    bool hasBehaviour = false;
    for (const auto& c : o->Components())
        if (c->Type() && c->Type()->Name() == "AndroidVyraDeviceBehaviour") hasBehaviour = true;
    if (!hasBehaviour)
        if (const TypeInfo* t = TypeRegistry::Get().Find("AndroidVyraDeviceBehaviour")) o->AddComponent(*t);
    LogUtil::Trace(this, "Settings: " + GetSettings().ToString());
    Camera* cam = o->GetComponent<Camera>();
    // A camera already on the object keeps its clear settings; only its mask and depth are
    // overridden below.
    if (!cam) {
        cam = o->AddComponent<Camera>();
        // Nothing shows through the combined frame; a plain clear is the cheapest start.
        cam->clearFlags = CameraClearFlags::SolidColor;
        cam->backgroundColor = Color::Black();
    }
    cam->cullingMask = 0;
    cam->depth = kCameraDepth;
    UpdateDevice();
}

void VyraDisplay::UpdateDevice() {
    LogUtil::Debug(this, "UpdateDevice");
    _vyraDevice = _deviceFactory.GetDevice(ProfileStubName());
    PassProfile();
    // Must follow PassProfile, so that a refused profile yields the flat one's "2D" as the
    // default. The id is written to the settings, and the dirty mark this sets makes the next
    // Update apply the state once more.
    if (VyraStateId().empty()) SetVyraStateId(GetProfile().defaultHoloMode);
    try {
        ApplyVyraState();
    } catch (const NotSupportedError& e) {
        ReportOnce(e.what());
        _isDirty = true;
    }
}

// Needs a device. The pool reads the updated state, so UpdateState comes before CreateTextures,
// and the old textures go last because the views use them until StateChanged has been raised.
// After a throw part way, the new state is already in place and the callers' dirty mark repeats
// the whole sequence.
void VyraDisplay::ApplyState(std::unique_ptr<IVyraState> state) {
    _vyraState = std::move(state);
    _vyraDevice->SetBacklightMode(_vyraState->GetBacklightMode());
    _vyraState->UpdateState(Decorators(), *_vyraDevice);
    _texturePool->CreateTextures(*_vyraState, AntiAliasing());
    StateChanged.Raise();
    _texturePool->DestroyOldtextures();
}

void VyraDisplay::ApplyVyraState() {
    if (!_vyraDevice) return;
    if (_vyraState) _vyraState->Release();
    // The flat state is built from whichever profile the factory holds: the screen-sized one under
    // flatProfile, the device's own under drawFallback.
    if (flatProfile || drawFallback) {
        ApplyState(_stateFactory.GetFlatState());
        return;
    }
    ApplyState(_stateFactory.GetState(VyraStateId()));
}

void VyraDisplay::UpdateViews(VyraCamera& camera) {
    if (!IsActiveAndEnabled() || !_vyraState) return;
    LogUtil::Debug(this, "UpdateViews");
    _vyraState->UpdateViews(camera);
    _texturePool->SetViewsTextures(camera);
}

void VyraDisplay::Update() {
    const int w = ScreenInfo::Width(), h = ScreenInfo::Height();
    // A zero height gives 0 instead of a division by zero. The previous ratio starts at -1, which
    // no measured ratio equals, so the first frame is marked dirty.
    _screenAspectRatio = h > 0 ? float(w) / float(h) : 0.0f;
    if (_screenAspectRatio != _prevScreenAspectRatio) {
        _prevScreenAspectRatio = _screenAspectRatio;
        _isDirty = true;
    }
    // Runs before the dirty test so that a flip at the animation's peak is handled in this same
    // frame.
    ProcessParallaxRotation();
    if (!_isDirty) return;
    LogUtil::Debug(this, "IsDirty detected");
    try {
        PassProfile();
        ApplyVyraState();
        // Reached only when both calls return without throwing.
        _isDirty = false;
    } catch (const NotSupportedError& e) {
        ReportOnce(e.what());   // the dirty mark stays: the next frame tries again
    }
}

void VyraDisplay::OnPostRender(Camera*) {
    if (!IsActiveAndEnabled() || !_vyraState) return;
    try {
        _vyraState->DrawImage(*_texturePool, Decorators());
    } catch (const NotSupportedError& e) {
        ReportOnce(e.what());
        drawFallback = true;   // the next frame applies the profile's 2D state
        _isDirty = true;
    }
}

void VyraDisplay::OnDisable() {
    if (IsDuplicate()) return;
    LogUtil::Debug(this, "OnDisable");
    if (_vyraState) _vyraState->Release();
    if (_texturePool->NeedRelease()) {
        // The rigs let go of the pool's textures before the pool releases them.
        std::vector<VyraCamera*> rigs;
        World::Get().FindObjectsOfType<VyraCamera>(rigs);
        for (VyraCamera* r : rigs)
            if (r->IsActiveAndEnabled()) r->ResetAllViews();
        _texturePool->Release();
    }
}

void VyraDisplay::OnDestroy() {
    _vyraState.reset();
    Singleton<VyraDisplay>::OnDestroy();
}

// Hides the switch between orientations by shrinking the rig's baseline scaling to almost nothing,
// flipping the decorators, then growing it back. The direction is 0 when idle, 1 while shrinking
// and -1 while growing. With a saved scaling of 2, a = 0.25 gives 1 in either phase.
void VyraDisplay::ProcessParallaxRotation() {
    VyraCamera* rig = VyraCamera::Instance();
    const VyraStateDecorators d = Decorators();
    const bool p = ScreenInfo::IsPortrait();
    const double now = World::Get().time.realtimeSinceStartup;
    if (d.ParallaxAutoRotation && p != d.ShouldParallaxBePortrait && _disparityAnimDirection == 0.0f && rig) {
        LogUtil::Trace(this, "Starting parallax animation");
        _disparityAnimDirection = 1.0f;
        _disparityBackup = rig->BaselineScaling();
        _disparityAnimTime = now;
    }
    if (!rig || _disparityAnimDirection == 0.0f) return;
    // The added millisecond keeps the growing phase from starting at exactly zero: its first
    // factor is at least 0.002.
    const float a = float(now - _disparityAnimTime) + 0.001f;
    if (_disparityAnimDirection == 1.0f) {
        if (a < BASELINE_ANIM_PEAK_TIME) {
            rig->SetBaselineScaling(_disparityBackup * (1.0f - 2.0f * a));
        } else {
            LogUtil::Trace(this, "Parallax animation peak");
            _disparityAnimTime = now;
            _disparityAnimDirection = -1.0f;
            VyraStateDecorators flipped = d;
            // Takes the present orientation rather than negating the stored one, so the start
            // condition is false until the screen turns again, even if it turned back during the
            // shrinking phase.
            flipped.ShouldParallaxBePortrait = p;
            SetDecorators(flipped);
            _isDirty = true;
        }
    } else {
        if (a < BASELINE_ANIM_PEAK_TIME) {
            rig->SetBaselineScaling(_disparityBackup * 2.0f * a);
        } else {
            LogUtil::Trace(this, "Stopping parallax animation");
            // Sets the saved value exactly, since the last growing step falls short of it.
            rig->SetBaselineScaling(_disparityBackup);
            _disparityAnimDirection = 0.0f;
        }
    }
}

} // namespace kvx::vyra
