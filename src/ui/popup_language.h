// Popup_Language ("POPUP_LANGUAGE"): one button per language of the term
// table, each with its name (term "LANGUAGE_" + code) and its flag
// ("UI/Languages/" + code). Codes are normalised to upper case with "_" for
// "-" ("pt-BR" is listed, looked up and named as "PT_BR"). The current
// language's button is half-transparent and cannot be pressed; choosing
// another one switches the language (kept across starts by Localization) and
// has every screen rebuild its texts through GameManager.SwitchedLanguage.
//
// The buttons are made once, at Initialize, from buttonTemplate. Flags are
// loaded at every opening and released when the popup's object is
// deactivated, so a closed chooser holds no pictures.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/ui/image.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text/label.h"
#include "ui/popup.h"

namespace kvx {

class Popup_Language : public Popup {
public:
    static constexpr const char* kFlagFolder = "UI/Languages/";
    static constexpr float kSelectedAlpha = 0.5f;

    struct LanguageButton {
        Ref<Image> flag;
        Ref<Button> button;
        Ref<Label> label;

        static void RegisterFields(FieldBuilder<LanguageButton>& f);
    };

    // Designer data.
    Ref<Button> buttonTemplate;            // a button with a label and a child image "Flag"

    // Run-time state.
    std::vector<LanguageButton> languageButtons;
    std::vector<std::string> languages;    // normalised codes, one per button

    void Initialize() override;
    void Setup() override;
    void OnDisable() override;             // releases the flags

    // Marks `selected` as the current language: not interactable, half-transparent;
    // every label rewritten in the current language.
    void ToggleButtons(int selected);
    // The button's handler: the index of its language.
    void OnClickLanguage(int index);
    // Code form: "pt-BR" -> "PT_BR".
    static std::string NormaliseCode(const std::string& code);

    static void RegisterType(TypeBuilder<Popup_Language>& t);

private:
    void ReleaseFlags();
    int IndexOfCurrentLanguage() const;
};

} // namespace kvx
