/*
 * Writes a localized caption into the Label on the same object and holds the letter conversion for
 * capital captions. Refresh does the writing; it runs on enable and on each language change that
 * Awake subscribed to. ToUpper decodes UTF-8 one character at a time, maps it with UpperOf and
 * encodes it again with AppendUtf8.
 */
#include "ui/localized_text.h"

#include "core/game_manager.h"
#include "engine/core/localization.h"
#include "engine/ui/text/label.h"

namespace kvx {

void LocalizedText::RegisterType(TypeBuilder<LocalizedText>& t) {
    t.Field("term", &LocalizedText::term);
    t.Field("prefix", &LocalizedText::prefix);
    t.Field("suffix", &LocalizedText::suffix);
    t.Field("upperCase", &LocalizedText::upperCase);
    t.Method("Refresh", &LocalizedText::Refresh);
}

void LocalizedText::Awake() {
    // Without a GameManager at this moment there is no subscription, and the text is then renewed
    // on enable or by a direct Refresh.
    if (GameManager* game = GameManager::Instance) languageHandle = game->ChangedLanguage.Add([this] { Refresh(); });
}

void LocalizedText::OnEnable() { Refresh(); }

void LocalizedText::OnDestroy() {
    // The callback captures this, so it has to be removed before the component goes; handle 0
    // stands for no subscription.
    if (languageHandle && GameManager::Instance) GameManager::Instance->ChangedLanguage.Remove(languageHandle);
    languageHandle = 0;
}

void LocalizedText::Refresh() {
    Label* label = GetComponent<Label>();
    // An empty term leaves the label's present text alone.
    if (!label || term.empty()) return;
    const std::string text = Localization::Get().GetText(term);
    // Only the term's text is made capital, so tags in the prefix and suffix keep their case.
    label->SetText(prefix + (upperCase ? ToUpper(text) : text) + suffix);
}

namespace {

char32_t UpperOf(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - 0x20;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;                 // à .. þ
    // Capitals are even here and the small letter follows: 0x101 becomes 0x100.
    if (((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) && (c & 1)) return c - 1;   // ā, ę, ő, ...
    // In these ranges the capitals are odd instead: 0x142 becomes 0x141.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;  // ł, ń, ž, ...
    // The final sigma, 0x3C2, is left as it is.
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;              // α .. ω
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;                            // а .. я
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;                            // ѐ .. џ (ё)
    return c;
}

// Encodes in the shortest form. 0x118 takes two bytes: 0xC0 | 4 = 0xC4, then 0x80 | 0x18 = 0x98.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string LocalizedText::ToUpper(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the length; 0 marks a stray continuation byte or an
        // impossible lead byte.
        const size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > text.size()) {   // not UTF-8 here: copied as it is
            out += text[i++];
            continue;
        }
        // The mask strips the length bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
        char32_t c = n == 1 ? b : b & (0x7F >> n);
        bool valid = true;
        for (size_t k = 1; k < n; ++k) {
            const auto cont = static_cast<unsigned char>(text[i + k]);
            valid = valid && (cont >> 6) == 0x2;
            c = (c << 6) | (cont & 0x3F);
        }
        if (!valid) {
            // Just one byte is copied, so decoding picks up again at the very next byte and a good
            // character there is not lost.
            out += text[i++];
            continue;
        }
        AppendUtf8(out, UpperOf(c));
        i += n;
    }
    return out;
}

} // namespace kvx
