// CanvasGroup: alpha, interactability and raycast blocking for a whole subtree.
//
// Groups nest: alphas multiply, and interactable / blocksRaycasts hold only
// where every enclosing group allows them, up to a group with
// ignoreParentGroups, which starts afresh. alpha fades every graphic below
// (animators fade panels through "CanvasGroup.alpha"); interactable false
// makes every selectable below non-interactable (disabled colour, no
// clicks); blocksRaycasts false lets pointers pass through the subtree to
// what lies below. The UI pass works the groups out, so a change shows from
// the next pass (within the frame for drawing).
#pragma once

#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kvx {

class CanvasGroup final : public Component {
public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    static void RegisterType(TypeBuilder<CanvasGroup>& t) {
        t.Field("alpha", &CanvasGroup::alpha);
        t.Field("interactable", &CanvasGroup::interactable);
        t.Field("blocksRaycasts", &CanvasGroup::blocksRaycasts);
        t.Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
    }
};

} // namespace kvx
