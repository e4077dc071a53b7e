// Rich-text markup: how tags split a text into styled spans.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/text/rich_text.h"

namespace kvx {
namespace {

// One span written compactly: kind, text, resolved size for a label of 100, colour or none.
struct Expect {
    // The test looks only for 's' here; a row with any other letter is checked as a text span.
    char kind;            // 't' text, 's' sprite
    std::string text;
    // Compared after Resolve(100), so a row gives the final number whatever form the tag took:
    // <size=-25> is written 75, <size=50%> is 50 and <size=48> is 48.
    float size;           // for a label of size 100
    // Goes through ParseColor, so names and hex forms both work. With nullptr the test asserts
    // only that the span carries no colour of its own and leaves its colour value unchecked.
    const char* color;    // nullptr: the label's colour
    bool tint = false;
};

// Flattens the spans into one line for failure messages, so a wrong split can be read without a
// debugger. "42<size=-25>%</size>" gives "[42 @100][% @75]". Sizes are resolved against 100 and
// cut to whole numbers, so a fractional difference shows in the float comparison but not here.
std::string Describe(const std::vector<TextSpan>& spans) {
    std::string s;
    for (const TextSpan& sp : spans) {
        s += sp.kind == TextSpan::Kind::Sprite ? "[sprite " : "[";
        s += std::string(sp.text) + " @" + std::to_string(int(sp.size.Resolve(100)));
        if (sp.hasColor) s += " c(" + std::to_string(sp.color.r) + "," + std::to_string(sp.color.g) + "," +
                              std::to_string(sp.color.b) + "," + std::to_string(sp.color.a) + ")";
        s += "]";
    }
    return s;
}

struct MarkupCase {
    const char* name;
    std::string source;
    std::vector<Expect> spans;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MarkupCase. Without it a failing row would be printed as a dump of the struct's bytes.
void PrintTo(const MarkupCase& c, std::ostream* os) { *os << c.name; }

class MarkupTable : public ::testing::TestWithParam<MarkupCase> {};

TEST_P(MarkupTable, SplitsIntoTheExpectedSpans) {
    const MarkupCase& c = GetParam();
    std::vector<TextSpan> spans;
    ParseRichText(c.source, true, &spans);
    // Fatal on purpose: the loop below indexes the expected spans with the parsed count, so
    // unequal lengths would read past the end of the row.
    ASSERT_EQ(spans.size(), c.spans.size()) << Describe(spans);
    for (size_t i = 0; i < spans.size(); ++i) {
        const Expect& e = c.spans[i];
        SCOPED_TRACE("span " + std::to_string(i) + ": " + Describe(spans));
        EXPECT_EQ(spans[i].kind, e.kind == 's' ? TextSpan::Kind::Sprite : TextSpan::Kind::Text);
        EXPECT_EQ(std::string(spans[i].text), e.text);
        EXPECT_FLOAT_EQ(spans[i].size.Resolve(100), e.size);
        EXPECT_EQ(spans[i].hasColor, e.color != nullptr);
        if (e.color) {
            Color want;
            // Stops the row if its own colour text doesn't parse; otherwise the span would be
            // compared with a colour that was never filled in.
            ASSERT_TRUE(ParseColor(e.color, &want));
            EXPECT_EQ(spans[i].color, want);
        }
        EXPECT_EQ(spans[i].tint, e.tint);
    }
}

// The lambda at the end turns each row's name into part of a test name, so names must be unique
// and use only letters, digits and underscores. Two rules are easy to miss in the rows. A relative
// size counts from the label, not from the enclosing tag: in nested_sizes_pop_in_order, -20 inside
// <size=80> gives 100 - 20 = 80, not 60. A closing tag with nothing open is dropped but still ends
// the span, so "a</size>b" makes two spans of equal style.
INSTANTIATE_TEST_SUITE_P(
    Tags, MarkupTable,
    ::testing::Values(
        MarkupCase{"plain", "Hello", {{'t', "Hello", 100, nullptr}}},
        MarkupCase{"relative_smaller_then_closed", "42<size=-25>%</size>",
                   {{'t', "42", 100, nullptr}, {'t', "%", 75, nullptr}}},
        MarkupCase{"relative_larger", "<size=+10>big", {{'t', "big", 110, nullptr}}},
        MarkupCase{"absolute", "a<size=48>b</size>c",
                   {{'t', "a", 100, nullptr}, {'t', "b", 48, nullptr}, {'t', "c", 100, nullptr}}},
        MarkupCase{"percent", "<size=50%>half", {{'t', "half", 50, nullptr}}},
        MarkupCase{"pixels_suffix", "<size=30px>x", {{'t', "x", 30, nullptr}}},
        MarkupCase{"named_colour", "<color=yellow>Time</color> 12",
                   {{'t', "Time", 100, "yellow"}, {'t', " 12", 100, nullptr}}},
        MarkupCase{"hex_colour", "<color=#FF8000>o", {{'t', "o", 100, "#ff8000"}}},
        MarkupCase{"hex_colour_with_alpha", "<color=#00ff0080>g", {{'t', "g", 100, "#00ff0080"}}},
        MarkupCase{"quoted_value_and_case", "<COLOR=\"Black\">k", {{'t', "k", 100, "black"}}},
        // Sizes and colours are separate stacks: the size closes, white stays.
        MarkupCase{"crossed_size_and_colour", "<color=black><size=-90>Lvl<color=white></size>\n50%",
                   {{'t', "Lvl", 10, "black"}, {'t', "\n50%", 100, "white"}}},
        MarkupCase{"nested_sizes_pop_in_order", "<size=80>a<size=-20>b</size>c</size>d",
                   {{'t', "a", 80, nullptr}, {'t', "b", 80, nullptr}, {'t', "c", 80, nullptr}, {'t', "d", 100, nullptr}}},
        MarkupCase{"nested_colours", "<color=red>r<color=blue>b</color>r</color>w",
                   {{'t', "r", 100, "red"}, {'t', "b", 100, "blue"}, {'t', "r", 100, "red"}, {'t', "w", 100, nullptr}}},
        MarkupCase{"unclosed_runs_to_the_end", "<size=-20>p", {{'t', "p", 80, nullptr}}},
        MarkupCase{"unknown_tag_is_text", "You got <AMOUNT> gems", {{'t', "You got <AMOUNT> gems", 100, nullptr}}},
        MarkupCase{"bad_values_are_text", "<size=big>a<color=nosuch>b<size=>c",
                   {{'t', "<size=big>a<color=nosuch>b<size=>c", 100, nullptr}}},
        MarkupCase{"lone_angle_brackets", "a < b > c <", {{'t', "a < b > c <", 100, nullptr}}},
        MarkupCase{"tag_after_a_lone_bracket", "1 < 2<size=50>x",
                   {{'t', "1 < 2", 100, nullptr}, {'t', "x", 50, nullptr}}},
        MarkupCase{"closing_with_nothing_open_is_dropped", "a</size>b</color>c",
                   {{'t', "a", 100, nullptr}, {'t', "b", 100, nullptr}, {'t', "c", 100, nullptr}}},
        MarkupCase{"sprite_inline", "<sprite name=diamond> 3",
                   {{'s', "diamond", 100, nullptr}, {'t', " 3", 100, nullptr}}},
        MarkupCase{"sprite_quoted_short_and_tinted", "<sprite=\"crown\"><color=red><sprite name=up tint=1>",
                   {{'s', "crown", 100, nullptr}, {'s', "up", 100, "red", true}}},
        MarkupCase{"sprite_takes_the_size_in_force", "<size=-20><sprite name=gpgs>",
                   {{'s', "gpgs", 80, nullptr}}},
        MarkupCase{"sprite_without_name_is_text", "<sprite>x<sprite size=3>",
                   {{'t', "<sprite>x<sprite size=3>", 100, nullptr}}},
        MarkupCase{"empty", "", {}}),
    [](const ::testing::TestParamInfo<MarkupCase>& info) { return std::string(info.param.name); });

TEST(Markup, WithRichTextOffTagsAreText) {
    std::vector<TextSpan> spans;
    ParseRichText("<size=-20>p</size>", false, &spans);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].text, "<size=-20>p</size>");
    // Checks the kind rather than a resolved number, so the result doesn't hang on a chosen label
    // size.
    EXPECT_EQ(spans[0].size.kind, TextSize::Kind::Base);
}

TEST(Markup, StatisticsLineWithItsPlaceholderReplacedByAClosingTag) {
    // "<color=yellow>" + "Retries: <AMOUNT>" with "<AMOUNT>" -> "</color>" + value + "\n"
    std::vector<TextSpan> spans;
    ParseRichText("<color=yellow>Retries: </color>12\n", true, &spans);
    // The split falls at </color>; the newline stays inside the second span and doesn't start a
    // third.
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].text, "Retries: ");
    EXPECT_TRUE(spans[0].hasColor);
    EXPECT_EQ(spans[1].text, "12\n");
    EXPECT_FALSE(spans[1].hasColor);
}

TEST(Markup, DeepNestingKeepsTheInnermostStyle) {
    std::string s;
    // Opens sizes 10 to 49 without closing them. No text stands between the tags, so they must
    // leave no empty spans behind, and the last one, 10 + 39 = 49, must win. A parser that ignored
    // tags beyond a depth of 16 would answer 25.
    for (int i = 0; i < 40; ++i) s += "<size=" + std::to_string(10 + i) + ">";
    s += "x";
    std::vector<TextSpan> spans;
    ParseRichText(s, true, &spans);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_FLOAT_EQ(spans[0].size.Resolve(100), 49.0f);
}

// The parser is given no label size, so the span has to carry the offset itself and apply it in
// Resolve. One parsed span therefore serves labels of different sizes: 60 - 20 = 40 and 30 - 20 =
// 10.
TEST(Markup, RelativeSizesFollowTheLabelSize) {
    std::vector<TextSpan> spans;
    ParseRichText("<size=-20>s", true, &spans);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_FLOAT_EQ(spans[0].size.Resolve(60), 40.0f);
    EXPECT_FLOAT_EQ(spans[0].size.Resolve(30), 10.0f);
}

} // namespace
} // namespace kvx
