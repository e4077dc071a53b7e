// A world with the input module, stepped at 60 frames per second, and a
// recorder of the gestures each frame delivers through the events.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/input/input.h"

namespace kvx::test {

class InputWorld : public ::testing::Test {
protected:
    static constexpr float kDt = 1.0f / 60.0f;

    InputWorld() {
        input.SetBindings(InputBindings::Defaults());
        input.gestured.Add([this](const Gesture& g) { events.push_back(Name(g)); });
    }

    void Frame() {
        events.clear();
        world.Step(kDt, kDt);
    }
    double NextFrameTime() const { return world.time.realtimeSinceStartup + kDt; }

    static std::string Name(const Gesture& g) {
        return std::string(GestureKindName(g.kind)) + " " + SwipeDirectionName(g.direction);
    }
    // This frame's gestures from the per-frame array, as "flick up" and the like.
    std::vector<std::string> FrameGestures() const {
        std::vector<std::string> out;
        for (const Gesture& g : input.Gestures()) out.push_back(Name(g));
        return out;
    }

    World world;
    Input& input = world.Module<Input>();
    std::vector<std::string> events;   // gestures raised in the last frame, in order
};

} // namespace kvx::test
