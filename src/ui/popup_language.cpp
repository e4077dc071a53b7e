/*
 * Builds one button per language and keeps the choice, the labels and the flags in step.
 * Initialize fills languages and languageButtons side by side, and the shared index is what each
 * button passes to OnClickLanguage. Setup marks the current language and loads the flags at each
 * opening; OnDisable lets them go again. A click sets the language first, then rewrites the
 * labels, then tells GameManager, so the texts are fetched in the new language.
 */
#include "ui/popup_language.h"

#include <cctype>

#include "core/game_manager.h"
#include "engine/core/localization.h"
#include "engine/core/strings.h"
#include "engine/core/log.h"
#include "engine/core/scene_file.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/render/texture.h"

namespace kvx {

namespace {

// A picture from the content as a sprite of its own: not kept by the sprite
// atlas, so it goes (texture and all) when the last image lets go of it.
// Null when there is no such picture or nothing to draw with.
std::shared_ptr<const Sprite> LoadPicture(const std::string& path) {
    std::shared_ptr<Texture> texture = Texture::Load(path);
    if (!texture) return nullptr;
    return Sprite::FromTexture(std::move(texture), path);
}

// Takes null, so a button without a label or flag needs no check by the caller.
void SetAlpha(Graphic* g, float alpha) {
    if (g) g->color.a = alpha;
}

} // namespace

void Popup_Language::LanguageButton::RegisterFields(FieldBuilder<LanguageButton>& f) {
    f.Field("flag", &LanguageButton::flag);
    f.Field("button", &LanguageButton::button);
    f.Field("label", &LanguageButton::label);
}

void Popup_Language::RegisterType(TypeBuilder<Popup_Language>& t) {
    RegisterPopupFields(t);
    t.Field("buttonTemplate", &Popup_Language::buttonTemplate);
    t.Field("languageButtons", &Popup_Language::languageButtons);
    t.Field("languages", &Popup_Language::languages);
    t.Method("OnClickLanguage", &Popup_Language::OnClickLanguage);
    t.Method("ToggleButtons", &Popup_Language::ToggleButtons);
    t.Method("OnClickClose", &Popup_Language::OnClickClose);
}

std::string Popup_Language::NormaliseCode(const std::string& code) {
    std::string out = code;
    // std::toupper is undefined for negative values other than EOF, which a plain char can hold;
    // hence the cast to unsigned char.
    for (char& c : out) c = c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

void Popup_Language::Initialize() {
    Popup::Initialize();
    languageButtons.clear();
    languages.clear();
    Button* templateButton = buttonTemplate.Get();
    if (!templateButton || !templateButton->Owner()) {
        Log::Warning("Popup_Language: no buttonTemplate; the chooser shows no languages");
        return;
    }
    SceneObject* original = templateButton->Owner();
    Transform* parent = original->Parent() ? original->Parent()->GetTransform() : nullptr;
    // Read from the template once and set on each copy after cloning, so all buttons share its
    // local scale.
    const glm::vec3 scale = original->GetTransform()->LocalScale();
    Localization& text = Localization::Get();
    for (const std::string& code : text.LanguageCodes()) {
        const std::string normalised = NormaliseCode(code);
        SceneObject* copy = SceneFile::Clone(original, parent);
        if (!copy) continue;
        copy->SetName("Language_" + normalised);
        copy->GetTransform()->SetLocalScale(scale);
        copy->SetActive(true);
        LanguageButton entry;
        entry.button = Ref<Button>(copy->GetComponent<Button>());
        entry.label = Ref<Label>(copy->GetComponentInChildren<Label>(true));
        if (SceneObject* flag = copy->FindChild("Flag")) entry.flag = Ref<Image>(flag->GetComponent<Image>());
        if (Label* l = entry.label.Get()) l->SetText(text.GetText("LANGUAGE_" + normalised));
        // Taken before the entry is added, so it equals the place the entry is about to get. A
        // failed clone adds to neither list: if the second of three codes fails, the third gets
        // index 1, not 2.
        const int index = static_cast<int>(languages.size());
        if (Button* b = entry.button.Get()) {
            // Bound by name like every button of the screens, so data and the harness see it.
            b->onClickCalls = {PersistentCall::WithInt(Owner(), "Popup_Language", "OnClickLanguage", index)};
        }
        languages.push_back(normalised);
        languageButtons.push_back(entry);
    }
    // Cleared before the template is destroyed, and only after the last clone has been made from
    // it.
    buttonTemplate.Reset();
    World::Get().Destroy(original);
}

int Popup_Language::IndexOfCurrentLanguage() const {
    const std::string current = NormaliseCode(Localization::Get().CurrentLanguage());
    for (size_t i = 0; i < languages.size(); ++i)
        if (languages[i] == current) return static_cast<int>(i);
    // No button has index -1, so ToggleButtons then leaves all of them pressable and opaque.
    return -1;
}

void Popup_Language::Setup() {
    Popup::Setup();
    ToggleButtons(IndexOfCurrentLanguage());
    for (size_t i = 0; i < languageButtons.size() && i < languages.size(); ++i) {
        Image* flag = languageButtons[i].flag.Get();
        if (!flag) continue;
        // The path uses the normalised code, so the picture for "pt-BR" is looked up as
        // "UI/Languages/PT_BR".
        std::shared_ptr<const Sprite> picture = LoadPicture(kFlagFolder + languages[i]);
        // The test has to come before the next line, which moves the picture away and leaves the
        // pointer null.
        flag->SetEnabled(picture != nullptr);   // no flag: no placeholder rectangle either
        flag->SetOverrideSprite(std::move(picture));
    }
}

// Goes over all buttons, not just the chosen one, so the language selected before becomes
// pressable and opaque again.
void Popup_Language::ToggleButtons(int selected) {
    Localization& text = Localization::Get();
    for (size_t i = 0; i < languageButtons.size(); ++i) {
        const LanguageButton& entry = languageButtons[i];
        const bool isSelected = static_cast<int>(i) == selected;
        const float alpha = isSelected ? kSelectedAlpha : 1.0f;
        if (Button* b = entry.button.Get()) b->SetInteractable(!isSelected);
        if (Label* l = entry.label.Get(); l && i < languages.size()) l->SetText(text.GetText("LANGUAGE_" + languages[i]));
        SetAlpha(entry.label.Get(), alpha);
        SetAlpha(entry.flag.Get(), alpha);
    }
}

void Popup_Language::OnClickLanguage(int index) {
    if (index < 0 || index >= static_cast<int>(languages.size())) return;
    // The table's own spelling of the code ("pt-BR"): codes are compared in
    // their normalised form, so a region part in any case finds its column.
    Localization& text = Localization::Get();
    for (const std::string& code : text.LanguageCodes())
        if (NormaliseCode(code) == languages[index]) text.SetLanguage(code);
    // Has to follow SetLanguage, since the labels are looked up in whichever language is current.
    ToggleButtons(index);
    if (GameManager* game = GameManager::Instance) game->SwitchedLanguage();
}

void Popup_Language::OnDisable() { ReleaseFlags(); }

// Dropping the override gives up the image's hold on its picture. The buttons themselves stay, and
// Setup loads the flags anew at the next opening.
void Popup_Language::ReleaseFlags() {
    for (const LanguageButton& entry : languageButtons)
        if (Image* flag = entry.flag.Get()) flag->SetOverrideSprite(nullptr);
}

} // namespace kvx
