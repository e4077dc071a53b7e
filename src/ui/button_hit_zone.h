// ButtonHitZone: a larger touch target for a small button. When created it
// adds a child "Button Hit Zone": an invisible rectangle of width x height
// UI units centred on the button, whose pointer down, up and click go to the
// button's own object, so a finger that misses the drawn button by a little
// still presses it. The zone is never smaller than the button itself: when
// it is made, width and height are raised to at least the button's rect size.
// A copied button (a template's clone) keeps the one zone it brings along.
//
// EmptyGraphic and EmptyButton draw nothing and still catch pointers: the
// hit zone's graphic, and a stand-in target for a button without a picture.
#pragma once

#include <glm/glm.hpp>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/ui/graphic.h"

namespace kvx {

class EventTrigger;

class ButtonHitZone : public Component {
public:
    static constexpr const char* kChildName = "Button Hit Zone";

    // Draws nothing: its geometry is always empty; hit tests see its rect.
    class EmptyGraphic : public Graphic {
    public:
        void Draw(UiDrawContext&) override {}
        static void RegisterType(TypeBuilder<EmptyGraphic>& t) { RegisterGraphicFields(t); }
    };

    // Designer data.
    float width = 0.0f;    // UI units
    float height = 0.0f;

    void Awake() override;
    // The size the zone gets: width x height, at least the button's own rect.
    glm::vec2 ZoneSize() const;
    SceneObject* Zone() const { return zone.Get(); }

    static void RegisterType(TypeBuilder<ButtonHitZone>& t);

private:
    Ref<SceneObject> zone;
};

// An invisible touch target (a button's graphic that shows nothing).
class EmptyButton : public Graphic {
public:
    void Draw(UiDrawContext&) override {}
    static void RegisterType(TypeBuilder<EmptyButton>& t) { RegisterGraphicFields(t); }
};

} // namespace kvx
