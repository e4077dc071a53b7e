/*
 * Splits a marked-up string into a flat list of styled spans. ParseRichText scans for pairs of '<'
 * and '>' and hands what lies between to ApplyTag, which tests it against the known tags. An
 * accepted tag makes SpanWriter emit the text before it, then opens or closes a size or colour, or
 * adds a sprite; a refused one stays in the pending text. Spans are views into the source, so the
 * source must outlive them.
 */
#include "engine/ui/text/rich_text.h"
#include "engine/core/strings.h"

#include <cctype>
#include <charconv>
#include <cstring>

namespace kvx {

namespace {

constexpr int kMaxDepth = 32;   // deeper nesting replaces the innermost entry

// A fixed array, so nesting allocates nothing. A push at full depth overwrites the top without
// counting it: after 33 opening tags, the 32nd closing tag already empties the stack.
template <typename T>
struct Stack {
    T items[kMaxDepth];
    int depth = 0;
    void Push(const T& v) {
        if (depth < kMaxDepth) items[depth++] = v;
        else items[kMaxDepth - 1] = v;
    }
    bool Pop() {
        if (depth == 0) return false;
        --depth;
        return true;
    }
    const T* Top() const { return depth ? &items[depth - 1] : nullptr; }
};

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Trims before stripping the quotes, so blanks inside them survive. A lone quote character is too
// short to be a pair and stays.
std::string_view Unquote(std::string_view s) {
    s = Trim(s);
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        s = s.substr(1, s.size() - 2);
    return s;
}

// "key=value" -> key, value; false without '='.
bool SplitKey(std::string_view s, std::string_view* key, std::string_view* value) {
    const size_t eq = s.find('=');
    if (eq == std::string_view::npos) return false;
    *key = Trim(s.substr(0, eq));
    *value = Unquote(s.substr(eq + 1));
    return true;
}

// Writes out only on success. "+10" gives Relative 10, "-20" Relative -20, "50%" Percent 50 and
// "48px" Absolute 48.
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
        // A sign already means relative to the label's size, so "+50%" is refused and its tag
        // shows as text.
        if (s.kind == TextSize::Kind::Relative) return false;
        s.kind = TextSize::Kind::Percent;
        v.remove_suffix(1);
    } else if (v.size() > 2 && EqualsNoCase(v.substr(v.size() - 2), "px")) {
        v.remove_suffix(2);
    }
    float value = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
    // The end test refuses leftovers such as "12abc". The negated comparison refuses a second
    // sign, as in "--5", and also NaN, which from_chars can parse.
    if (ec != std::errc() || end != v.data() + v.size() || !(value >= 0) || value > 10000.0f) return false;
    s.value = negative ? -value : value;
    *out = s;
    return true;
}

// The local copy gives ParseColor a lowercased, zero-terminated string without allocating. Values
// of 32 characters or more are refused.
bool ParseColorValue(std::string_view v, Color* out) {
    char buf[32];
    if (v.empty() || v.size() >= sizeof(buf)) return false;
    std::memcpy(buf, v.data(), v.size());
    buf[v.size()] = '\0';
    for (size_t i = 0; i < v.size(); ++i) buf[i] = char(std::tolower(static_cast<unsigned char>(buf[i])));
    return ParseColor(buf, out);
}

// A sprite tag: "sprite name=X", "sprite=X", optionally " tint=1"; quoted
// values may hold blanks. False for anything else, or a sprite without a name.
bool ParseSpriteTag(std::string_view tag, std::string_view* name, bool* tint) {
    // The character after "sprite" must be a blank or '=', so a longer word such as "sprites=x" is
    // not taken for this tag.
    if (tag.size() <= 6 || !EqualsNoCase(tag.substr(0, 6), "sprite") || (tag[6] != ' ' && tag[6] != '=')) return false;
    std::string_view rest = tag.substr(6);
    *name = {};
    *tint = false;
    if (!rest.empty() && rest.front() == '=') {
        rest.remove_prefix(1);
        const size_t sp = rest.find(' ');
        *name = Unquote(rest.substr(0, sp));
        rest = sp == std::string_view::npos ? std::string_view{} : rest.substr(sp);
    }
    while (!(rest = Trim(rest)).empty()) {
        size_t sp = rest.find(' ');
        const size_t eq = rest.find('=');
        // A quoted value ends at its closing quote, not at the first blank. In name="big gem"
        // tint=1 the blank after big would cut the name short, so sp moves to just past the second
        // quote. With no closing quote the attribute runs to the end of the tag.
        if (eq != std::string_view::npos && eq + 1 < rest.size() && (rest[eq + 1] == '"' || rest[eq + 1] == '\'')) {
            const size_t endQuote = rest.find(rest[eq + 1], eq + 2);
            sp = endQuote == std::string_view::npos ? std::string_view::npos : endQuote + 1;
        }
        std::string_view attr = rest.substr(0, sp), key, value;
        rest = sp == std::string_view::npos ? std::string_view{} : rest.substr(sp);
        // One word without '=' or one unknown key refuses the whole tag, which then shows as
        // written.
        if (!SplitKey(attr, &key, &value)) return false;
        if (EqualsNoCase(key, "name")) *name = value;
        else if (EqualsNoCase(key, "tint")) *tint = value == "1" || EqualsNoCase(value, "true");
        else return false;
    }
    return !name->empty();
}

} // namespace

namespace {

// The spans of a text as the parser finds them: the text since the last tag,
// in the size and colour open now, and the sprites.
class SpanWriter {
public:
    SpanWriter(std::string_view source, std::vector<TextSpan>* out) : source(source), out(*out) {}

    Stack<TextSize> sizes;
    Stack<Color> colors;
    size_t textStart = 0;   // the text since the last tag is source[textStart, end)

    // Emits the pending text up to end but leaves textStart alone; ParseRichText moves it past the
    // tag once ApplyTag has accepted it. Two tags in a row leave nothing pending and add no span.
    void Text(size_t end) {
        if (end <= textStart) return;
        TextSpan span;
        Style(span);
        span.text = source.substr(textStart, end - textStart);
        // Styles repeat across tags that change nothing ("</color>" with no colour open).
        if (!out.empty()) {
            TextSpan& last = out.back();
            if (last.kind == TextSpan::Kind::Text && last.size == span.size && last.hasColor == span.hasColor &&
                last.color == span.color && last.text.data() + last.text.size() == span.text.data()) {
                last.text = std::string_view(last.text.data(), last.text.size() + span.text.size());
                return;
            }
        }
        out.push_back(span);
    }

    // The name is a view into the source like any other span's text, which lets TextLayout::Decode
    // compute its source offset.
    void Sprite(std::string_view name, bool tint) {
        TextSpan span;
        Style(span);
        span.kind = TextSpan::Kind::Sprite;
        span.text = name;
        span.tint = tint;
        out.push_back(span);
    }

private:
    void Style(TextSpan& span) const {
        span.size = sizes.Top() ? *sizes.Top() : TextSize{};
        // hasColor carries the meaning here: the white below is a filler when no colour tag is
        // open.
        span.hasColor = colors.Top() != nullptr;
        span.color = span.hasColor ? *colors.Top() : Color::White();
    }

    std::string_view source;
    std::vector<TextSpan>& out;
};

// Applies one tag at position at (the text before it goes out first); false
// when it is no tag this parser knows, and then it stays text.
bool ApplyTag(std::string_view tag, size_t at, SpanWriter& w) {
    std::string_view key, value, name;
    bool tint = false;
    // Closing tags are accepted even when nothing is open: Pop then changes nothing and the tag
    // still vanishes from the text.
    if (EqualsNoCase(tag, "/size")) {
        w.Text(at);
        w.sizes.Pop();
        return true;
    }
    if (EqualsNoCase(tag, "/color")) {
        w.Text(at);
        w.colors.Pop();
        return true;
    }
    // Must come before SplitKey, which would also split "sprite name=X" at its '=' and find no key
    // it knows.
    if (ParseSpriteTag(tag, &name, &tint)) {
        w.Text(at);
        w.Sprite(name, tint);
        return true;
    }
    if (!SplitKey(tag, &key, &value)) return false;
    if (EqualsNoCase(key, "size")) {
        TextSize s;
        // The value is parsed before any text goes out. A refused tag leaves textStart where it
        // was, so text emitted too early would come out again at the next flush.
        if (!ParseSize(value, &s)) return false;
        w.Text(at);
        w.sizes.Push(s);
        return true;
    }
    if (EqualsNoCase(key, "color") || EqualsNoCase(key, "colour")) {
        Color c;
        if (!ParseColorValue(value, &c)) return false;
        w.Text(at);
        w.colors.Push(c);
        return true;
    }
    return false;
}

} // namespace

// "A<size=+10>B</size>C" gives A at the base size, B at Relative 10 and C at the base size, while
// textStart goes from 0 to 11 to 19.
void ParseRichText(std::string_view source, bool richText, std::vector<TextSpan>* out) {
    out->clear();
    SpanWriter w(source, out);
    if (!richText) {
        w.Text(source.size());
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
        if (nextOpen < close) {   // "a < b <size=2>": this '<' is text
            i = nextOpen;
            continue;
        }
        // Trimming lets "< size=5 >" count as a tag.
        if (ApplyTag(Trim(source.substr(i + 1, close - i - 1)), i, w)) {
            i = close + 1;
            w.textStart = i;
        } else {
            ++i;   // the '<' is text; a tag may still start inside
        }
    }
    w.Text(source.size());
}

} // namespace kvx
