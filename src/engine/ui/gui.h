// Gui: immediate-mode drawing for overlays, called from components' OnGui().
//
//   void OnGui() override {
//       Gui::Box({10, 10, 200, 40}, {0, 0, 0, 0.5f});
//       Gui::Label({16, 14, 200, 32}, ">=3px", 20, Color::White());
//   }
//
// Rects are screen pixels, origin top-left, y down. Calls are recorded during
// the world's GUI pass (after the cameras and the canvases) and drawn, in call
// order and over everything, through Draw2D at the end of the frame; with no
// render context they are dropped. Labels are rich text (text/label.h markup)
// in the default font, laid out in their rect (wrapped, top-left).
//
// Cost: a call records a few bytes; a label is laid out again only when its
// text, size or rect differs from the label drawn at the same call index in
// the previous frame. Nothing is allocated in the steady state.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/event.h"
#include "engine/core/world.h"
#include "engine/render/draw2d.h"

namespace kvx {

class TextLayout;
class UiDrawTarget;

namespace Gui {
void Box(const Rect& rect, const Color& color);
void Label(const Rect& rect, std::string_view text, float fontSize, const Color& color);
} // namespace Gui

class GuiSystem : public WorldModule {
public:
    GuiSystem();
    ~GuiSystem() override;
    static GuiSystem& Get();

    void AddBox(const Rect& rect, const Color& color);
    void AddLabel(const Rect& rect, std::string_view text, float fontSize, const Color& color);

    // Draws the recorded calls into a target and forgets them. The frame's end calls it with Draw2D.
    void Flush(UiDrawTarget& target);
    void Discard();
    size_t PendingCount() const { return commands.size(); }
    int LayoutCount() const { return layouts; }   // labels laid out so far, for tests

private:
    struct Command {
        bool label;
        Rect rect;
        Color color;
        float fontSize;
        uint32_t textBegin, textLength;   // into `text`
    };
    struct CachedLabel;
    void DrawAtEndOfFrame();

    World* world = nullptr;
    EventHandle hook = 0;
    std::vector<Command> commands;
    std::string text;                     // the frame's label texts, back to back
    std::vector<std::unique_ptr<CachedLabel>> cache;   // by label index in the frame
    std::unique_ptr<Draw2D> draw;
    int layouts = 0;
};

} // namespace kvx
