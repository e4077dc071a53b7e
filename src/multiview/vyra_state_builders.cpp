/*
 * Turns a state id and a panel profile into a view state. SetProfile must come first for the 3D
 * ids, because it makes the builders and adds the profile's modes to the shared id list. GetState
 * then checks the id against that list and picks a builder, which creates a template and sets its
 * view grid. The list and the custom builders belong to the process, so ids added through one
 * factory are seen by the others.
 */
#include "multiview/vyra_state_builders.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "multiview/log_util.h"

namespace kvx::vyra {

namespace {

// The process-wide registry: custom builders by id, and every available id in the order it came.
struct Registry {
    std::map<std::string, VyraStateBuilderKind> builders;
    std::vector<std::string> available;
    bool Has(const std::string& id) const { return std::find(available.begin(), available.end(), id) != available.end(); }
    void Add(const std::string& id) {
        if (!Has(id)) available.push_back(id);
    }
};
Registry& Process() {
    static Registry r;
    return r;
}

std::string Lower(std::string s) {
    // tolower is defined only for unsigned char values and EOF, so a negative char must be
    // converted first.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

std::unique_ptr<IVyraState> AbstractVyraStateBuilder::Make(int wide, int high) {
    std::unique_ptr<AbstractVyraStateTemplate> state = CreateVyraState();
    state->SetViewCount(wide, high);
    return state;
}

std::unique_ptr<IVyraState> AbstractVyraStateBuilder::MakeBasic() {
    return Make(int(_profile.numberOfViews.x), int(_profile.numberOfViews.y));
}
std::unique_ptr<IVyraState> AbstractVyraStateBuilder::MakeHPO() { return Make(int(_profile.numberOfViews.x), 1); }
std::unique_ptr<IVyraState> AbstractVyraStateBuilder::MakeTVO() { return Make(2, 1); }

std::unique_ptr<AbstractVyraStateTemplate> SquareVyraStateBuilder::CreateVyraState() {
    // No shader name is set, so the template chooses one from its view count when it makes its
    // material.
    auto s = std::make_unique<SquareVyraStateTemplate>(_profile);
    s->SetBacklightMode(BacklightModeConstants::_3D);
    return s;
}

std::unique_ptr<AbstractVyraStateTemplate> TwoDimVyraStateBuilder::CreateVyraState() {
    auto s = std::make_unique<TwoDimVyraStateTemplate>(_profile);
    s->SetShaderName("Vyrascope/TwoDimensional");
    s->SetBacklightMode(BacklightModeConstants::_2D);
    return s;
}
std::unique_ptr<IVyraState> TwoDimVyraStateBuilder::MakeBasic() { return Make(1, 1); }

std::unique_ptr<AbstractVyraStateTemplate> DisparityVyraStateBuilder::CreateVyraState() {
    auto s = std::make_unique<DisparityVyraStateTemplate>(_profile);
    s->SetShaderName("Vyrascope/DisparityShader");
    s->SetBacklightMode(BacklightModeConstants::_2D);
    return s;
}
std::unique_ptr<IVyraState> DisparityVyraStateBuilder::MakeBasic() { return Make(1, 1); }

std::unique_ptr<AbstractVyraStateTemplate> AnaglyphVyraStateBuilder::CreateVyraState() {
    auto s = std::make_unique<AnaglyphVyraStateTemplate>(_profile);
    s->SetBacklightMode(BacklightModeConstants::_2D);
    return s;
}
std::unique_ptr<IVyraState> AnaglyphVyraStateBuilder::MakeBasic() {
    // CreateVyraState leaves the shader name empty, so it must be set here; otherwise the square
    // template's choice by view count would apply. The grid is two views whatever the profile
    // says.
    std::unique_ptr<AbstractVyraStateTemplate> s = CreateVyraState();
    s->SetShaderName("Vyrascope/VyraAnaglyph");
    s->SetViewCount(2, 1);
    return s;
}

void VyraStateFactory::SetProfile(const VyraProfile& profile) {
    if (profileSet && profile == _profile) return;
    // Cleared until the end so that a throw below leaves HasProfile() false, and setting the same
    // profile again runs in full instead of returning early.
    profileSet = false;
    LogUtil::Debug(this, "SetProfile");
    _profile = profile;
    for (const std::string& id : profile.holoModes) Process().Add(id);
    // Made before the type check, so GetFlatState already serves the new profile when the check
    // throws.
    _builder2D = std::make_unique<TwoDimVyraStateBuilder>(profile);
    if (profile.displayType != DisplayTypeConstants::Square) {
        LogUtil::Fatal(this, "Display type not supported: {0}", profile.displayType);
        throw NotSupportedError(LogUtil::Format("[VyraStateFactory] Display type not supported: {0}", {profile.displayType}));
    }
    _builder3D = std::make_unique<SquareVyraStateBuilder>(profile);
    profileSet = true;
}

std::string VyraStateFactory::ValidateState(const std::string& id) {
    // The list holds modes from every profile set so far in the process, so an id passes here even
    // if the current profile does not offer it. The default returned below is not checked.
    if (Process().Has(id)) return id;
    LogUtil::Warning(this, "State Id not supported: {0}", id);
    LogUtil::Warning(this, "Using default: {0}", _profile.defaultHoloMode);
    return _profile.defaultHoloMode;
}

bool VyraStateFactory::RegisterVyraState(const std::string& id, VyraStateBuilderKind builder) {
    LogUtil::Info(this, "Registering: " + id);
    Registry& r = Process();
    // An id offered by a profile already set counts as taken, so a custom builder has to be
    // registered before SetProfile brings in that id.
    if (r.Has(id)) {
        LogUtil::Debug(this, "id already added: " + id);
        return false;
    }
    r.builders[id] = std::move(builder);
    r.Add(id);
    return true;
}

std::unique_ptr<IVyraState> VyraStateFactory::GetState(const std::string& id) {
    LogUtil::Debug(this, "GetState( {0})", id);
    const std::string valid = ValidateState(id);
    const std::string lower = Lower(valid);
    // Built-in names are tried first, in lower case, so a custom builder registered as "HPO" is
    // passed over once the 3D builder exists. Custom ids need their exact spelling.
    if (_builder3D && lower == "basic") return _builder3D->MakeBasic();
    if (_builder3D && lower == "hpo") return _builder3D->MakeHPO();
    if (_builder2D && lower == "2d") return _builder2D->MakeBasic();
    if (_builder3D && lower == "tvo") return _builder3D->MakeTVO();
    Registry& r = Process();
    if (auto it = r.builders.find(valid); it != r.builders.end()) return it->second(_profile)->MakeBasic();
    LogUtil::Fatal(this, "Unknown State Id: {0}", valid);
    throw NotSupportedError(LogUtil::Format("[VyraStateFactory] State Id not supported: {0}", {valid}));
}

std::unique_ptr<IVyraState> VyraStateFactory::GetFlatState() {
    if (!_builder2D) _builder2D = std::make_unique<TwoDimVyraStateBuilder>(_profile);
    return _builder2D->MakeBasic();
}

std::vector<std::string> VyraStateFactory::AvailableStateIds() { return Process().available; }

void VyraStateFactory::ResetProcessState() { Process() = Registry{}; }

} // namespace kvx::vyra
