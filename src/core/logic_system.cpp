#include "core/logic_system.h"

#include <malloc.h>

#include "engine/core/log.h"
#include "engine/core/scene_object.h"

namespace kvx {

void LogicSystem::RegisterType(TypeBuilder<LogicSystem>& t) { t.Field("managerOrder", &LogicSystem::managerOrder); }

void LogicSystem::Awake() {
    live.clear();
    for (size_t i = 0; i < managerOrder.size(); ++i) {
        if (Manager* m = managerOrder[i].Get())
            live.push_back(m);
        else
            Log::Error(Str("LogicSystem on '", Name(), "': managerOrder[", i, "] is empty; it is skipped"));
    }
    for (Manager* m : live) m->Initialize();
}

void LogicSystem::Start() {
    for (Manager* m : live) m->Startup();
    // Nothing is collected here; give the start-up scratch (parsed scene files,
    // loaded records) back to the system instead.
    malloc_trim(0);
}

void LogicSystem::FixedUpdate() {
    for (Manager* m : live) m->FixedTick();
}

void LogicSystem::Update() {
    for (Manager* m : live) m->Tick();
}

void LogicSystem::LateUpdate() {
    for (Manager* m : live) m->LateTick();
}

} // namespace kvx
