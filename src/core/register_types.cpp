#include "core/register_types.h"

#include "core/debug_manager.h"
#include "core/lifetime_utils.h"
#include "core/logic_system.h"

namespace kvx {

void RegisterCoreTypes() {
    TypeRegistry& r = TypeRegistry::Get();
    r.Register<Manager>("Manager");
    r.Register<LogicSystem>("LogicSystem");
    r.Register<DebugManager>("DebugManager");
    r.Register<DontDestroyOnLoad>("DontDestroyOnLoad");
    r.Register<DestroyIfPlaying>("DestroyIfPlaying");
}

} // namespace kvx
