// Every shipped text can be drawn: each character of each language's texts has
// a face in the chain a label uses by default (its font plus the fallbacks).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/localization.h"
#include "engine/core/resources.h"
#include "engine/ui/text/font_library.h"
#include "engine/ui/text/label.h"

namespace kvx::test {
namespace {

std::vector<char32_t> DecodeUtf8(const std::string& s) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
        char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k <= extra && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += 1 + extra;
    }
    return out;
}

TEST(ShippedLanguages, every_character_of_every_language_has_a_face_in_the_default_label_chain) {
    std::vector<std::string> saved = Resources::Roots();
    Resources::SetRoots({KVX_TEST_CONTENT_DIR});
    std::string csv;
    ASSERT_TRUE(Resources::LoadText(Localization::kTablePath, &csv, nullptr, {".csv"}));
    Resources::SetRoots(saved);
    std::unordered_map<std::string, Localization::Texts> table;
    std::vector<std::string> codes = Localization::ParseTable(csv, "Terms.csv", table);
    ASSERT_EQ(codes.size(), 7u);

    FontLibrary fonts;
    const FontChain& chain = fonts.Chain(Label().font);
    ASSERT_NE(chain.Primary(), nullptr) << "no font installed (scripts/setup.sh)";
    for (const std::string& code : codes) {
        ASSERT_FALSE(table[code].empty()) << code;
        for (const auto& [term, text] : table[code])
            for (char32_t cp : DecodeUtf8(text)) {
                if (cp == U' ' || cp == U'\n') continue;
                EXPECT_NE(chain.FaceFor(cp), nullptr)
                    << code << " " << term << ": U+" << std::hex << static_cast<uint32_t>(cp);
            }
    }
    // Japanese is not drawn by the Latin face: the fallback has to supply it.
    EXPECT_NE(chain.FaceFor(U'評'), chain.Primary());
}

} // namespace
} // namespace kvx::test
