// State builders and the state factory.
//
// A builder makes one template for a profile and sets its shader name,
// backlight mode and view grid. The factory picks the builder by state id:
// "basic", "hpo" and "tvo" (any case, once validated) from the square
// builder, "2d" from the two-dimensional one, and any id registered with
// RegisterVyraState from its own builder kind. The registry of custom builders
// and the set of available ids are process-wide and never shrink.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "multiview/vyra_profile.h"
#include "multiview/vyra_state_templates.h"

namespace kvx::vyra {

class AbstractVyraStateBuilder {
public:
    explicit AbstractVyraStateBuilder(const VyraProfile& profile) : _profile(profile) {}
    virtual ~AbstractVyraStateBuilder() = default;
    virtual std::unique_ptr<AbstractVyraStateTemplate> CreateVyraState() = 0;
    virtual std::unique_ptr<IVyraState> MakeBasic();   // numberOfViews.x x numberOfViews.y
    virtual std::unique_ptr<IVyraState> MakeHPO();     // numberOfViews.x x 1
    virtual std::unique_ptr<IVyraState> MakeTVO();     // 2 x 1

protected:
    std::unique_ptr<IVyraState> Make(int wide, int high);
    VyraProfile _profile;
};

class SquareVyraStateBuilder final : public AbstractVyraStateBuilder {
public:
    using AbstractVyraStateBuilder::AbstractVyraStateBuilder;
    std::unique_ptr<AbstractVyraStateTemplate> CreateVyraState() override;
};

class TwoDimVyraStateBuilder final : public AbstractVyraStateBuilder {
public:
    using AbstractVyraStateBuilder::AbstractVyraStateBuilder;
    std::unique_ptr<AbstractVyraStateTemplate> CreateVyraState() override;
    std::unique_ptr<IVyraState> MakeBasic() override;
};

class DisparityVyraStateBuilder final : public AbstractVyraStateBuilder {
public:
    using AbstractVyraStateBuilder::AbstractVyraStateBuilder;
    std::unique_ptr<AbstractVyraStateTemplate> CreateVyraState() override;
    std::unique_ptr<IVyraState> MakeBasic() override;
};

class AnaglyphVyraStateBuilder final : public AbstractVyraStateBuilder {
public:
    using AbstractVyraStateBuilder::AbstractVyraStateBuilder;
    std::unique_ptr<AbstractVyraStateTemplate> CreateVyraState() override;
    std::unique_ptr<IVyraState> MakeBasic() override;
};

// A builder kind: how to make one for a profile.
using VyraStateBuilderKind = std::function<std::unique_ptr<AbstractVyraStateBuilder>(const VyraProfile&)>;
template <typename Builder>
VyraStateBuilderKind BuilderKind() {
    return [](const VyraProfile& p) { return std::make_unique<Builder>(p); };
}

class VyraStateFactory {
public:
    // Stores the profile, offers its holo modes, and makes the builders; raises
    // NotSupportedError for a display type other than "square" (the previous
    // square builder stays). Nothing happens for the profile already set.
    void SetProfile(const VyraProfile& profile);
    // The id when it is available (exact case), else the profile's default, with two warnings.
    std::string ValidateState(const std::string& desiredVyraStateId);
    bool RegisterVyraState(const std::string& id, VyraStateBuilderKind builder);
    // The state of the (validated) id; NotSupportedError for one neither built in nor registered.
    std::unique_ptr<IVyraState> GetState(const std::string& id);
    // The one-view state of the current profile, whatever its holo modes (the display's fallback).
    std::unique_ptr<IVyraState> GetFlatState();

    static std::vector<std::string> AvailableStateIds();
    const VyraProfile& Profile() const { return _profile; }
    bool HasProfile() const { return profileSet; }

    // Forgets the process-wide registry and ids (tests start each case afresh).
    static void ResetProcessState();

private:
    VyraProfile _profile;
    bool profileSet = false;
    std::unique_ptr<AbstractVyraStateBuilder> _builder3D;
    std::unique_ptr<AbstractVyraStateBuilder> _builder2D;
};

} // namespace kvx::vyra
