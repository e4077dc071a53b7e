#include "ui/register_types.h"

#include "engine/core/type_registry.h"

namespace kvx {

void RegisterScreenTypes() {
    TypeRegistry& r = TypeRegistry::Get();
    (void)r;
}

} // namespace kvx
