// Layout groups: components that place their children's rects.
//
// A group arranges the active children that have a RectTransform (and no
// LayoutElement with ignoreLayout) in sibling order. It drives their anchors,
// anchoredPosition and, where it controls sizes, sizeDelta: each child is
// anchored at the group's top-left corner. The UI pass applies a group before
// placing its children, and only when something it depends on changed: its
// own fields, its rect's size, the set or the sizes of its children, or after
// it was enabled (so deactivating and reactivating a row rebuilds it).
//
//   GridLayoutGroup        cells of cellSize with spacing, from a start corner along
//                          a start axis; flexible count or a fixed number of columns/rows
//   HorizontalLayoutGroup  children in a row; VerticalLayoutGroup in a column:
//                          spacing, padding, child alignment, control and force-expand
//                          of the children's sizes from their min/preferred/flexible sizes
//   LayoutElement          a child's min/preferred/flexible sizes (-1: unset), or ignoreLayout
//
// Cost: arranging n children is O(n) with no allocation once the scratch
// list has grown; an unchanged group costs one O(n) check per pass.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kvx {

class RectTransform;

// Which point of the free space the children are pushed to.
enum class TextAnchor {
    UpperLeft = 0, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight,
};

struct RectOffset {
    int left = 0, right = 0, top = 0, bottom = 0;
    int Horizontal() const { return left + right; }
    int Vertical() const { return top + bottom; }
    static void RegisterFields(FieldBuilder<RectOffset>& f);
    bool operator==(const RectOffset&) const = default;
};

class LayoutElement final : public Component {
public:
    bool ignoreLayout = false;
    float minWidth = -1.0f, minHeight = -1.0f;
    float preferredWidth = -1.0f, preferredHeight = -1.0f;
    float flexibleWidth = -1.0f, flexibleHeight = -1.0f;
    static void RegisterType(TypeBuilder<LayoutElement>& t);
};

class LayoutGroup : public Component {
public:
    RectOffset padding;
    TextAnchor childAlignment = TextAnchor::UpperLeft;

    // Places the children of `self` (the group's RectTransform, whose rect is current).
    // Does nothing when nothing changed since the last call, unless forced.
    void Apply(RectTransform& self, bool force = false);
    void SetDirty() { dirty = true; }
    int ArrangeCount() const { return arrangeCount; }   // arrangements done, for tests and stats

    void OnEnable() override { dirty = true; }

protected:
    // The children to arrange, gathered in sibling order before Arrange runs.
    std::vector<RectTransform*> children;
    virtual void Arrange(RectTransform& self) = 0;
    // A hash of the fields of the derived type, to notice designer changes.
    virtual uint64_t FieldsSignature() const = 0;
    float StartOffset(const RectTransform& self, int axis, float requiredSpaceWithoutPadding) const;
    float AlignmentOnAxis(int axis) const;
    static void SetChildAlongAxis(RectTransform& child, int axis, float pos, float size);
    static void SetChildAlongAxis(RectTransform& child, int axis, float pos);

private:
    uint64_t Signature(const RectTransform& self);
    uint64_t lastSignature = 0;
    bool dirty = true;
    int arrangeCount = 0;
};

enum class GridCorner { UpperLeft = 0, UpperRight = 1, LowerLeft = 2, LowerRight = 3 };
enum class GridAxis { Horizontal = 0, Vertical = 1 };
enum class GridConstraint { Flexible = 0, FixedColumnCount = 1, FixedRowCount = 2 };

class GridLayoutGroup final : public LayoutGroup {
public:
    glm::vec2 cellSize{100.0f, 100.0f};
    glm::vec2 spacing{0.0f, 0.0f};
    GridCorner startCorner = GridCorner::UpperLeft;
    GridAxis startAxis = GridAxis::Horizontal;
    GridConstraint constraint = GridConstraint::Flexible;
    int constraintCount = 2;

    static void RegisterType(TypeBuilder<GridLayoutGroup>& t);

protected:
    void Arrange(RectTransform& self) override;
    uint64_t FieldsSignature() const override;
};

class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
public:
    float spacing = 0.0f;
    bool childControlWidth = true;
    bool childControlHeight = true;
    bool childForceExpandWidth = true;
    bool childForceExpandHeight = true;
    bool reverseArrangement = false;

    template <typename T> static void RegisterCommon(TypeBuilder<T>& t);

protected:
    explicit HorizontalOrVerticalLayoutGroup(bool isVertical) : vertical(isVertical) {}
    void Arrange(RectTransform& self) override;
    uint64_t FieldsSignature() const override;

private:
    void GetChildSizes(RectTransform& child, int axis, bool controlSize, bool forceExpand, float* min,
                       float* preferred, float* flexible) const;
    bool vertical;
};

class HorizontalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
public:
    HorizontalLayoutGroup() : HorizontalOrVerticalLayoutGroup(false) {}
    static void RegisterType(TypeBuilder<HorizontalLayoutGroup>& t);
};

class VerticalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
public:
    VerticalLayoutGroup() : HorizontalOrVerticalLayoutGroup(true) {}
    static void RegisterType(TypeBuilder<VerticalLayoutGroup>& t);
};

// A child's layout sizes along an axis (0 x, 1 y), from its LayoutElement
// and its graphic's preferred size; unset values are 0 (flexible: 0).
float LayoutMinSize(RectTransform& child, int axis);
float LayoutPreferredSize(RectTransform& child, int axis);
float LayoutFlexibleSize(RectTransform& child, int axis);

} // namespace kvx
