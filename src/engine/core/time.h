// Time: the clocks of the main loop. Read through World::Get().time.
#pragma once

#include <cstdint>

namespace kvx {

struct Time {
    double time = 0.0;                    // scaled seconds since start
    float deltaTime = 0.0f;               // scaled, this frame (fixedDeltaTime inside FixedUpdate)
    double unscaledTime = 0.0;
    float unscaledDeltaTime = 0.0f;
    double realtimeSinceStartup = 0.0;    // wall clock; in headless runs it advances by the fixed frame step
    double fixedTime = 0.0;               // scaled time of the current fixed step
    float fixedDeltaTime = 0.02f;         // the fixed step, seconds
    float timeScale = 1.0f;               // 0 pauses scaled time
    float maximumDeltaTime = 1.0f / 3.0f; // cap on one frame's scaled step (and on fixed steps per frame)
    int targetFrameRate = -1;             // -1: as fast as the display allows
    uint64_t frameCount = 0;
    bool inFixedStep = false;
};

} // namespace kvx
