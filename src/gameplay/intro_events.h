// IntroEvents: on the root of the intro scene. The intro's flythrough
// animation raises FadeOut, ResetTimer and, at its end, Finished; animation
// events reach only the animator's own object, so this component hands them
// to the IntroQualityChecker on the player's camera offset in the main scene.
#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kvx {

class IntroQualityChecker;

class IntroEvents : public Component {
public:
    std::string checkerPath = "Gameplay/PlayerRoot/FollowRoot/Player/CameraOffset";   // where the checker sits
    int forwarded = 0;   // events handed on

    void Finished();
    void FadeOut();
    void ResetTimer(std::string args);   // "delay calcTime", as IntroQualityChecker.ResetTimerText reads it

    static void RegisterType(TypeBuilder<IntroEvents>& t);

private:
    IntroQualityChecker* Checker();
};

} // namespace kvx
