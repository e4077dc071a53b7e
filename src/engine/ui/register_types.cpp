/*
 * Binds text names to the UI enums, records and component classes, so that data which refers to
 * them by name can be matched to C++ types. One function runs straight through on the shared
 * registry in three stages: enum value tables, then plain records, then components. It keeps no
 * state of its own, so a further UI type becomes known by name through a line here, placed in the
 * stage that its fields depend on.
 */
#include "engine/ui/register_types.h"

#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/event_system.h"
#include "engine/ui/event_trigger.h"
#include "engine/ui/image.h"
#include "engine/ui/layout_group.h"
#include "engine/ui/rect_mask.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/slider.h"
#include "engine/ui/toggle.h"
#include "engine/ui/text/label.h"

namespace kvx {

void RegisterUiTypes() {
    TypeRegistry& r = TypeRegistry::Get();
    // Enums and records first: the component fields look their codecs up.
    r.RegisterEnum<CanvasRenderMode>("CanvasRenderMode", {{"screenSpaceOverlay", 0}, {"screenSpaceCamera", 1}});
    r.RegisterEnum<CanvasScaleMode>("CanvasScaleMode", {{"constantPixelSize", 0}, {"scaleWithScreenSize", 1}});
    r.RegisterEnum<TextAnchor>("TextAnchor", {{"upperLeft", 0}, {"upperCenter", 1}, {"upperRight", 2},
                                              {"middleLeft", 3}, {"middleCenter", 4}, {"middleRight", 5},
                                              {"lowerLeft", 6}, {"lowerCenter", 7}, {"lowerRight", 8}});
    r.RegisterEnum<GridCorner>("GridCorner", {{"upperLeft", 0}, {"upperRight", 1}, {"lowerLeft", 2}, {"lowerRight", 3}});
    r.RegisterEnum<GridAxis>("GridAxis", {{"horizontal", 0}, {"vertical", 1}});
    r.RegisterEnum<GridConstraint>("GridConstraint", {{"flexible", 0}, {"fixedColumnCount", 1}, {"fixedRowCount", 2}});
    // A pair ties a text to the number of an enumerator, not to its place in the list, so gaps are
    // allowed: "filled" comes second here but stands for 3. Renumbering an enumerator means
    // changing its pair too.
    r.RegisterEnum<ImageType>("ImageType", {{"simple", 0}, {"filled", 3}});
    r.RegisterEnum<FillMethod>("FillMethod", {{"horizontal", 0}, {"vertical", 1}, {"radial360", 4}});
    r.RegisterEnum<SliderDirection>("SliderDirection", {{"leftToRight", 0}, {"rightToLeft", 1}, {"bottomToTop", 2}, {"topToBottom", 3}});
    r.RegisterEnum<CallArgument>("CallArgument", {{"none", 0}, {"int", 1}, {"float", 2}, {"bool", 3}, {"string", 4}, {"dynamic", 5}});
    r.RegisterRecord<RectOffset>("RectOffset");
    // Has to be known before Button and Slider, whose shared "colors" field has this type.
    r.RegisterRecord<ColorBlock>("ColorBlock");
    r.RegisterRecord<PersistentCall>("PersistentCall");

    r.Register<RectTransform>("RectTransform");
    r.Register<Canvas>("Canvas");
    r.Register<CanvasGroup>("CanvasGroup");
    r.Register<RectMask2D>("RectMask2D");
    r.Register<Image>("Image");
    r.Register<RawImage>("RawImage");
    r.Register<LayoutElement>("LayoutElement");
    r.Register<GridLayoutGroup>("GridLayoutGroup");
    r.Register<HorizontalLayoutGroup>("HorizontalLayoutGroup");
    r.Register<VerticalLayoutGroup>("VerticalLayoutGroup");
    // Selectable has no entry of its own: Button and Slider both add its fields through
    // RegisterSelectableFields.
    r.Register<Button>("Button");
    r.Register<Toggle>("Toggle");
    r.Register<ToggleGroup>("ToggleGroup");
    r.Register<Slider>("Slider");
    r.Register<EventSystem>("EventSystem");
    r.Register<PointerInputModule>("PointerInputModule");
    r.Register<EventTrigger>("EventTrigger");
    r.Register<Label>("Label");
}

} // namespace kvx
