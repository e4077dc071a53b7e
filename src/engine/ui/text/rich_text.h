// Rich-text markup: the tags a label's text may carry.
//
//   <size=N>       absolute size in pixels (canvas units)    "<size=48>"
//   <size=+N>      the label's size plus N                    "<size=+10>"
//   <size=-N>      the label's size minus N                   "<size=-20>p</size>"
//   <size=N%>      N percent of the label's size              "<size=50%>"
//   </size>        back to the size before the last <size>
//   <color=name>   a named colour (white, black, yellow, ...) "<color=yellow>"
//   <color=#RRGGBB> <color=#RRGGBBAA>                          "<color=#ff8800>"
//   </color>       back to the colour before the last <color>
//   <sprite name=X>  the sprite X of the sprite atlas, inline  "<sprite name=diamond>"
//   <sprite name=X tint=1>  the same, tinted by the current colour
//
// Tag names and keys ignore case; values may be quoted ("<color=\"red\">").
// Sizes and colours are separate stacks, so "<color=black><size=-90>A
// <color=white></size>" closes the size and leaves white on. A tag that is
// not one of these, or one with a value that does not parse ("<AMOUNT>",
// "<size=big>", "<color=nosuch>"), is text and shows as written. A closing
// tag with nothing open is dropped. Tags still open at the end of the text
// end there. Line breaks are '\n' characters. Sizes resolve at layout time,
// so a relative size follows the label's size (and best fit); a size below
// one pixel draws at one pixel.
#pragma once

#include <string_view>
#include <vector>

#include "engine/core/color.h"

namespace kvx {

struct TextSize {
    enum class Kind : uint8_t { Base, Absolute, Relative, Percent };
    Kind kind = Kind::Base;
    float value = 0;
    // The size in pixels for a label of size base.
    float Resolve(float base) const {
        switch (kind) {
            case Kind::Absolute: return value;
            case Kind::Relative: return base + value;
            case Kind::Percent: return base * value / 100.0f;
            default: return base;
        }
    }
    bool operator==(const TextSize&) const = default;
};

struct TextSpan {
    enum class Kind : uint8_t { Text, Sprite };
    Kind kind = Kind::Text;
    std::string_view text;      // Text: characters with no tags; Sprite: the sprite's name
    TextSize size;
    bool hasColor = false;      // false: the label's colour
    bool tint = false;          // Sprite: multiply by the current colour
    Color color;
};

// Splits source into spans of one style. With richText off the whole text
// is one span. Spans point into source; out is cleared first and, once it
// has grown, parsing allocates nothing.
void ParseRichText(std::string_view source, bool richText, std::vector<TextSpan>* out);

} // namespace kvx
