// PoolManager: ready-made instances of short-lived scene objects (hit
// effects, camera-shake triggers and the like), handed out and taken back
// during a run instead of being created and destroyed on demand.
//
// Each pool has a root object under the manager's object and a list of
// templates; every instance of a template stays in its template's inPool list
// for the life of the app. An instance is free exactly when its scene object
// is inactive; there is no separate free list. A pool that runs dry grows by
// one instance per request.
//
// Instances never wake up inside the pool: each template is cloned under an
// inactive holder object, deactivated there, and only then moved under its
// pool's root. The template's components therefore see their first Awake
// when the instance is first handed out, whether the template itself was
// placed active or inactive in the scene.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "core/manager.h"
#include "engine/core/object.h"
#include "engine/core/type_registry.h"

namespace kvx {

class PoolObject;
class SceneObject;
class Transform;

class PoolManager : public Manager {
public:
    enum class ItemType : int32_t { Effect = 0, Coin = 1, Powerups = 2, Obstacle = 3 };

    struct pool {
        struct objects {
            std::string name;                  // the key callers ask for, e.g. "Effect_Shake"
            Ref<SceneObject> templateObject;   // "template" in the scene; carries a PoolObject
            int preloadAmount = 0;             // instances made at start-up
            std::vector<Ref<PoolObject>> inPool;   // run time: every instance, active or not

            static void RegisterFields(FieldBuilder<objects>& f);
        };

        std::string poolName;                  // name of the pool's root object
        ItemType type = ItemType::Effect;
        std::vector<objects> templates;
        Ref<Transform> root;                   // run time: made in SetupPools

        static void RegisterFields(FieldBuilder<pool>& f);
    };

    static PoolManager* Instance;

    std::vector<pool> pools;

    void Initialize() override;   // Instance, then SetupPools
    void Startup() override;      // deactivates every instance
    void OnDestroy() override;

    void SetupPools();

    // A free instance of the template, placed at position (under parent when
    // one is given) and activated; the pool grows when none is free. Null,
    // with two error lines, when no pool of the type has such a template.
    PoolObject* ActivateFromPool(ItemType type, std::string_view templateName, Transform* parent, const glm::vec3& position);
    // One more inactive, set-up instance in the first pool of the type that has the template.
    PoolObject* ExtendPool(ItemType type, std::string_view templateName);

    void DeactivateFromPool(PoolObject* item);
    void DeactivateFromPool(SceneObject* item, ItemType itemType, bool resetParent);

    void ResetPool(ItemType type);
    void ResetPool(ItemType type, std::string_view templateName);
    void ResetAll();

    static void RegisterType(TypeBuilder<PoolManager>& t);

private:
    PoolObject* CreateInstance(pool& p, pool::objects& entry);
    static void Place(PoolObject* item, Transform* parent, const glm::vec3& position);
    static void RestartAll(pool::objects& entry);

    Ref<SceneObject> holder;   // inactive; new instances are built here before joining their pool
};

} // namespace kvx
