/*
 * Keeps reusable scene objects in pools, grouped by item type and template name, so that gameplay
 * switches existing copies on and off. Initialize clones the preloaded copies, and later requests
 * take the first inactive copy or clone another when none is free. An item's own active flag is
 * the only record of whether it is in use. Pools therefore grow on demand and keep their items
 * until ResetAll drops references to destroyed ones.
 */
#include "gameplay/pool_manager.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/scene_file.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "gameplay/pool_object.h"

namespace kvx {

PoolManager* PoolManager::Instance = nullptr;

void PoolManager::pool::objects::RegisterFields(FieldBuilder<objects>& f) {
    f.Field("name", &objects::name);
    f.Field("template", &objects::templateObject);
    f.Field("preloadAmount", &objects::preloadAmount);
}

void PoolManager::pool::RegisterFields(FieldBuilder<pool>& f) {
    f.Field("poolName", &pool::poolName);
    f.Field("type", &pool::type);
    f.Field("templates", &pool::templates);
}

void PoolManager::RegisterType(TypeBuilder<PoolManager>& t) {
    t.Field("pools", &PoolManager::pools);
}

void PoolManager::Initialize() {
    Instance = this;
    SetupPools();
}

// Clears the active flags directly, without calling Restart on the items.
void PoolManager::Startup() {
    for (pool& p : pools)
        for (pool::objects& entry : p.templates)
            for (const Ref<PoolObject>& ref : entry.inPool)
                if (PoolObject* item = ref.Get()) item->Owner()->SetActive(false);
}

void PoolManager::OnDestroy() {
    // A newer manager may already have taken over Instance, so only the current one clears it.
    if (Instance == this) Instance = nullptr;
}

void PoolManager::SetupPools() {
    for (pool& p : pools) {
        SceneObject* rootObject = Owner()->CreateChild(p.poolName);
        p.root = rootObject->GetTransform();
        for (pool::objects& entry : p.templates) {
            // The clamp matters because a negative amount cast to size_t would become a huge
            // reservation. With -1, nothing extra is reserved and the loop below does not run.
            entry.inPool.reserve(entry.inPool.size() + static_cast<size_t>(std::max(entry.preloadAmount, 0)));
            for (int i = 0; i < entry.preloadAmount; ++i)
                if (!CreateInstance(p, entry)) break;   // a broken template would fail every time
        }
    }
}

// Returns an inactive item already listed in the entry, or null after a failure, in which case the
// entry is unchanged.
PoolObject* PoolManager::CreateInstance(pool& p, pool::objects& entry) {
    SceneObject* original = entry.templateObject.Get();
    Transform* root = p.root.Get();
    if (!original || !root) {
        Log::Error(Str("PoolManager: ERROR: template '", entry.name, "' of pool '", p.poolName, "' is missing"));
        return nullptr;
    }
    // Created on first use and shared by all pools. Being inactive, it keeps a fresh clone
    // inactive in the hierarchy even if its template is active.
    if (!holder) {
        SceneObject* h = Owner()->CreateChild("PoolHolder");
        h->SetActive(false);
        holder = h;
    }
    SceneObject* copy = SceneFile::Clone(original, holder->GetTransform());
    if (!copy) return nullptr;
    PoolObject* item = copy->GetComponent<PoolObject>();
    if (!item) {
        Log::Error(Str("PoolManager: ERROR: template '", entry.name, "' has no PoolObject"));
        World::Get().DestroyImmediate(copy);
        return nullptr;
    }
    // The copy's own flag must go off before it leaves the inactive holder, or an active
    // template's copy would come alive under the root.
    copy->SetActive(false);
    copy->GetTransform()->SetParent(root, false);   // the template's own pose, relative to the root
    item->Setup();
    entry.inPool.push_back(item);
    return item;
}

// Activation comes last, so the item wakes already parented and positioned. With a null parent it
// stays under whatever parent it has now.
void PoolManager::Place(PoolObject* item, Transform* parent, const glm::vec3& position) {
    Transform* t = item->GetTransform();
    if (parent) t->SetParent(parent);
    t->SetPosition(position);
    item->Owner()->SetActive(true);
}

PoolObject* PoolManager::ActivateFromPool(ItemType type, std::string_view templateName, Transform* parent,
                                          const glm::vec3& position) {
    for (pool& p : pools) {
        if (p.type != type) continue;
        for (pool::objects& entry : p.templates) {
            if (entry.name != templateName) continue;
            for (const Ref<PoolObject>& ref : entry.inPool) {
                PoolObject* item = ref.Get();
                // Tests the item's own flag, not the hierarchy: an item switched on beneath an
                // inactive parent still counts as taken.
                if (item && !item->Owner()->ActiveSelf()) {
                    Place(item, parent, position);
                    return item;
                }
            }
        }
    }
    // With two preloaded copies both active, a third request lands here and the entry grows to
    // three.
    PoolObject* item = ExtendPool(type, templateName);
    if (!item) {
        Log::Error(Str("ERROR: Extend Pool failed, wrong prefabName: ", templateName));
        return nullptr;
    }
    Place(item, parent, position);
    return item;
}

PoolObject* PoolManager::ExtendPool(ItemType type, std::string_view templateName) {
    for (pool& p : pools) {
        if (p.type != type) continue;
        for (pool::objects& entry : p.templates) {
            if (entry.name != templateName) continue;
            return CreateInstance(p, entry);
        }
    }
    Log::Error(Str("PoolManager: ERROR: Extend Pool failed, wrong prefabName or type?: ", templateName));
    return nullptr;
}

void PoolManager::DeactivateFromPool(PoolObject* item) {
    if (item) item->Restart();
}

void PoolManager::DeactivateFromPool(SceneObject* item, ItemType itemType, bool resetParent) {
    if (!item) return;
    // This path keeps the current parent and ignores itemType, so the object need not belong to a
    // pool.
    if (!resetParent) {
        item->SetActive(false);
        return;
    }
    // An object not found in the pools of this type is left as it is, still active if it was.
    for (pool& p : pools) {
        if (p.type != itemType) continue;
        for (pool::objects& entry : p.templates)
            for (const Ref<PoolObject>& ref : entry.inPool) {
                PoolObject* instance = ref.Get();
                if (instance && instance->Owner() == item) {
                    instance->Restart();
                    return;
                }
            }
    }
}

void PoolManager::RestartAll(pool::objects& entry) {
    for (const Ref<PoolObject>& ref : entry.inPool)
        if (PoolObject* item = ref.Get()) item->Restart();
}

// Stops after the first pool of the type, whereas activation searches every pool of that type.
void PoolManager::ResetPool(ItemType type) {
    for (pool& p : pools) {
        if (p.type != type) continue;
        for (pool::objects& entry : p.templates) RestartAll(entry);
        return;
    }
}

void PoolManager::ResetPool(ItemType type, std::string_view templateName) {
    for (pool& p : pools) {
        if (p.type != type) continue;
        for (pool::objects& entry : p.templates)
            if (entry.name == templateName) RestartAll(entry);
        return;
    }
}

void PoolManager::ResetAll() {
    for (pool& p : pools)
        for (pool::objects& entry : p.templates) {
            // References to destroyed items are removed here; the other loops merely skip them.
            std::erase_if(entry.inPool, [](const Ref<PoolObject>& ref) { return !ref; });
            RestartAll(entry);
        }
}

} // namespace kvx
