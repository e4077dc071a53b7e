// World: the running engine. It owns the loaded scenes, drives the component
// lifecycle, the clocks and timed routines, and raises the frame's hooks.
//
// One world is current at a time (World::Get()); tests make their own.
//
// A frame (Step):
//   1. clocks advance; preUpdate hooks (input, store polling)
//   2. pending Starts, then fixed steps: FixedUpdate, fixedStep hooks (physics)
//   3. pending Starts, Update, routines, LateUpdate
//   4. render hooks, GUI pass, end-of-frame routines
//   5. deferred destroys, scene unloads, async loads advance; endOfFrame hooks (storage commits)
#pragma once

#include <coroutine>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/random.h"
#include "engine/core/routine.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"

namespace kvx {

class TypeInfo;

// An engine module (physics, audio, input, ...) that keeps state per world.
// The world owns it and deletes it after the scenes, in reverse order of creation.
class WorldModule {
public:
    virtual ~WorldModule() = default;
};

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    static World& Get();                 // the current world; there must be one
    static World* TryGet();

    Time time;
    Random random;

    // Hooks other engine modules attach to. Raising them allocates nothing.
    Event<> preUpdate;        // before the frame's logic: input, store polling
    Event<> fixedStep;        // after each FixedUpdate pass: physics, trigger delivery
    Event<> render;           // after LateUpdate: cameras draw
    Event<> endOfFrame;       // last: storage commits

    // Advances one frame by unscaledDelta seconds (realDelta for the real-time clock).
    void Step(float unscaledDelta, double realDelta);

    // Scenes ---------------------------------------------------------------
    using SceneBuilder = std::function<bool(Scene&)>;   // false: the scene could not be built
    void RegisterSceneBuilder(const std::string& name, SceneBuilder builder);
    bool SceneExists(const std::string& name) const;   // a builder, a scene file or a scene source

    // A scene source makes scenes from files of another form (a game's own
    // formats). Sources are process-wide, added once at start-up like types,
    // and asked in the order they were added, after the world's builders and
    // "Scenes/<name>.json": a scene file of the same name always wins.
    struct SceneSource {
        std::function<bool(const std::string& name)> has;                                   // knows the name
        std::function<bool(const std::string& name, Scene& scene, std::string* error)> build;   // false: error says why
    };
    static void AddSceneSource(const std::string& id, SceneSource source);   // replaces a source with the same id
    static void RemoveSceneSource(const std::string& id);

    Scene* LoadScene(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);   // null on failure
    std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);
    std::shared_ptr<AsyncOperation> UnloadSceneAsync(Scene* scene);   // completes at the end of this frame
    Scene* CreateScene(const std::string& name);    // an empty loaded scene
    Scene* GetSceneByName(std::string_view name) const;
    Scene* ActiveScene() const { return activeScene.Get(); }
    bool SetActiveScene(Scene* scene);
    size_t SceneCount() const { return scenes.size(); }
    Scene* GetSceneAt(size_t index) const { return scenes[index].get(); }
    Scene* DontDestroyScene();
    void DontDestroyOnLoad(SceneObject* object);    // moves the object's root to the scene that survives loads

    Event<Scene*, LoadSceneMode> sceneLoaded;
    Event<Scene*> sceneUnloaded;

    // Objects --------------------------------------------------------------
    void Destroy(SceneObject* object);              // at the end of the frame
    void Destroy(Component* component);
    void DestroyImmediate(SceneObject* object);
    // Gives every component below root that has not woken yet its Awake now,
    // even on inactive objects: the work of waking (loading materials,
    // building animators) is then done ahead, and activating the object later
    // costs only its enable. For content that is prepared at load and shown
    // piece by piece, such as a level's flown-in objects.
    void AwakeAhead(SceneObject* root);
    void DestroyImmediate(Component* component);
    SceneObject* Find(std::string_view path) const; // "Root/Child" in any loaded scene, inactive ones too

    template <typename T> T* FindObjectOfType(bool includeInactive = false) const;
    template <typename T> void FindObjectsOfType(std::vector<T*>& out, bool includeInactive = false) const;
    void FindComponents(const TypeInfo& type, std::vector<Component*>& out, bool includeInactive) const;

    // App events -----------------------------------------------------------
    void SetFocus(bool focused);
    void SetPaused(bool paused);
    bool HasFocus() const { return focused; }
    bool IsPaused() const { return paused; }
    void RequestQuit();                              // calls OnAppQuit, then the loop ends
    bool QuitRequested() const { return quitRequested; }
    void SetQuitHandler(std::function<void()> handler) { quitHandler = std::move(handler); }

    // Lifecycle plumbing used by SceneObject and Component.
    void OnHierarchyActivated(SceneObject* object);
    void OnHierarchyDeactivated(SceneObject* object);
    void ActivateComponent(Component* c);
    void DeactivateComponent(Component* c);
    void AddRoutine(Component* owner, Routine routine);
    void StopRoutines(Component* owner);
    size_t RoutineCount() const { return routines.size(); }

    // The module of type T (derived from WorldModule, default-constructible),
    // created on first use. Modules attach to the hooks above in their constructor.
    template <typename T> T& Module();
    template <typename T> T* FindModule() const;

    // Per-phase lists, for benchmarks and stats.
    size_t UpdateListSize() const { return updateList.size(); }

private:
    struct RoutineEntry {
        Ref<Component> owner;
        std::coroutine_handle<Routine::promise_type> handle;
    };
    // A routine being resumed now. Its frame cannot be destroyed while it
    // runs, so stopping it only marks it; it ends at its next wait. The chain
    // holds the routines that started routines, innermost first.
    struct RunningRoutine {
        ObjectId owner;
        std::coroutine_handle<> handle;
        bool stopped = false;
        RunningRoutine* outer = nullptr;
    };
    struct PendingLoad;

    void RunStarts();
    void RunPhase(std::vector<Component*>& list, uint32_t bit);
    void RunRoutines(bool endOfFramePass);
    bool ResumeRoutine(std::coroutine_handle<Routine::promise_type> h, ObjectId owner);   // false: it has ended
    void Compact(std::vector<Component*>& list, int slot);   // drops left entries, renumbers the rest
    static void Enlist(std::vector<Component*>& list, int slot, Component* c);
    static bool Delist(std::vector<Component*>& list, int slot, Component* c);   // false: it was not there
    void ProcessDestroys();
    void AdvanceLoads();
    bool BuildScene(const std::string& name, Scene& scene, std::string* error);
    void FinishLoad(Scene* scene, LoadSceneMode mode);
    void UnloadNow(Scene* scene);
    void DestroyTree(SceneObject* object);
    void DestroyComponentNow(Component* c);
    void CollectComponents(const SceneObject* o, const TypeInfo& type, std::vector<Component*>& out, bool includeInactive) const;

    std::vector<std::pair<std::type_index, std::unique_ptr<WorldModule>>> modules;
    std::vector<std::unique_ptr<Scene>> scenes;
    Ref<Scene> activeScene;
    Ref<Scene> dontDestroy;
    std::unordered_map<std::string, SceneBuilder> builders;

    std::vector<Component*> fixedList, updateList, lateList, guiList, startList;
    bool listsDirty = false;
    std::vector<RoutineEntry> routines;
    RunningRoutine* running = nullptr;
    std::vector<Ref<SceneObject>> destroyObjects;
    std::vector<Ref<Component>> destroyComponents;
    std::vector<std::pair<Ref<Scene>, std::shared_ptr<AsyncOperation>>> unloads;
    std::vector<std::unique_ptr<PendingLoad>> loads;

    double fixedAccumulator = 0.0;
    bool focused = true;
    bool paused = false;
    bool quitRequested = false;
    std::function<void()> quitHandler;
    World* previous = nullptr;
};

template <typename T>
T* World::FindModule() const {
    for (const auto& [type, m] : modules)
        if (type == std::type_index(typeid(T))) return static_cast<T*>(m.get());
    return nullptr;
}

template <typename T>
T& World::Module() {
    static_assert(std::is_base_of_v<WorldModule, T>);
    if (T* m = FindModule<T>()) return *m;
    auto owned = std::make_unique<T>();
    T* raw = owned.get();
    modules.emplace_back(std::type_index(typeid(T)), std::move(owned));
    return *raw;
}

template <typename T>
T* World::FindObjectOfType(bool includeInactive) const {
    for (const auto& s : scenes) {
        if (!s->loaded) continue;
        for (const auto& r : s->roots)
            if (T* t = r->GetComponentInChildren<T>(includeInactive)) return t;
    }
    return nullptr;
}

template <typename T>
void World::FindObjectsOfType(std::vector<T*>& out, bool includeInactive) const {
    for (const auto& s : scenes) {
        if (!s->loaded) continue;
        for (const auto& r : s->roots) r->GetComponentsInChildren<T>(out, includeInactive);
    }
}

} // namespace kvx
