/*
 * Gathers the registration functions of the engine and game modules behind a single call. The
 * sequence carries the dependencies: a new module's call belongs after those whose types its
 * fields use and before those that use its own. The level file source stays last.
 */
#include "app/register_types.h"

#include "core/level_file.h"
#include "core/register_types.h"
#include "engine/animation/register_types.h"
#include "engine/audio/register_types.h"
#include "engine/physics/register_types.h"
#include "engine/render/register_types.h"
#include "engine/render/render_extra_types.h"
#include "engine/ui/register_types.h"
#include "gameplay/register_types.h"
#include "persistence/register_types.h"
#include "presentation/register_types.h"
#include "services/register_types.h"
#include "ui/register_types.h"

namespace kvx {

void RegisterAllGameTypes() {
    RegisterPhysicsTypes();
    RegisterAnimationTypes();
    RegisterRenderTypes();
    RegisterRenderExtraTypes();
    RegisterUiTypes();
    RegisterAudioTypes();
    RegisterPersistenceTypes();
    RegisterCoreTypes();
    RegisterGameplayTypes();
    RegisterPresentationTypes();
    RegisterScreenTypes();
    RegisterServicesTypes();
    RegisterLevelFiles();   // level scenes come from Levels/<name>.level
}

} // namespace kvx
