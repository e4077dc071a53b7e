// LocalizedText: fills the Label beside it with a term's text in the current
// language, between an optional prefix and suffix (rich text and inline
// sprites: "<sprite name=up> "), and again whenever the language changes.
// Screens use it for their fixed captions; texts built from run data are
// set by the screens themselves.
#pragma once

#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/type_registry.h"

namespace kvx {

class LocalizedText : public Component {
public:
    // Designer data.
    std::string term;      // "BUTTON_PLAY"
    std::string prefix;
    std::string suffix;
    bool upperCase = false;   // Latin, Greek and Cyrillic letters; other scripts stay as written

    void Awake() override;      // subscribes to GameManager.ChangedLanguage
    void OnEnable() override;   // writes the text
    void OnDestroy() override;
    void Refresh();

    // The text with its Latin (ASCII, Latin-1, Latin Extended-A), Greek and
    // Cyrillic small letters made capital; everything else as it is ("ß" too).
    static std::string ToUpper(std::string_view text);

    static void RegisterType(TypeBuilder<LocalizedText>& t);

private:
    EventHandle languageHandle = 0;
};

} // namespace kvx
