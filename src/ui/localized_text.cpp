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
    if (GameManager* game = GameManager::Instance) languageHandle = game->ChangedLanguage.Add([this] { Refresh(); });
}

void LocalizedText::OnEnable() { Refresh(); }

void LocalizedText::OnDestroy() {
    if (languageHandle && GameManager::Instance) GameManager::Instance->ChangedLanguage.Remove(languageHandle);
    languageHandle = 0;
}

void LocalizedText::Refresh() {
    Label* label = GetComponent<Label>();
    if (!label || term.empty()) return;
    std::string text = Localization::Get().GetText(term);
    if (upperCase)
        for (char& c : text)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    label->SetText(prefix + text + suffix);
}

} // namespace kvx
