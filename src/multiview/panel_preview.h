// VyraPanelPreview: on an ordinary monitor, what the panel would show. F8
// cycles the preview through the combined frame (as the panel gets it), the
// view tiles, and the frame as seen from one viewing direction k, rebuilt from
// the interlaced frame by the panel emulator (panel_emulator.h); the arrow
// keys Left and Right (or Page Up and Page Down) move k while a direction is
// shown. The keys still reach the game: pause it first to look around.
//
// The preview draws over everything (after the UI, from the renderer's
// overlay); the direction view reads the screen back each frame, so it costs
// a few milliseconds, only while it is shown.
#pragma once

#include <memory>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/type_registry.h"
#include "engine/render/draw2d.h"
#include "multiview/interlace_model.h"

namespace kvx {
class Texture;
}

namespace kvx::vyra {

class VyraPanelPreview final : public Component {
public:
    enum class Mode { Combined = 0, Tiles = 1, Direction = 2 };

    static void RegisterType(TypeBuilder<VyraPanelPreview>&) {}

    Mode GetMode() const { return mode; }
    int DirectionIndex() const { return direction; }
    void SetMode(Mode m) { mode = m; }
    void SetDirection(int k) { direction = k; }

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void Draw();
    void DrawTiles(int screenW, int screenH);
    void DrawDirection(int screenW, int screenH);
    void Fit(const Texture& t, int screenW, int screenH);

    Mode mode = Mode::Combined;
    int direction = 0;
    EventHandle overlayHook = 0;
    Draw2D draw;
    Image frame;
    std::vector<uint8_t> pixels;
    std::vector<Image> directions;
    std::shared_ptr<Texture> view;
};

} // namespace kvx::vyra
