// LevelDecore_Animated: a decoration that plays its animation when the runner
// passes its trigger (animator float "Type" = animationType, bool "Active"),
// with laser beams whose rays linger a moment after the animation switches
// them off. Laser: the marker a decoration's animation drives ("Laser.active").
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/type_registry.h"
#include "gameplay/level_object.h"

namespace kvx {

class Animator;
class Collider;
class Material;
class MeshRenderer;

// A laser beam marker; the decoration's animation switches `active`.
class Laser : public Component {
public:
    bool active = false;

    static void RegisterType(TypeBuilder<Laser>& t);
};

class LevelDecore_Animated : public LevelDecore {
public:
    enum class Type : int32_t { leftToRight = 0, rightToLeft = 1, middleOut = 2, endsIn = 3 };

    struct LaserRay {
        Ref<Laser> laser;
        Ref<Animator> laserAnimator;   // bool "Active": the ray is drawn
        float laserTimer = 0.0f;       // run time left before the ray goes off
        static void RegisterFields(FieldBuilder<LaserRay>& f);
    };
    // A deadly part drawn by several renderers.
    struct KillObjectOverride {
        std::vector<Ref<MeshRenderer>> meshRenderers;
        Ref<Collider> killCollider;
        std::string defaultMaterial, indicateMaterial;
        std::shared_ptr<Material> defaultMaterialAsset, indicateMaterialAsset;
        static void RegisterFields(FieldBuilder<KillObjectOverride>& f);
    };

    // How long a ray stays on after its Laser goes off, in seconds of run time.
    static constexpr float kLaserLinger = 0.2f;

    Type animationType = Type::leftToRight;
    std::vector<LaserRay> laserRays;
    std::vector<KillObjectOverride> animatedKillObjects;
    bool active = false;

    void Awake() override;
    void Update() override;
    void PlayerEntered(Collider* col) override;
    void ObjectKilledPlayer(Collider* col) override;
    void Restart() override;

    static void RegisterType(TypeBuilder<LevelDecore_Animated>& t);
};

} // namespace kvx
