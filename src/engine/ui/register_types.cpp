#include "engine/ui/register_types.h"

#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/layout_group.h"
#include "engine/ui/rect_mask.h"
#include "engine/ui/rect_transform.h"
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
    r.RegisterEnum<ImageType>("ImageType", {{"simple", 0}, {"filled", 3}});
    r.RegisterEnum<FillMethod>("FillMethod", {{"horizontal", 0}, {"vertical", 1}, {"radial360", 4}});
    r.RegisterRecord<RectOffset>("RectOffset");

    r.Register<RectTransform>("RectTransform");
    r.Register<Canvas>("Canvas");
    r.Register<RectMask2D>("RectMask2D");
    r.Register<Image>("Image");
    r.Register<RawImage>("RawImage");
    r.Register<LayoutElement>("LayoutElement");
    r.Register<GridLayoutGroup>("GridLayoutGroup");
    r.Register<HorizontalLayoutGroup>("HorizontalLayoutGroup");
    r.Register<VerticalLayoutGroup>("VerticalLayoutGroup");
    r.Register<Label>("Label");
}

} // namespace kvx
