// A world with one loaded scene, a manager object and template objects for
// the pool tests to fill.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/animation/register_types.h"
#include "engine/core/scene_object.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "gameplay/pool_manager.h"
#include "gameplay/pool_object.h"
#include "gameplay/register_types.h"
#include "support/fresh_managers.h"

namespace kvx::test {

// Counts the Awake calls of every copy of the object it sits on.
class WakeProbe : public Component {
public:
    static int& Wakes() {
        static int wakes = 0;
        return wakes;
    }
    void Awake() override { ++Wakes(); }
    static void RegisterType(TypeBuilder<WakeProbe>&) {}
};

class PoolFixture : public ::testing::Test {
protected:
    using ItemType = PoolManager::ItemType;

    PoolFixture() {
        RegisterAnimationTypes();
        RegisterGameplayTypes();
        TypeRegistry::Get().Register<WakeProbe>("WakeProbe");
        WakeProbe::Wakes() = 0;
        scene = world.CreateScene("Main");
        templates = scene->CreateObject("Templates");
        SceneObject* managerObject = scene->CreateObject("Pools");
        manager = managerObject->AddComponent<PoolManager>();
    }

    // A template object under "Templates" with a PoolObject of type T.
    template <typename T = PoolObject>
    SceneObject* MakeTemplate(const std::string& name, bool active = true) {
        SceneObject* o = templates->CreateChild(name);
        o->AddComponent<T>();
        o->AddComponent<WakeProbe>();
        o->SetActive(active);
        return o;
    }

    PoolManager::pool& AddPool(const std::string& poolName, ItemType type) {
        PoolManager::pool p;
        p.poolName = poolName;
        p.type = type;
        manager->pools.push_back(std::move(p));
        return manager->pools.back();
    }

    static void AddTemplate(PoolManager::pool& p, const std::string& name, SceneObject* templateObject, int preload) {
        PoolManager::pool::objects entry;
        entry.name = name;
        entry.templateObject = templateObject;
        entry.preloadAmount = preload;
        p.templates.push_back(std::move(entry));
    }

    // Initialize and Startup, as the manager loop runs them.
    void Start() {
        manager->Initialize();
        manager->Startup();
    }

    std::vector<Ref<PoolObject>>& InPool(size_t poolIndex, size_t templateIndex) {
        return manager->pools[poolIndex].templates[templateIndex].inPool;
    }

    void Frame() { world.Step(1.0f / 60.0f, 1.0 / 60.0); }

    World world;

    FreshManagers managers;
    Scene* scene = nullptr;
    SceneObject* templates = nullptr;
    PoolManager* manager = nullptr;
};

} // namespace kvx::test
