#include "gameplay/register_types.h"

#include "core/game_types.h"
#include "engine/physics/register_types.h"
#include "gameplay/autoplay.h"
#include "gameplay/intro_events.h"
#include "gameplay/background.h"
#include "gameplay/beat_motion.h"
#include "gameplay/beat_manager.h"
#include "gameplay/gameplay_manager.h"
#include "gameplay/level_decore.h"
#include "gameplay/level_object.h"
#include "gameplay/level_objects.h"
#include "gameplay/player.h"
#include "gameplay/pool_manager.h"
#include "gameplay/pool_object.h"
#include "gameplay/reset_particle.h"
#include "gameplay/tutorial.h"

namespace kvx {

// Long on purpose: one line per type, in the order their fields need; a list
// reads best whole.
void RegisterGameplayTypes() {
    // The shake trigger holds a SphereCollider reference; registering twice is harmless.
    RegisterPhysicsTypes();
    // The modes, records and run states that fields and callbacks hold.
    RegisterSharedTypes();

    TypeRegistry& r = TypeRegistry::Get();
    r.Register<PoolObject>("PoolObject");
    r.Register<PoolObject_ShakeTrigger>("PoolObject_ShakeTrigger");
    r.Register<ResetParticle>("ResetParticle");
    r.Register<Player>("Player");
    r.Register<SwipeManager>("SwipeManager");
    r.Register<PlayerCollider>("PlayerCollider");
    r.Register<SpeedUpOnInput>("SpeedUpOnInput");
    r.Register<AimAtCamera>("AimAtCamera");
    r.Register<SetCurvedCamera>("SetCurvedCamera");

    // A field's codec is made when its owner registers: the enum first, then
    // the records from the inside out, then the manager that holds them.
    r.RegisterEnum<PoolManager::ItemType>("PoolManager.ItemType",
                                          {{"Effect", 0}, {"Coin", 1}, {"Powerups", 2}, {"Obstacle", 3}});
    r.RegisterRecord<PoolManager::pool::objects>("PoolManager.pool.objects");
    r.RegisterRecord<PoolManager::pool>("PoolManager.pool");
    r.Register<PoolManager>("PoolManager");

    // The background's records hold a beat type: the enum goes first.
    r.RegisterEnum<BeatManager::BeatType>("BeatManager.BeatType",
                                          {{"first", 2}, {"second", 4}, {"third", 8}, {"fourth", 16}});
    r.RegisterRecord<Background::BeatMaterial>("Background.BeatMaterial");
    r.RegisterRecord<Background::LodMaterial>("Background.LodMaterial");
    r.Register<Background>("Background");
    r.Register<BeatMotion>("BeatMotion");

    // The run: its state machine, the beat clock.
    r.Register<GameplayManager>("GameplayManager");
    r.Register<Checkpoint>("Checkpoint");
    r.Register<CheckCheckpointState>("CheckCheckpointState");
    r.Register<BeatManager>("BeatManager");
    r.Register<BeatDebugger>("BeatDebugger");

    // Level objects and decorations. The records and enums their fields hold
    // go first; the collect type is the run's own, registered above.
    r.RegisterEnum<LevelObject_Rotator::Direction>("LevelObject_Rotator.Direction", {{"left", 0}, {"right", 1}});
    r.RegisterEnum<LevelDecore_Animated::Type>("LevelDecore_Animated.Type",
                                               {{"leftToRight", 0}, {"rightToLeft", 1}, {"middleOut", 2}, {"endsIn", 3}});
    r.RegisterRecord<LevelObject::KillObject>("LevelObject.KillObject");
    r.RegisterRecord<LevelDecore::KillObject>("LevelDecore.KillObject");
    r.RegisterRecord<LevelDecore::FadeObject>("LevelDecore.FadeObject");
    r.RegisterRecord<LevelDecore_Animated::LaserRay>("LevelDecore_Animated.LaserRay");
    r.RegisterRecord<LevelDecore_Animated::KillObjectOverride>("LevelDecore_Animated.KillObjectOverride");
    r.Register<LevelObject>("LevelObject");
    r.Register<LevelObject_Hammer>("LevelObject_Hammer");
    r.Register<LevelObject_Animator>("LevelObject_Animator");
    r.Register<LevelObject_KillObject>("LevelObject_KillObject");
    r.Register<LevelObject_EndPortal>("LevelObject_EndPortal");
    r.Register<LevelObject_Breakable>("LevelObject_Breakable");
    r.Register<LevelObject_Collectable>("LevelObject_Collectable");
    r.Register<LevelObject_Cannon>("LevelObject_Cannon");
    r.Register<LevelObject_Pendulum>("LevelObject_Pendulum");
    r.Register<LevelObject_Disappearing>("LevelObject_Disappearing");
    r.Register<LevelObject_Rotator>("LevelObject_Rotator");
    r.Register<LevelObject_Rotator_Collider>("LevelObject_Rotator_Collider");
    r.Register<LevelObject_ColorSwitcher>("LevelObject_ColorSwitcher");
    r.Register<LevelObjectGizmo>("LevelObjectGizmo");
    r.Register<LevelEditHelper>("LevelEditHelper");
    r.Register<LevelDecore>("LevelDecore");
    r.Register<LevelDecore_Animated>("LevelDecore_Animated");
    r.Register<Laser>("Laser");
    r.Register<PoolObject_Laser>("PoolObject_Laser");

    // The tutorial.
    r.RegisterEnum<TutorialHandler::Direction>("TutorialHandler.Direction",
                                               {{"none", 0}, {"left", 1}, {"right", 2}, {"up", 3}, {"down", 4}});
    r.RegisterRecord<TutorialHandler::TutorialText>("TutorialHandler.TutorialText");
    r.Register<TutorialHandler>("TutorialHandler");
    r.RegisterRecord<TutorialBase::TutorialStep>("TutorialBase.TutorialStep");
    r.Register<TutorialBase>("TutorialBase");

    // The route a level file's expansion leaves on the level root, and the bot that follows it.
    r.RegisterEnum<LevelRoute::Kind>("LevelRoute.Kind", {{"kill", 0}, {"collect", 1}, {"gap", 2}});
    r.RegisterRecord<LevelRoute::Box>("LevelRoute.Box");
    r.Register<LevelRoute>("LevelRoute");
    r.Register<Autoplay>("Autoplay");
    r.Register<IntroEvents>("IntroEvents");
}

} // namespace kvx
