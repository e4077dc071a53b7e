#include "core/register_types.h"

#include "core/debug_manager.h"
#include "core/game_manager.h"
#include "core/level_file.h"
#include "core/level_launcher.h"
#include "core/level_manager.h"
#include "core/lifetime_utils.h"
#include "core/logic_system.h"
#include "engine/animation/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/core/layers.h"
#include "engine/physics/collider.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "gameplay/background.h"
#include "gameplay/gameplay_manager.h"
#include "gameplay/level_object.h"
#include "gameplay/player.h"
#include "presentation/glare.h"

namespace kvx {

void RegisterGameLayers() {
    // The track is what the runner stands on; level objects and decorations
    // are what the death display looks through; the runner has its own layer,
    // and the scenery behind the track another.
    Layers::SetName(8, "Track");
    Layers::SetName(9, "LevelObjects");
    Layers::SetName(10, "Decor");
    Layers::SetName(11, "Player");
    Layers::SetName(12, "Background");   // background scenes: drawn first by their own camera
}

void RegisterCoreTypes() {
    RegisterGameLayers();
    TypeRegistry& r = TypeRegistry::Get();
    r.Register<Manager>("Manager");
    r.Register<LogicSystem>("LogicSystem");
    r.Register<DebugManager>("DebugManager");
    r.Register<DontDestroyOnLoad>("DontDestroyOnLoad");
    r.Register<DestroyIfPlaying>("DestroyIfPlaying");

    // A field's codec is made when its owner registers: the shared enums and
    // records go before the components whose fields hold them.
    RegisterSharedTypes();
    r.Register<GameManager>("GameManager");
    r.Register<LevelLauncher>("LevelLauncher");

    // Level loading and run set-up.
    r.Register<Level>("Level");
    r.Register<LevelIntro>("LevelIntro");
    r.Register<LevelManager>("LevelManager");
    r.Register<Splash>("Splash");
}

} // namespace kvx
