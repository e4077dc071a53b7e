/*
 * Publishes the display settings' fields by name, renders them as one line of text, and turns an
 * antialiasing label into its sample count.
 */
#include "multiview/vyra_settings.h"

#include "multiview/log_util.h"

namespace kvx::vyra {

void VyraSettings::RegisterType(TypeBuilder<VyraSettings>& t) {
    t.Field("_profileStubName", &VyraSettings::_profileStubName);
    t.Field("_decorators", &VyraSettings::_decorators);
    t.Field("_vyraStateId", &VyraSettings::_vyraStateId);
    t.Field("_antiAliasing", &VyraSettings::_antiAliasing);
}

std::string VyraSettings::ToString() const {
    return LogUtil::Format("[VyraSettings: AntiAliasing={0}, ProfileStubName={1}, VyraStateId={2}, Decorators={3}]",
                           {LogArg(_antiAliasing), _profileStubName, _vyraStateId, _decorators.ToString()});
}

std::optional<int> AntiAliasingHelper::GetValue(const std::string& name) {
    // The two lists are matched by position, so they must keep the same length and order: "4
    // samples" sits at index 2, where Values() holds 4.
    const std::vector<std::string> names = NamedValues();
    const std::vector<int> values = Values();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return values[i];
    return std::nullopt;
}

} // namespace kvx::vyra
