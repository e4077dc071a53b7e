/*
 * Positions and sizes the children of a UI element in a grid, a row or a column. Apply gathers the
 * children that take part, hashes what the layout depends on, and calls the derived class's
 * Arrange when that hash differs from the last one, or when forced or marked dirty. Arrange reads
 * child sizes through the LayoutMinSize, LayoutPreferredSize and LayoutFlexibleSize functions and
 * places each child with SetChildAlongAxis, one axis at a time. Offsets are measured from the
 * parent's top-left corner. The children list is shared state that Apply must fill before
 * Signature or Arrange runs.
 */
#include "engine/ui/layout_group.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/core/scene_object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace kvx {

namespace {

// FNV-1a over the bytes of plain values.
struct Hasher {
    uint64_t h = 1469598103934665603ull;
    void Bytes(const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    // Hashes the bit pattern, so 0 and -0 count as different although they compare equal.
    void F(float v) { Bytes(&v, sizeof v); }
    void I(int64_t v) { Bytes(&v, sizeof v); }
};

} // namespace

void RectOffset::RegisterFields(FieldBuilder<RectOffset>& f) {
    f.Field("left", &RectOffset::left);
    f.Field("right", &RectOffset::right);
    f.Field("top", &RectOffset::top);
    f.Field("bottom", &RectOffset::bottom);
}

void LayoutElement::RegisterType(TypeBuilder<LayoutElement>& t) {
    t.Field("ignoreLayout", &LayoutElement::ignoreLayout);
    t.Field("minWidth", &LayoutElement::minWidth);
    t.Field("minHeight", &LayoutElement::minHeight);
    t.Field("preferredWidth", &LayoutElement::preferredWidth);
    t.Field("preferredHeight", &LayoutElement::preferredHeight);
    t.Field("flexibleWidth", &LayoutElement::flexibleWidth);
    t.Field("flexibleHeight", &LayoutElement::flexibleHeight);
}

// Child sizes ------------------------------------------------------------------

float LayoutMinSize(RectTransform& child, int axis) {
    const auto& parts = child.GetParts();
    if (parts.element && parts.element->IsActiveAndEnabled()) {
        const float v = axis == 0 ? parts.element->minWidth : parts.element->minHeight;
        // A negative value means the field isn't set; zero is a real setting.
        if (v >= 0.0f) return v;
    }
    return 0.0f;
}

// Takes the element's preferred size if set, else the graphic's, else 0, and never less than the
// minimum. With no element preference, a graphic of 80 and a minimum of 100, the result is 100. An
// element preference of 0 hides the graphic's size.
float LayoutPreferredSize(RectTransform& child, int axis) {
    const auto& parts = child.GetParts();
    float v = -1.0f;
    if (parts.element && parts.element->IsActiveAndEnabled())
        v = axis == 0 ? parts.element->preferredWidth : parts.element->preferredHeight;
    if (v < 0.0f && parts.graphic && parts.graphic->IsActiveAndEnabled()) v = parts.graphic->PreferredSize()[axis];
    return std::max(LayoutMinSize(child, axis), std::max(v, 0.0f));
}

// The child's weight when spare space is shared out; 0, the default, takes no share.
float LayoutFlexibleSize(RectTransform& child, int axis) {
    const auto& parts = child.GetParts();
    if (parts.element && parts.element->IsActiveAndEnabled()) {
        const float v = axis == 0 ? parts.element->flexibleWidth : parts.element->flexibleHeight;
        if (v >= 0.0f) return v;
    }
    return 0.0f;
}

// LayoutGroup -------------------------------------------------------------------

uint64_t LayoutGroup::Signature(const RectTransform& self) {
    // Values are hashed in sequence, so a change in child order changes the result. A child's
    // position isn't included: moving a child by hand doesn't by itself cause a new arrangement.
    Hasher h;
    h.I(FieldsSignature());
    // Hashing raw bytes needs RectOffset to stay plain values without gaps between them.
    h.Bytes(&padding, sizeof padding);
    h.I(static_cast<int>(childAlignment));
    h.F(self.GetRect().width);
    h.F(self.GetRect().height);
    for (RectTransform* c : children) {
        // Index in the upper half, generation in the lower, so a new object that reuses an index
        // still counts as a change.
        h.I(static_cast<int64_t>(c->Id().index) << 32 | c->Id().generation);
        // Sizes the group reads from the children (kept sizes and preferences).
        h.F(c->sizeDelta.x);
        h.F(c->sizeDelta.y);
        h.F(c->pivot.x);
        h.F(c->pivot.y);
        for (int axis = 0; axis < 2; ++axis) {
            h.F(LayoutPreferredSize(*c, axis));
            h.F(LayoutMinSize(*c, axis));
            h.F(LayoutFlexibleSize(*c, axis));
        }
    }
    return h.h;
}

void LayoutGroup::Apply(RectTransform& self, bool force) {
    children.clear();
    if (SceneObject* o = self.Owner()) {
        for (const auto& child : o->Children()) {
            // Inactive children, those without a RectTransform and those that ask to be ignored
            // take no cell and leave no gap.
            if (!child->ActiveSelf()) continue;
            auto* rt = child->GetComponent<RectTransform>();
            if (!rt) continue;
            const auto& parts = rt->GetParts();
            if (parts.element && parts.element->IsActiveAndEnabled() && parts.element->ignoreLayout) continue;
            children.push_back(rt);
        }
    }
    const uint64_t sig = Signature(self);
    if (!force && !dirty && sig == lastSignature) return;
    Arrange(self);
    ++arrangeCount;
    dirty = false;
    // Arranging may change what the signature reads (sizes it drives): take it afterwards.
    lastSignature = Signature(self);
}

float LayoutGroup::AlignmentOnAxis(int axis) const {
    // The alignment values run row by row through a 3x3 table, so the remainder gives the column
    // and the quotient the row, as 0, 0.5 or 1. Value 5 gives 1 across and 0.5 down. Reordering
    // the enum would break this.
    const int a = static_cast<int>(childAlignment);
    return axis == 0 ? static_cast<float>(a % 3) * 0.5f : static_cast<float>(a / 3) * 0.5f;
}

// Places a block of the given size by giving the alignment's share of the spare space to the side
// before it. In a width of 200 with 10 padding on each side, a block of 100 leaves 80; centred, it
// starts at 10 + 40 = 50. If the block is too large the surplus is negative, and a centred block
// spills over both sides.
float LayoutGroup::StartOffset(const RectTransform& self, int axis, float requiredSpaceWithoutPadding) const {
    const float required = requiredSpaceWithoutPadding + static_cast<float>(axis == 0 ? padding.Horizontal() : padding.Vertical());
    const float available = axis == 0 ? self.GetRect().width : self.GetRect().height;
    const float surplus = available - required;
    return static_cast<float>(axis == 0 ? padding.left : padding.top) + surplus * AlignmentOnAxis(axis);
}

void LayoutGroup::SetChildAlongAxis(RectTransform& child, int axis, float pos, float size) {
    child.SetInsetAndSizeFromParentTopLeft(axis, pos, size);
}

void LayoutGroup::SetChildAlongAxis(RectTransform& child, int axis, float pos) {
    // Moves the child but hands its own sizeDelta back as the size, for groups that don't control
    // it.
    child.SetInsetAndSizeFromParentTopLeft(axis, pos, child.sizeDelta[axis]);
}

// Grid ------------------------------------------------------------------------------

void GridLayoutGroup::RegisterType(TypeBuilder<GridLayoutGroup>& t) {
    t.Field("padding", &LayoutGroup::padding);
    t.Field("childAlignment", &LayoutGroup::childAlignment);
    t.Field("cellSize", &GridLayoutGroup::cellSize);
    t.Field("spacing", &GridLayoutGroup::spacing);
    t.Field("startCorner", &GridLayoutGroup::startCorner);
    t.Field("startAxis", &GridLayoutGroup::startAxis);
    t.Field("constraint", &GridLayoutGroup::constraint);
    t.Field("constraintCount", &GridLayoutGroup::constraintCount);
}

// Covers the fields that only the grid has; padding and alignment are hashed by the base. A new
// field that Arrange reads must be added here, or changing it won't trigger a new arrangement.
uint64_t GridLayoutGroup::FieldsSignature() const {
    Hasher h;
    h.F(cellSize.x);
    h.F(cellSize.y);
    h.F(spacing.x);
    h.F(spacing.y);
    h.I(static_cast<int>(startCorner));
    h.I(static_cast<int>(startAxis));
    h.I(static_cast<int>(constraint));
    h.I(constraintCount);
    return h.h;
}

void GridLayoutGroup::Arrange(RectTransform& self) {
    const int n = static_cast<int>(children.size());
    if (n == 0) return;
    const Rect r = self.GetRect();
    // A count below 1 is treated as 1, which also keeps the divisions below away from zero.
    const int count = std::max(1, constraintCount);
    int cellCountX = 1, cellCountY = 1;
    if (constraint == GridConstraint::FixedColumnCount) {
        cellCountX = count;
        // Rounds up so that leftover children get a row: 7 in 3 columns need 3 rows. The small
        // subtraction keeps a float error on an exact division from adding an empty row.
        cellCountY = static_cast<int>(std::ceil(static_cast<float>(n) / static_cast<float>(cellCountX) - 0.001f));
    } else if (constraint == GridConstraint::FixedRowCount) {
        cellCountY = count;
        cellCountX = static_cast<int>(std::ceil(static_cast<float>(n) / static_cast<float>(cellCountY) - 0.001f));
    } else {
        const int big = std::numeric_limits<int>::max();
        // One spacing is added to the width because a row of cells has one gap fewer than cells.
        // With width 340, padding 20, cells of 100 and spacing 10 this is 330 / 110 = 3 columns.
        // The 0.001 keeps such an exact fit from rounding down to 2, and at least one column is
        // used even if it doesn't fit.
        cellCountX = cellSize.x + spacing.x <= 0.0f
                         ? big
                         : std::max(1, static_cast<int>(std::floor((r.width - static_cast<float>(padding.Horizontal()) +
                                                                    spacing.x + 0.001f) / (cellSize.x + spacing.x))));
        cellCountY = cellSize.y + spacing.y <= 0.0f
                         ? big
                         : std::max(1, static_cast<int>(std::floor((r.height - static_cast<float>(padding.Vertical()) +
                                                                    spacing.y + 0.001f) / (cellSize.y + spacing.y))));
    }
    // The corner's value packs two choices: the remainder is 1 for a start on the right, the
    // quotient 1 for a start at the bottom.
    const int cornerX = static_cast<int>(startCorner) % 2;
    const int cornerY = static_cast<int>(startCorner) / 2;
    int cellsPerMainAxis, actualX, actualY;
    if (startAxis == GridAxis::Horizontal) {
        cellsPerMainAxis = cellCountX;
        // The counts are cut down to the cells in use, so alignment acts on the occupied block: 2
        // children where 5 columns fit are centred as 2 columns. The early return for no children
        // keeps the clamp's upper bound at 1 or more.
        actualX = std::clamp(cellCountX, 1, n);
        actualY = std::clamp(cellCountY, 1, (n + cellsPerMainAxis - 1) / cellsPerMainAxis);
    } else {
        cellsPerMainAxis = cellCountY;
        actualY = std::clamp(cellCountY, 1, n);
        actualX = std::clamp(cellCountX, 1, (n + cellsPerMainAxis - 1) / cellsPerMainAxis);
    }
    // Cells plus the gaps between them: 3 columns of 100 with spacing 10 take 320.
    const glm::vec2 required{static_cast<float>(actualX) * cellSize.x + static_cast<float>(actualX - 1) * spacing.x,
                             static_cast<float>(actualY) * cellSize.y + static_cast<float>(actualY - 1) * spacing.y};
    const glm::vec2 start{StartOffset(self, 0, required.x), StartOffset(self, 1, required.y)};
    for (int i = 0; i < n; ++i) {
        int posX, posY;
        if (startAxis == GridAxis::Horizontal) {
            posX = i % cellsPerMainAxis;
            posY = i / cellsPerMainAxis;
        } else {
            posX = i / cellsPerMainAxis;
            posY = i % cellsPerMainAxis;
        }
        // Mirrors the cell inside the occupied block, so with 3 columns the first child goes to
        // column 2.
        if (cornerX == 1) posX = actualX - 1 - posX;
        if (cornerY == 1) posY = actualY - 1 - posY;
        // The grid sets both size and position; the children's own sizes play no part.
        SetChildAlongAxis(*children[static_cast<size_t>(i)], 0, start.x + (cellSize.x + spacing.x) * static_cast<float>(posX), cellSize.x);
        SetChildAlongAxis(*children[static_cast<size_t>(i)], 1, start.y + (cellSize.y + spacing.y) * static_cast<float>(posY), cellSize.y);
    }
}

// Horizontal and vertical ---------------------------------------------------------------

template <typename T>
void HorizontalOrVerticalLayoutGroup::RegisterCommon(TypeBuilder<T>& t) {
    // The template is defined in this source file, so only code here can instantiate it; the two
    // RegisterType functions below do. The vertical flag isn't registered, so these fields can't
    // change a group's direction.
    t.Field("padding", &LayoutGroup::padding);
    t.Field("childAlignment", &LayoutGroup::childAlignment);
    t.Field("spacing", &HorizontalOrVerticalLayoutGroup::spacing);
    t.Field("childControlWidth", &HorizontalOrVerticalLayoutGroup::childControlWidth);
    t.Field("childControlHeight", &HorizontalOrVerticalLayoutGroup::childControlHeight);
    t.Field("childForceExpandWidth", &HorizontalOrVerticalLayoutGroup::childForceExpandWidth);
    t.Field("childForceExpandHeight", &HorizontalOrVerticalLayoutGroup::childForceExpandHeight);
    t.Field("reverseArrangement", &HorizontalOrVerticalLayoutGroup::reverseArrangement);
}

void HorizontalLayoutGroup::RegisterType(TypeBuilder<HorizontalLayoutGroup>& t) { RegisterCommon(t); }
void VerticalLayoutGroup::RegisterType(TypeBuilder<VerticalLayoutGroup>& t) { RegisterCommon(t); }

uint64_t HorizontalOrVerticalLayoutGroup::FieldsSignature() const {
    Hasher h;
    h.F(spacing);
    const bool flags[6] = {childControlWidth, childControlHeight, childForceExpandWidth, childForceExpandHeight,
                           reverseArrangement, vertical};
    for (bool f : flags) h.I(f ? 1 : 0);
    return h.h;
}

void HorizontalOrVerticalLayoutGroup::GetChildSizes(RectTransform& child, int axis, bool controlSize,
                                                    bool forceExpand, float* min, float* preferred,
                                                    float* flexible) const {
    // A child whose size isn't controlled counts with its current size as both minimum and
    // preferred, so it can't shrink.
    if (!controlSize) {
        *min = child.sizeDelta[axis];
        *preferred = *min;
        *flexible = 0.0f;
    } else {
        *min = LayoutMinSize(child, axis);
        *preferred = LayoutPreferredSize(child, axis);
        *flexible = LayoutFlexibleSize(child, axis);
    }
    // Forced expansion gives every child a weight of at least 1. For an uncontrolled child this
    // enlarges its cell, not the child.
    if (forceExpand) *flexible = std::max(*flexible, 1.0f);
}

void HorizontalOrVerticalLayoutGroup::Arrange(RectTransform& self) {
    if (reverseArrangement) std::reverse(children.begin(), children.end());
    const Rect r = self.GetRect();
    // Widths are set before heights are read, so a graphic whose preferred height depends on its
    // width is asked with the new width in place.
    for (int axis = 0; axis < 2; ++axis) {
        const float size = axis == 0 ? r.width : r.height;
        const bool controlSize = axis == 0 ? childControlWidth : childControlHeight;
        const bool forceExpand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
        const float alignment = AlignmentOnAxis(axis);
        // True across the direction of the row or column: the vertical axis of a row, the
        // horizontal axis of a column. There each child is placed on its own instead of sharing
        // the space.
        const bool alongOtherAxis = vertical ^ (axis == 1);
        const float paddingOnAxis = static_cast<float>(axis == 0 ? padding.Horizontal() : padding.Vertical());
        if (alongOtherAxis) {
            const float innerSize = size - paddingOnAxis;
            for (RectTransform* c : children) {
                float mn, pref, flex;
                GetChildSizes(*c, axis, controlSize, forceExpand, &mn, &pref, &flex);
                // A child fills the inner size if flexible, else stops at its preferred size, and
                // never goes below its minimum. With size 200, inner size 180, minimum 20 and
                // preferred 50 the result is 50, or 180 when flexible. The inner max keeps the
                // clamp's bounds in order.
                const float required = std::clamp(innerSize, mn, std::max(mn, flex > 0.0f ? size : pref));
                const float start = StartOffset(self, axis, required);
                if (controlSize) {
                    SetChildAlongAxis(*c, axis, start, required);
                } else {
                    // The child keeps its size and is aligned in its cell: 60 in a cell of 180,
                    // centred, moves in by 60.
                    const float offsetInCell = (required - c->sizeDelta[axis]) * alignment;
                    SetChildAlongAxis(*c, axis, start + offsetInCell);
                }
            }
            continue;
        }
        // Totals along the main axis.
        const float spacingTotal = spacing * static_cast<float>(children.empty() ? 0 : children.size() - 1);
        // Padding and gaps are a fixed cost in both totals, so only the children's own sizes
        // shrink or grow.
        float totalMin = paddingOnAxis + spacingTotal, totalPreferred = totalMin, totalFlexible = 0.0f;
        for (RectTransform* c : children) {
            float mn, pref, flex;
            GetChildSizes(*c, axis, controlSize, forceExpand, &mn, &pref, &flex);
            totalMin += mn;
            totalPreferred += std::max(mn, pref);
            totalFlexible += flex;
        }
        float pos = static_cast<float>(axis == 0 ? padding.left : padding.top);
        float itemFlexibleMultiplier = 0.0f;
        // Spare space either moves the whole block by the alignment, if no child is flexible, or
        // is split by weight. A surplus of 70 with weights 1 and 3 gives 17.5 and 52.5. Padding is
        // subtracted for StartOffset because that function adds it again.
        const float surplus = size - totalPreferred;
        if (surplus > 0.0f) {
            if (totalFlexible == 0.0f)
                pos = StartOffset(self, axis, totalPreferred - paddingOnAxis);
            else
                itemFlexibleMultiplier = surplus / totalFlexible;
        }
        float minMaxLerp = 0.0f;
        // When the preferred sizes don't fit, all children shrink by the same fraction of the way
        // to their minimum. Two children with minimum 50 and preferred 100, plus 30 for padding
        // and spacing, total 130 to 230; a size of 180 gives 0.5, so each gets 75. Below the total
        // minimum the fraction is 0 and the children overflow. Equal totals are skipped to avoid
        // dividing by zero.
        if (totalMin != totalPreferred) minMaxLerp = std::clamp((size - totalMin) / (totalPreferred - totalMin), 0.0f, 1.0f);
        for (RectTransform* c : children) {
            float mn, pref, flex;
            GetChildSizes(*c, axis, controlSize, forceExpand, &mn, &pref, &flex);
            float childSize = mn + (pref - mn) * minMaxLerp;
            childSize += flex * itemFlexibleMultiplier;
            if (controlSize) {
                SetChildAlongAxis(*c, axis, pos, childSize);
            } else {
                const float offsetInCell = (childSize - c->sizeDelta[axis]) * alignment;
                SetChildAlongAxis(*c, axis, pos + offsetInCell);
            }
            // Advances by the cell, not by the child's own size, so an uncontrolled child smaller
            // than its cell still leaves the next one in the right place.
            pos += childSize + spacing;
        }
    }
}

} // namespace kvx
