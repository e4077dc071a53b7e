// A small world with a canvas, and helpers to build UI and drive pointers,
// for the UI toolkit's tests. The screen is 800 x 600 pixels; the canvas has
// a scale of 1, so canvas (0, 0) is screen (400, 300).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/register_types.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_system.h"

namespace kvx::test {

// Records the calls bound to it by name.
class UiTestRecorder : public Component {
public:
    std::vector<std::string> calls;
    void Ping() { calls.push_back("Ping"); }
    void Count(int v) { calls.push_back("Count " + std::to_string(v)); }
    void Scale(float v) { calls.push_back("Scale " + std::to_string(v)); }
    void Flag(bool v) { calls.push_back(v ? "Flag true" : "Flag false"); }
    void Say(std::string v) { calls.push_back("Say " + v); }
    static void RegisterType(TypeBuilder<UiTestRecorder>& t) {
        t.Method("Ping", &UiTestRecorder::Ping);
        t.Method("Count", &UiTestRecorder::Count);
        t.Method("Scale", &UiTestRecorder::Scale);
        t.Method("Flag", &UiTestRecorder::Flag);
        t.Method("Say", &UiTestRecorder::Say);
    }
};

// Geometry handed to a draw target, one entry per quad or triangle.
class RecordingTarget : public UiDrawTarget {
public:
    struct Prim {
        int corners = 0;              // 4 quad, 3 triangle
        glm::vec2 p[4];
        glm::vec2 uv[4];
        Color color;
        const Texture* texture = nullptr;
        bool clipped = false;
        Rect clip;
    };
    std::vector<Prim> prims;
    void SetTexture(const Texture* t) override { texture = t; }
    void SetMaterial(const Material*) override {}
    void SetClipRect(const Rect* c) override {
        clipped = c != nullptr;
        if (c) clip = *c;
    }
    void AddQuad(const glm::vec2 corners[4], const glm::vec2 uvs[4], const Color& color) override {
        Prim p{4, {corners[0], corners[1], corners[2], corners[3]}, {uvs[0], uvs[1], uvs[2], uvs[3]}, color, texture, clipped, clip};
        prims.push_back(p);
    }
    void AddTriangle(const glm::vec2 pts[3], const glm::vec2 uvs[3], const Color& color) override {
        Prim p{3, {pts[0], pts[1], pts[2], {}}, {uvs[0], uvs[1], uvs[2], {}}, color, texture, clipped, clip};
        prims.push_back(p);
    }

private:
    const Texture* texture = nullptr;
    bool clipped = false;
    Rect clip;
};

class UiTest : public ::testing::Test {
protected:
    UiTest() {
        RegisterUiTypes();
        TypeRegistry::Get().Register<UiTestRecorder>("UiTestRecorder");
        scene = world.CreateScene("Ui");
        input = &world.Module<Input>();
        input->SetScreenSize(800, 600);
    }

    // A root canvas with a RectTransform.
    Canvas* MakeCanvas(const std::string& name, int sortingOrder = 0) {
        SceneObject* o = scene->CreateObject(name);
        o->AddComponent<RectTransform>();
        Canvas* c = o->AddComponent<Canvas>();
        c->sortingOrder = sortingOrder;
        return c;
    }
    // An element centred at canvas position `pos` (its parent's centre is the origin).
    SceneObject* MakeElement(SceneObject* parent, const std::string& name, glm::vec2 pos, glm::vec2 size) {
        SceneObject* o = parent->CreateChild(name);
        auto* rt = o->AddComponent<RectTransform>();
        rt->anchoredPosition = pos;
        rt->sizeDelta = size;
        return o;
    }
    Image* MakeImage(SceneObject* parent, const std::string& name, glm::vec2 pos, glm::vec2 size) {
        return MakeElement(parent, name, pos, size)->AddComponent<Image>();
    }
    Button* MakeButton(SceneObject* parent, const std::string& name, glm::vec2 pos, glm::vec2 size) {
        SceneObject* o = MakeElement(parent, name, pos, size);
        o->AddComponent<Image>();
        return o->AddComponent<Button>();
    }
    EventSystem* MakeEventSystem() {
        SceneObject* o = scene->CreateObject("EventSystem");
        EventSystem* es = o->AddComponent<EventSystem>();
        o->AddComponent<PointerInputModule>();
        return es;
    }

    // Screen pixels of a canvas point of a scale-1 canvas on the 800 x 600 screen.
    static glm::vec2 Screen(glm::vec2 canvasPoint) { return {400.0f + canvasPoint.x, 300.0f - canvasPoint.y}; }

    void Frame(float dt = 1.0f / 60.0f) { world.Step(dt, dt); }
    // A touch that goes down and up at one place within one frame.
    void Tap(glm::vec2 screen, int id = 1) {
        const double t = world.time.realtimeSinceStartup;
        input->PointerDown(id, screen.x, screen.y, t);
        input->PointerUp(id, screen.x, screen.y, t);
        Frame();
    }
    void Down(glm::vec2 screen, int id = 1) {
        input->PointerDown(id, screen.x, screen.y, world.time.realtimeSinceStartup);
        Frame();
    }
    void Move(glm::vec2 screen, int id = 1) {
        input->PointerMove(id, screen.x, screen.y, world.time.realtimeSinceStartup);
        Frame();
    }
    void Up(glm::vec2 screen, int id = 1) {
        input->PointerUp(id, screen.x, screen.y, world.time.realtimeSinceStartup);
        Frame();
    }

    World world;
    Scene* scene = nullptr;
    Input* input = nullptr;
};

} // namespace kvx::test
