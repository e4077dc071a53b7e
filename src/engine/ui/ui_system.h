// UiSystem: the world's UI module. It knows the enabled canvases, runs the
// UI pass (scale, layout groups, rects, the draw list) and draws, and answers
// which graphic is under a screen point.
//
//   world.Module<UiSystem>()     made on first use; attaches to Renderer::onOverlay
//
// The UI pass, per enabled root canvas in sorting order:
//   scale from the target size -> walk the hierarchy in order: each active
//   element is placed from its parent's rect, its layout group (if any)
//   arranges the children first, rect masks narrow the clip, and every active
//   enabled graphic joins the canvas's draw list.
// UpdateLayout runs the pass for the input screen size (the event system calls
// it before routing); each overlay draw runs it for the drawn size first, so
// what is drawn is what is hit.
//
// Cost: one pass is O(elements) and allocates nothing once the draw lists
// have grown; drawing ~100 elements is a few hundred quads in one Draw2D frame.
#pragma once

#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/event.h"
#include "engine/core/world.h"
#include "engine/render/draw2d.h"

namespace kvx {

class Canvas;
class EventSystem;
class Graphic;
class RectTransform;
class SceneObject;
class UiDrawTarget;
class Renderer;
class RenderTexture;

class UiSystem : public WorldModule {
public:
    UiSystem();
    ~UiSystem() override;
    static UiSystem& Get();                       // World::Get().Module<UiSystem>()

    // Screen -------------------------------------------------------------------
    // The input screen size: Input's when it knows one, else the renderer's, else 1280 x 720.
    glm::vec2 ScreenSize() const;

    // The UI pass ---------------------------------------------------------------
    void UpdateLayout();                          // every canvas, for ScreenSize()
    void UpdateCanvas(Canvas& canvas, const glm::vec2& targetPixels);

    // Drawing ------------------------------------------------------------------
    // Every overlay canvas, for a screen of `screen` pixels, into the target.
    void DrawOverlays(UiDrawTarget& target, const glm::vec2& screen);
    // One canvas (already passed by UpdateCanvas) into the target.
    void DrawCanvas(Canvas& canvas, UiDrawTarget& target);
    // One canvas with Draw2D now, into `target` (null: the screen); needs a render context.
    // For cards and captures rendered on demand.
    bool RenderCanvas(Canvas& canvas, RenderTexture* target, int width, int height);
    int LastDrawnGraphics() const { return lastDrawn; }

    // Hit testing ----------------------------------------------------------------
    // The topmost raycast-target graphic under a screen point (pixels, y down) on
    // the canvases of the last pass: higher sorting order first, then later in
    // hierarchy order. Null when none.
    Graphic* Raycast(const glm::vec2& screenPoint) const;

    // Canvases register themselves while enabled --------------------------------
    void AddCanvas(Canvas* canvas);
    void RemoveCanvas(Canvas* canvas);
    size_t CanvasCount() const { return canvases.size(); }
    uint64_t NextEnableOrder() { return ++enableCounter; }

    // Event systems register themselves while enabled; the last enabled one is current.
    void AddEventSystem(EventSystem* e);
    void RemoveEventSystem(EventSystem* e);
    EventSystem* CurrentEventSystem() const;

private:
    struct Item {
        Graphic* graphic;
        RectTransform* rect;
        int clip;                                 // index into clips, -1: none
        float alpha;                              // of the enclosing canvas groups
        bool blocksRaycasts;
    };
    struct GroupState {
        float alpha = 1.0f;
        bool interactable = true;
        bool blocksRaycasts = true;
    };
    struct CanvasData {
        Canvas* canvas = nullptr;
        std::vector<Item> items;
        std::vector<Rect> clips;
        glm::vec2 pixels{0.0f};
    };
    void SortCanvases();
    CanvasData* Data(const Canvas* canvas);
    const CanvasData* Data(const Canvas* canvas) const;
    void Walk(SceneObject* o, RectTransform* rt, const Rect& rect, const glm::mat3& m, int clip, GroupState group,
              CanvasData& data, bool isRoot);
    void DrawOverlayNow();
    void DrawCameraCanvas(Canvas* canvas);

    World* world = nullptr;
    Renderer* renderer = nullptr;
    EventHandle overlayHook = 0;
    std::vector<std::unique_ptr<CanvasData>> canvases;   // sorted: drawing order
    std::vector<EventSystem*> eventSystems;              // in the order enabled
    std::unique_ptr<Draw2D> draw;
    uint64_t enableCounter = 0;
    int lastDrawn = 0;
    friend class Canvas;
};

} // namespace kvx
