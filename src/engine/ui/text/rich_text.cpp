/*
 * Splits a label's marked-up string into runs of one style, scanning from left to right.
 * ParseRichText keeps the open sizes and colours on two fixed-size stacks; at each tag it accepts,
 * it first emits the text gathered so far under the old style, then changes a stack or adds a
 * sprite. The small value parsers return false for input they can't read, and the tag then stays
 * in the text. The spans are views into the source, so the source must outlive them.
 */
#include "engine/ui/text/rich_text.h"
#include "engine/core/strings.h"

#include <cctype>
#include <charconv>
#include <cstring>

namespace kvx {

namespace {

constexpr int kMaxDepth = 32;   // deeper nesting replaces the innermost entry

// Holds its entries in place, so opening a tag never touches the heap.
template <typename T>
struct Stack {
    T items[kMaxDepth];
    int depth = 0;
    void Push(const T& v) {
        // At the limit the 33rd value overwrites the 32nd and depth stays 32, so the next closing
        // tag drops it and uncovers the 31st.
        if (depth < kMaxDepth) items[depth++] = v;
        else items[kMaxDepth - 1] = v;
    }
    bool Pop() {
        if (depth == 0) return false;
        --depth;
        return true;
    }
    // Null when nothing is open; the caller then falls back to the label's own style.
    const T* Top() const { return depth ? &items[depth - 1] : nullptr; }
};

// The casts matter: isspace is undefined for negative values, which the bytes of non-ASCII text
// are where char is signed.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

std::string_view Unquote(std::string_view s) {
    s = Trim(s);
    // The length check keeps a lone quote from counting as both the opening and the closing one.
    // Blanks inside the quotes are kept.
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        s = s.substr(1, s.size() - 2);
    return s;
}

// "key=value" -> key, value; false without '='.
bool SplitKey(std::string_view s, std::string_view* key, std::string_view* value) {
    // Cuts at the first '=', so a value may itself contain one.
    const size_t eq = s.find('=');
    if (eq == std::string_view::npos) return false;
    *key = Trim(s.substr(0, eq));
    *value = Unquote(s.substr(eq + 1));
    return true;
}

// Accepts forms such as "48", "48px", "+10", "-20" and "50%"; out is written only on success.
bool ParseSize(std::string_view v, TextSize* out) {
    if (v.empty()) return false;
    TextSize s;
    s.kind = TextSize::Kind::Absolute;
    bool negative = false;
    if (v.front() == '+' || v.front() == '-') {
        s.kind = TextSize::Kind::Relative;
        negative = v.front() == '-';
        v.remove_prefix(1);
    }
    if (v.size() > 1 && v.back() == '%') {
        // A sign and a percentage don't combine: "+50%" fails and its tag shows as text.
        if (s.kind == TextSize::Kind::Relative) return false;
        s.kind = TextSize::Kind::Percent;
        v.remove_suffix(1);
    } else if (v.size() > 2 && EqualsNoCase(v.substr(v.size() - 2), "px")) {
        v.remove_suffix(2);
    }
    float value = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
    // The number must use up the whole value, so "12abc" fails, and so does the empty rest of a
    // lone "+". A second sign, as in "+-5", parses as negative and is refused here; writing the
    // test as !(value >= 0) refuses NaN too.
    if (ec != std::errc() || end != v.data() + v.size() || !(value >= 0) || value > 10000.0f) return false;
    s.value = negative ? -value : value;
    *out = s;
    return true;
}

// ParseColor is given a terminated string, which a view is not, so the value is copied into a
// local buffer and lowercased there. Values over 31 characters fail.
bool ParseColorValue(std::string_view v, Color* out) {
    char buf[32];
    if (v.empty() || v.size() >= sizeof(buf)) return false;
    std::memcpy(buf, v.data(), v.size());
    buf[v.size()] = '\0';
    for (size_t i = 0; i < v.size(); ++i) buf[i] = char(std::tolower(static_cast<unsigned char>(buf[i])));
    return ParseColor(buf, out);
}

} // namespace

void ParseRichText(std::string_view source, bool richText, std::vector<TextSpan>* out) {
    out->clear();
    Stack<TextSize> sizes;
    Stack<Color> colors;
    TextSpan current;

    // Reads the stack tops at the moment of the call, which is why a tag must flush before it
    // pushes or pops. In "a<size=48>b" the tag first emits "a" at the base size, and "b" then gets
    // 48.
    auto styleNow = [&](TextSpan& span) {
        span.size = sizes.Top() ? *sizes.Top() : TextSize{};
        span.hasColor = colors.Top() != nullptr;
        span.color = span.hasColor ? *colors.Top() : Color::White();
    };
    // Text since the last tag: source[textStart, end).
    size_t textStart = 0;
    auto flush = [&](size_t end) {
        if (end > textStart) {
            TextSpan span;
            styleNow(span);
            span.text = source.substr(textStart, end - textStart);
            // Styles repeat across tags that change nothing ("</color>" with no colour open).
            if (!out->empty()) {
                TextSpan& last = out->back();
                if (last.kind == TextSpan::Kind::Text && last.size == span.size && last.hasColor == span.hasColor &&
                    last.color == span.color && last.text.data() + last.text.size() == span.text.data()) {
                    last.text = std::string_view(last.text.data(), last.text.size() + span.text.size());
                    return;
                }
            }
            out->push_back(span);
        }
    };

    // Both stacks are empty here, so the text takes the label's style. An empty source gives no
    // span.
    if (!richText) {
        textStart = 0;
        flush(source.size());
        return;
    }

    size_t i = 0;
    while (i < source.size()) {
        if (source[i] != '<') {
            ++i;
            continue;
        }
        const size_t close = source.find('>', i + 1);
        if (close == std::string_view::npos) break;   // no tag can follow: the rest is text
        const size_t nextOpen = source.find('<', i + 1);
        // With no further '<', nextOpen is npos, the largest value, and this test is false.
        if (nextOpen < close) {   // "a < b <size=2>": this '<' is text
            i = nextOpen;
            continue;
        }
        const std::string_view tag = Trim(source.substr(i + 1, close - i - 1));
        std::string_view key, value;
        // Stays false unless the tag is fully understood; textStart then doesn't move, so the
        // tag's characters remain in the pending text.
        bool known = false;
        if (EqualsNoCase(tag, "/size")) {
            flush(i);
            sizes.Pop();
            known = true;
        } else if (EqualsNoCase(tag, "/color")) {
            flush(i);
            colors.Pop();
            known = true;
        } else if (tag.size() > 6 && EqualsNoCase(tag.substr(0, 6), "sprite") &&
                   (tag[6] == ' ' || tag[6] == '=')) {
            // "sprite name=X", "sprite=X", optionally " tint=1"
            std::string_view rest = tag.substr(6);
            std::string_view name;
            bool tint = false;
            if (!rest.empty() && rest.front() == '=') {
                rest.remove_prefix(1);
                const size_t sp = rest.find(' ');
                name = Unquote(rest.substr(0, sp));
                rest = sp == std::string_view::npos ? std::string_view{} : rest.substr(sp);
            }
            // One unknown key or one word without '=' is enough to turn the whole tag back into
            // text.
            bool ok = true;
            while (ok && !(rest = Trim(rest)).empty()) {
                size_t sp = rest.find(' ');
                // A quoted value may hold blanks.
                const size_t eq = rest.find('=');
                // Without this, name="big star" would be cut at its inner blank. An unclosed quote
                // takes the rest of the tag.
                if (eq != std::string_view::npos && eq + 1 < rest.size() && (rest[eq + 1] == '"' || rest[eq + 1] == '\'')) {
                    const size_t endQuote = rest.find(rest[eq + 1], eq + 2);
                    sp = endQuote == std::string_view::npos ? std::string_view::npos : endQuote + 1;
                }
                std::string_view attr = rest.substr(0, sp);
                rest = sp == std::string_view::npos ? std::string_view{} : rest.substr(sp);
                if (!SplitKey(attr, &key, &value)) ok = false;
                else if (EqualsNoCase(key, "name")) name = value;
                else if (EqualsNoCase(key, "tint")) tint = value == "1" || EqualsNoCase(value, "true");
                else ok = false;
            }
            // A name is required: "<sprite tint=1>" stays text.
            if (ok && !name.empty()) {
                flush(i);
                TextSpan span;
                styleNow(span);
                span.kind = TextSpan::Kind::Sprite;
                span.text = name;
                span.tint = tint;
                out->push_back(span);
                known = true;
            }
        } else if (SplitKey(tag, &key, &value)) {
            if (EqualsNoCase(key, "size")) {
                TextSize s;
                if (ParseSize(value, &s)) {
                    flush(i);
                    sizes.Push(s);
                    known = true;
                }
            } else if (EqualsNoCase(key, "color") || EqualsNoCase(key, "colour")) {
                Color c;
                if (ParseColorValue(value, &c)) {
                    flush(i);
                    colors.Push(c);
                    known = true;
                }
            }
        }
        if (known) {
            i = close + 1;
            // Text resumes after the '>', so an accepted tag's characters end up in no text span.
            textStart = i;
        } else {
            ++i;   // the '<' is text; a tag may still start inside
        }
    }
    // Emits what follows the last accepted tag, including an unfinished one such as "<size" that
    // ended the loop early.
    flush(source.size());
}

} // namespace kvx
