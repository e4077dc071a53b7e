/*
 * Runs the live world of scenes, objects and components, one frame per call to Step. A frame
 * advances the clocks, runs pending Starts, the fixed steps, the update, late and gui phases and
 * the routines, and ends with queued destroys, unloads and scene loads. Activation puts a
 * component into phase lists and deactivation blanks its entry, so callbacks may switch components
 * while a list is walked. Loaded scenes are built first, then added and woken by FinishLoad.
 * Callbacks can re-enter these methods, so flags are set before them and state is checked again
 * after.
 */
#include "engine/core/world.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/scene_file.h"
#include "engine/core/type_registry.h"

namespace kvx {

namespace {
World* gCurrent = nullptr;
constexpr const char* kDontDestroySceneName = "DontDestroyOnLoad";
}

// One queued asynchronous load. AdvanceLoads moves stage from 0 to 1 to 2, and the entry is erased
// after the activation in stage 2 or a failed build in stage 1.
struct World::PendingLoad {
    std::string name;
    LoadSceneMode mode;
    // Shared with the caller of LoadSceneAsync, so the result stays readable after this entry is
    // erased.
    std::shared_ptr<AsyncOperation> op;
    int stage = 0;
    std::string text;
    // Owned here while it is being built; ownership moves to the world's scene list just before
    // activation.
    std::unique_ptr<Scene> scene;
};

// Worlds nest: the newest becomes current and remembers the one before it. They must therefore be
// destroyed in reverse order of creation, or the restored pointer would name the wrong world.
World::World() {
    previous = gCurrent;
    gCurrent = this;
}

World::~World() {
    // Tear down scenes without lifecycle calls' side effects on a dead world:
    // deactivate and destroy everything while this world is still current.
    for (auto& s : scenes) {
        for (auto& r : s->roots) {
            // Deactivating first gives active components their OnDisable before DestroyTree calls
            // OnDestroy.
            if (r->activeInHierarchy) OnHierarchyDeactivated(r.get());
            DestroyTree(r.get());
        }
    }
    // Frames that are still suspended are destroyed before the scenes, so their locals go while
    // the components still exist.
    for (auto& r : routines)
        if (r.handle) r.handle.destroy();
    routines.clear();
    scenes.clear();
    while (!modules.empty()) modules.pop_back();
    // Restored last, so that code run by the teardown above still finds this world through Get and
    // TryGet.
    gCurrent = previous;
}

// Needs a living world, as the pointer is not checked; TryGet returns null when there is none.
World& World::Get() { return *gCurrent; }
World* World::TryGet() { return gCurrent; }

// Frame --------------------------------------------------------------------

void World::Step(float unscaledDelta, double realDelta) {
    ++time.frameCount;
    time.unscaledDeltaTime = unscaledDelta;
    time.unscaledTime += unscaledDelta;
    time.realtimeSinceStartup += realDelta;
    // The clamp comes before the scale. With a delta of 0.5, a maximum of 0.1 and a time scale of
    // 2, the scaled delta is 0.2. The unscaled clock above takes the full 0.5.
    float scaled = std::min(unscaledDelta, time.maximumDeltaTime) * time.timeScale;
    time.deltaTime = scaled;
    time.time += scaled;

    preUpdate.Raise();

    // Components enabled since the last frame get Start before their first FixedUpdate; RunPhase
    // skips those not yet started.
    RunStarts();
    fixedAccumulator += scaled;
    // A step of zero or less would never drain the accumulator, so fixed updates are then off.
    // With 0.05 accumulated and a step of 0.02, the loop runs twice and about 0.01 is carried into
    // the next frame.
    if (time.fixedDeltaTime > 0.0f) {
        while (fixedAccumulator >= time.fixedDeltaTime) {
            fixedAccumulator -= time.fixedDeltaTime;
            time.inFixedStep = true;
            time.fixedTime += time.fixedDeltaTime;
            float frameDelta = time.deltaTime;
            // Callbacks in a fixed step read the fixed length as deltaTime; the frame's own value
            // is put back after each step.
            time.deltaTime = time.fixedDeltaTime;
            RunPhase(fixedList, kCallFixedUpdate);
            fixedStep.Raise();
            time.deltaTime = frameDelta;
            time.inFixedStep = false;
        }
    }

    // Fixed steps may have enabled more components, which need their Start before the update phase
    // can call them.
    RunStarts();
    RunPhase(updateList, kCallUpdate);
    RunRoutines(false);
    RunPhase(lateList, kCallLateUpdate);
    render.Raise();
    RunPhase(guiList, kCallGui);
    RunRoutines(true);

    // Destruction waits until the phases and both routine passes are over, and precedes loads, so
    // a scene woken in this frame comes after the queued removals.
    ProcessDestroys();
    AdvanceLoads();
    endOfFrame.Raise();

    // Holes are closed here because no phase is walking a list any more; moving entries earlier
    // would shift the indices RunPhase is using.
    if (listsDirty) {
        Compact(fixedList, 0);
        Compact(updateList, 1);
        Compact(lateList, 2);
        Compact(guiList, 3);
        listsDirty = false;
    }
}

// Calls Start once per component over its lifetime: started stays set, so enabling the component
// again does not repeat it.
void World::RunStarts() {
    if (startList.empty()) return;
    // Starts may enable further components, which append to the list.
    for (size_t i = 0; i < startList.size(); ++i) {
        Component* c = startList[i];
        // A null entry was delisted after being queued. The started flag also covers a component
        // listed twice.
        if (!c || c->started || !c->onEnableCalled) continue;
        c->started = true;
        c->Start();
    }
    for (Component* c : startList)
        if (c) c->listSlot[4] = -1;
    // The list is emptied whole after the slots are reset, so it needs no compaction and does not
    // set listsDirty.
    startList.clear();
}

void World::RunPhase(std::vector<Component*>& list, uint32_t bit) {
    // The list is read by index because a callback may enlist components and make the vector
    // reallocate.
    const size_t n = list.size();   // components added during the phase wait for the next frame
    for (size_t i = 0; i < n; ++i) {
        Component* c = list[i];
        // Skips delisted holes, and components enabled after the last RunStarts, which begin in
        // the next frame.
        if (!c || !c->started) continue;
        switch (bit) {
            case kCallFixedUpdate: c->FixedUpdate(); break;
            case kCallUpdate: c->Update(); break;
            case kCallLateUpdate: c->LateUpdate(); break;
            case kCallGui: c->OnGui(); break;
            default: break;
        }
    }
}

// Closes the holes in place, keeping the order; the write position never passes the read position.
// From A, null, B it makes A, B and changes B's slot from 2 to 1.
void World::Compact(std::vector<Component*>& list, int slot) {
    size_t kept = 0;
    for (Component* c : list) {
        if (!c) continue;
        c->listSlot[slot] = static_cast<int32_t>(kept);
        list[kept++] = c;
    }
    list.resize(kept);
}

// The slot records the component's index in that list, so Delist can find it without a search.
void World::Enlist(std::vector<Component*>& list, int slot, Component* c) {
    c->listSlot[slot] = static_cast<int32_t>(list.size());
    list.push_back(c);
}

// Blanks the entry instead of erasing it, so other components' slots and any running loop stay
// valid. Returns true when a hole was left, which callers use to request compaction.
bool World::Delist(std::vector<Component*>& list, int slot, Component* c) {
    const int32_t at = c->listSlot[slot];
    c->listSlot[slot] = -1;
    // The stored index is trusted only if the entry there is still this component; otherwise
    // nothing is changed.
    if (at < 0 || static_cast<size_t>(at) >= list.size() || list[static_cast<size_t>(at)] != c) return false;
    list[static_cast<size_t>(at)] = nullptr;
    return true;
}

// Lifecycle ----------------------------------------------------------------

void World::AwakeAhead(SceneObject* root) {
    if (!root || root->destroyQueued) return;
    for (size_t i = 0; i < root->components.size(); ++i) {   // by index: an Awake may add components
        Component* c = root->components[i].get();
        if (c->awoken || c->destroyed) continue;
        c->awoken = true;
        c->Awake();
    }
    for (size_t i = 0; i < root->children.size(); ++i) AwakeAhead(root->children[i].get());
}

// Brings a component to the enabled state: Awake at most once, then enlisting and OnEnable if it
// is enabled. Does nothing while its object is inactive, and a repeated call has no effect.
void World::ActivateComponent(Component* c) {
    if (c->destroyed || !c->owner || !c->owner->activeInHierarchy) return;
    if (!c->awoken) {
        c->awoken = true;
        c->Awake();
        // Awake may have destroyed the component or deactivated its object, in which case it must
        // not be enlisted.
        if (c->destroyed || !c->owner->activeInHierarchy) return;
    }
    if (c->enabled && !c->onEnableCalled) {
        // This flag also means that the component is in the lists. It is set and the lists are
        // filled before OnEnable, so a component that disables itself there is delisted properly.
        c->onEnableCalled = true;
        if (c->callbacks & kCallFixedUpdate) Enlist(fixedList, 0, c);
        if (c->callbacks & kCallUpdate) Enlist(updateList, 1, c);
        if (c->callbacks & kCallLateUpdate) Enlist(lateList, 2, c);
        if (c->callbacks & kCallGui) Enlist(guiList, 3, c);
        if (!c->started) Enlist(startList, 4, c);
        c->OnEnable();
    }
}

void World::DeactivateComponent(Component* c) {
    if (!c->onEnableCalled) return;
    // Cleared before OnDisable, so a nested deactivation returns at once.
    c->onEnableCalled = false;
    if (c->callbacks & kCallFixedUpdate) listsDirty |= Delist(fixedList, 0, c);
    if (c->callbacks & kCallUpdate) listsDirty |= Delist(updateList, 1, c);
    if (c->callbacks & kCallLateUpdate) listsDirty |= Delist(lateList, 2, c);
    if (c->callbacks & kCallGui) listsDirty |= Delist(guiList, 3, c);
    Delist(startList, 4, c);
    c->OnDisable();
}

// Wakes an object's components, then its active children, depth first. The caller must make sure
// that the parent is active, since only the object's own flags are tested here.
void World::OnHierarchyActivated(SceneObject* o) {
    if (o->activeInHierarchy || !o->activeSelf) return;
    // Set before any callback, so a nested activation of the same object returns immediately.
    o->activeInHierarchy = true;
    for (size_t i = 0; i < o->components.size(); ++i) {
        ActivateComponent(o->components[i].get());
        if (!o->activeInHierarchy) return;   // a component deactivated its own object
    }
    size_t i = 0;
    while (i < o->children.size()) {
        SceneObject* child = o->children[i].get();
        if (child->activeSelf) OnHierarchyActivated(child);
        // A child's callback may have deactivated this object; the remaining children must then
        // stay asleep.
        if (!o->activeInHierarchy) return;
        // A child that moved itself away while waking shifted the rest down:
        // scan again; the children already active return at once.
        i = i < o->children.size() && o->children[i].get() == child ? i + 1 : 0;
    }
}

// Clears only activeInHierarchy. The activeSelf flags in the subtree are left alone, so a later
// activation brings back the same children.
void World::OnHierarchyDeactivated(SceneObject* o) {
    if (!o->activeInHierarchy) return;
    o->activeInHierarchy = false;
    for (size_t i = 0; i < o->components.size(); ++i) {
        Component* c = o->components[i].get();
        // Routines depend on the object being active, so they are stopped here and do not resume
        // when it is activated again.
        StopRoutines(c);
        DeactivateComponent(c);
    }
    for (size_t i = 0; i < o->children.size(); ++i) OnHierarchyDeactivated(o->children[i].get());
}

// Routines -----------------------------------------------------------------

void World::AddRoutine(Component* owner, Routine routine) {
    auto h = routine.Release();
    if (!h) return;
    if (!owner || !owner->owner || !owner->owner->activeInHierarchy) {
        Log::Warning(Str("a routine was started on '", owner ? owner->Name() : std::string("?"),
                         "', which is not active; it does not run"));
        h.destroy();
        return;
    }
    // Runs at once up to its first wait.
    if (!ResumeRoutine(h, owner->Id())) return;
    // Stamping the current frame keeps a next-frame wait from being met by a pass in this same
    // frame.
    h.promise().suspendFrame = time.frameCount;
    routines.push_back(RoutineEntry{Ref<Component>(owner), h});
}

// Resumes a coroutine and reports whether it is still alive; on false the handle has been
// destroyed and must not be used again.
bool World::ResumeRoutine(std::coroutine_handle<Routine::promise_type> h, ObjectId owner) {
    // Resumes can nest when a routine starts another, so the running ones form a chain of stack
    // records. StopRoutines walks it to find coroutines that cannot be destroyed yet.
    RunningRoutine self{owner, h, false, running};
    running = &self;
    h.resume();
    running = self.outer;
    if (h.done() || self.stopped) {
        h.destroy();
        return false;
    }
    return true;
}

void World::StopRoutines(Component* owner) {
    // The chain is marked first because a routine in its first run is not in the list yet.
    // Destroying a coroutine that is not suspended is undefined, so ResumeRoutine does it after
    // control returns.
    for (RunningRoutine* r = running; r; r = r->outer)
        if (r->owner == owner->Id()) r->stopped = true;
    for (RoutineEntry& r : routines) {
        if (!r.handle || r.owner.Id() != owner->Id()) continue;
        bool isRunning = false;
        for (RunningRoutine* run = running; run; run = run->outer) isRunning |= run->handle == r.handle;
        if (isRunning) continue;   // destroyed by its runner once it suspends
        r.handle.destroy();
        // The entry is emptied but kept, so the indices of a RunRoutines loop further up the stack
        // stay valid.
        r.handle = {};
    }
}

// Step calls this twice a frame: after Update for most waits, and after the gui phase for
// end-of-frame waits. Routines added during a pass lie beyond n and are not visited by it.
void World::RunRoutines(bool endOfFramePass) {
    const size_t n = routines.size();
    bool removed = false;
    for (size_t i = 0; i < n; ++i) {
        auto h = routines[i].handle;
        if (!h) {
            removed = true;
            continue;
        }
        Component* owner = routines[i].owner.Get();
        if (!owner || !owner->owner || !owner->owner->activeInHierarchy) {
            h.destroy();
            routines[i].handle = {};
            removed = true;
            continue;
        }
        Routine::promise_type& p = h.promise();
        bool ready = false;
        // A routine that suspended in frame 10 has this false throughout frame 10 and true from
        // frame 11.
        bool laterFrame = time.frameCount > p.suspendFrame;
        switch (p.wait) {
            case WaitKind::None:
            case WaitKind::NextFrame: ready = !endOfFramePass && laterFrame; break;
            case WaitKind::ScaledTime: ready = !endOfFramePass && laterFrame && time.time >= p.until; break;
            case WaitKind::RealTime: ready = !endOfFramePass && laterFrame && time.realtimeSinceStartup >= p.until; break;
            // No later frame is needed, so a routine that asks for this during Update resumes at
            // the end of the same frame. Asking again in that pass waits for the next one, as each
            // entry is visited once.
            case WaitKind::EndOfFrame: ready = endOfFramePass; break;
            // A missing operation counts as finished, so the routine cannot wait forever on
            // nothing.
            case WaitKind::Async: ready = !endOfFramePass && (!p.op || p.op->IsDone()); break;
        }
        if (!ready) continue;
        // The old wait is cleared before resuming, because the promise may be gone by the time the
        // call returns.
        p.wait = WaitKind::None;
        p.op.reset();
        // The vector may grow during resume; index again after it.
        if (!ResumeRoutine(h, routines[i].owner.Id())) {
            routines[i].handle = {};
            removed = true;
        } else {
            h.promise().suspendFrame = time.frameCount;
        }
    }
    if (removed) std::erase_if(routines, [](const RoutineEntry& r) { return !r.handle; });
}

// Scenes -------------------------------------------------------------------

void World::RegisterSceneBuilder(const std::string& name, SceneBuilder builder) {
    builders[name] = std::move(builder);
}

namespace {

// Held in a function-local static, so sources are shared by all worlds, outlive each of them and
// are constructed on first use.
std::vector<std::pair<std::string, World::SceneSource>>& SceneSources() {
    static std::vector<std::pair<std::string, World::SceneSource>> sources;
    return sources;
}

// The first source that claims the name wins. The pointer refers into the vector and is good only
// until sources are added or removed.
const World::SceneSource* FindSceneSource(const std::string& name) {
    for (const auto& [id, source] : SceneSources())
        if (source.has && source.has(name)) return &source;
    return nullptr;
}

} // namespace

void World::AddSceneSource(const std::string& id, SceneSource source) {
    for (auto& [existing, s] : SceneSources())
        if (existing == id) {
            // Replacing in place keeps the source's position, and with it its precedence.
            s = std::move(source);
            return;
        }
    SceneSources().emplace_back(id, std::move(source));
}

void World::RemoveSceneSource(const std::string& id) {
    std::erase_if(SceneSources(), [&id](const auto& entry) { return entry.first == id; });
}

// Checks the same three places as BuildScene, but a true result does not promise that the build
// succeeds.
bool World::SceneExists(const std::string& name) const {
    if (builders.count(name)) return true;
    if (Resources::Resolve("Scenes/" + name, {".json"})) return true;
    return FindSceneSource(name) != nullptr;
}

// Fills the scene from the first match in this order: a registered builder, a scene file, a scene
// source. A failure ends the search without trying the next kind. The error pointer must not be
// null.
bool World::BuildScene(const std::string& name, Scene& scene, std::string* error) {
    auto it = builders.find(name);
    if (it != builders.end()) {
        if (!it->second(scene)) {
            *error = "its builder failed";
            return false;
        }
        return true;
    }
    // A missing scene is the caller's one error line, not also the resource's.
    std::string text, path;
    if (!Resources::Resolve("Scenes/" + name, {".json"})) {
        if (const SceneSource* source = FindSceneSource(name)) {
            if (!source->build) {
                *error = "its scene source cannot build it";
                return false;
            }
            return source->build(name, scene, error);
        }
        *error = "no scene of that name";
        return false;
    }
    if (!Resources::LoadText("Scenes/" + name, &text, &path, {".json"})) {
        *error = "its file could not be read";
        return false;
    }
    return SceneFile::LoadInto(scene, text, path, error);
}

// The scene is built before it joins the world, so a failed load leaves the current scenes
// untouched, even in Single mode.
Scene* World::LoadScene(const std::string& name, LoadSceneMode mode) {
    auto scene = std::make_unique<Scene>(name);
    std::string error;
    if (!BuildScene(name, *scene, &error)) {
        Log::Error(Str("scene '", name, "' could not be loaded: ", error));
        return nullptr;
    }
    Scene* raw = scene.get();
    scenes.push_back(std::move(scene));
    FinishLoad(raw, mode);
    return raw;
}

// Only queues the load. A request made during Update of frame 10 is first advanced at the end of
// that frame, built in frame 11 and activated in frame 12.
std::shared_ptr<AsyncOperation> World::LoadSceneAsync(const std::string& name, LoadSceneMode mode) {
    auto op = std::make_shared<AsyncOperation>();
    auto load = std::make_unique<PendingLoad>();
    load->name = name;
    load->mode = mode;
    load->op = op;
    load->scene = std::make_unique<Scene>(name);
    loads.push_back(std::move(load));
    return op;
}

void World::AdvanceLoads() {
    // One stage per load per frame: read, parse and build, activate.
    for (size_t i = 0; i < loads.size();) {
        // The entry lives on the heap, so this reference survives growth of the vector when a
        // callback queues another load.
        PendingLoad& l = *loads[i];
        bool finished = false;
        if (l.stage == 0) {
            l.op->progress = 0.3f;
            l.stage = 1;
        } else if (l.stage == 1) {
            std::string error;
            if (!BuildScene(l.name, *l.scene, &error)) {
                Log::Error(Str("scene '", l.name, "' could not be loaded: ", error));
                l.op->progress = 1.0f;
                // Failure also marks the operation done, so waiting routines go on; its scene is
                // left unset in that case.
                l.op->done = true;
                finished = true;
            } else {
                l.op->progress = 0.9f;
                l.stage = 2;
            }
        } else {
            Scene* raw = l.scene.get();
            scenes.push_back(std::move(l.scene));
            // Set before activation, so callbacks run by FinishLoad can already reach the scene
            // through the operation.
            l.op->scene = Ref<Scene>(raw);
            FinishLoad(raw, l.mode);
            l.op->progress = 1.0f;
            l.op->done = true;
            finished = true;
        }
        if (finished)
            loads.erase(loads.begin() + static_cast<long>(i));
        else
            ++i;
    }
}

// Expects the scene to be in the scene list already. In Single mode the old scenes are torn down
// before the new objects wake.
void World::FinishLoad(Scene* scene, LoadSceneMode mode) {
    if (mode == LoadSceneMode::Single) {
        // Gathered into a separate list first, because UnloadNow erases from scenes and would
        // break the loop.
        std::vector<Scene*> old;
        for (auto& s : scenes)
            if (s.get() != scene && s.get() != dontDestroy.Get()) old.push_back(s.get());
        for (Scene* s : old) UnloadNow(s);
    }
    scene->loaded = true;
    // A root may leave while it wakes (DontDestroyOnLoad in Awake): then scan
    // again, as the roots after it moved down; active ones return at once.
    size_t i = 0;
    while (i < scene->roots.size()) {
        SceneObject* r = scene->roots[i].get();
        if (r->activeSelf) OnHierarchyActivated(r);
        i = i < scene->roots.size() && scene->roots[i].get() == r ? i + 1 : 0;
    }
    if (mode == LoadSceneMode::Single || !activeScene) activeScene = Ref<Scene>(scene);
    sceneLoaded.Raise(scene, mode);
}

// Makes an empty scene that counts as loaded at once; unlike FinishLoad, it raises no sceneLoaded
// event.
Scene* World::CreateScene(const std::string& name) {
    auto scene = std::make_unique<Scene>(name);
    Scene* raw = scene.get();
    raw->loaded = true;
    scenes.push_back(std::move(scene));
    if (!activeScene) activeScene = Ref<Scene>(raw);
    return raw;
}

Scene* World::GetSceneByName(std::string_view name) const {
    for (const auto& s : scenes)
        if (s->name == name && !s->unloading) return s.get();
    return nullptr;
}

bool World::SetActiveScene(Scene* scene) {
    if (!scene || !scene->loaded) return false;
    activeScene = Ref<Scene>(scene);
    return true;
}

// Created on first use. It does not go through CreateScene, which could make it the active scene.
Scene* World::DontDestroyScene() {
    if (!dontDestroy) {
        auto scene = std::make_unique<Scene>(kDontDestroySceneName);
        scene->loaded = true;
        dontDestroy = Ref<Scene>(scene.get());
        scenes.push_back(std::move(scene));
    }
    return dontDestroy.Get();
}

// Moves the entire tree that holds the object, since only roots can change scene. Calling it again
// for the same tree does nothing.
void World::DontDestroyOnLoad(SceneObject* object) {
    if (!object) return;
    SceneObject* root = object;
    while (root->parent) root = root->parent;
    Scene* from = root->scene;
    Scene* to = DontDestroyScene();
    if (from == to) return;
    std::unique_ptr<SceneObject> owned = from ? from->TakeRoot(root) : nullptr;
    if (!owned) return;
    owned->SetSceneRecursive(to);
    to->roots.push_back(std::move(owned));
    // A root moved before its old scene had woken it is no longer reached by that scene's scan, so
    // it is activated here.
    if (!root->activeInHierarchy && root->activeSelf) OnHierarchyActivated(root);
}

std::shared_ptr<AsyncOperation> World::UnloadSceneAsync(Scene* scene) {
    auto op = std::make_shared<AsyncOperation>();
    if (!scene || scene->unloading) {
        op->done = true;
        op->progress = 1.0f;
        return op;
    }
    // Marked at once, so GetSceneByName stops returning it although the unload waits for
    // ProcessDestroys. A second request gets an operation that is already done.
    scene->unloading = true;
    op->scene = Ref<Scene>(scene);
    unloads.emplace_back(Ref<Scene>(scene), op);
    return op;
}

void World::UnloadNow(Scene* scene) {
    for (size_t i = 0; i < scene->roots.size(); ++i) {
        SceneObject* r = scene->roots[i].get();
        if (r->activeInHierarchy) OnHierarchyDeactivated(r);
        DestroyTree(r);
    }
    scene->loaded = false;
    auto it = std::find_if(scenes.begin(), scenes.end(), [scene](const auto& p) { return p.get() == scene; });
    if (it == scenes.end()) return;
    // Keeps the scene alive after it leaves the list, so sceneUnloaded listeners receive a valid
    // pointer; it is freed on return.
    std::unique_ptr<Scene> owned = std::move(*it);
    scenes.erase(it);
    if (activeScene.Get() == scene) {
        // Falls back to the first loaded scene other than the persistent one, or to none. During a
        // Single load the new scene is not marked loaded yet, so FinishLoad makes it active
        // afterwards.
        activeScene.Reset();
        for (auto& s : scenes)
            if (s.get() != dontDestroy.Get() && s->loaded) {
                activeScene = Ref<Scene>(s.get());
                break;
            }
    }
    sceneUnloaded.Raise(scene);
}

// Destruction --------------------------------------------------------------

void World::Destroy(SceneObject* object) {
    if (!object || object->destroyQueued) return;
    object->destroyQueued = true;
    destroyObjects.push_back(Ref<SceneObject>(object));
}

void World::Destroy(Component* component) {
    if (!component || component->destroyed) return;
    if (dynamic_cast<Transform*>(component)) {
        Log::Warning("a transform cannot be destroyed on its own; destroy its object");
        return;
    }
    destroyComponents.push_back(Ref<Component>(component));
}

// Runs the final callbacks without freeing memory; the caller removes the component from its
// owner.
void World::DestroyComponentNow(Component* c) {
    if (c->destroyed) return;
    StopRoutines(c);
    DeactivateComponent(c);
    // Set after OnDisable but before OnDestroy, so that OnDestroy cannot activate the component
    // again.
    c->destroyed = true;
    // A component that never had Awake gets no OnDestroy either.
    if (c->awoken) c->OnDestroy();
}

void World::DestroyTree(SceneObject* o) {
    for (size_t i = 0; i < o->components.size(); ++i) DestroyComponentNow(o->components[i].get());
    for (size_t i = 0; i < o->children.size(); ++i) DestroyTree(o->children[i].get());
}

void World::DestroyImmediate(SceneObject* object) {
    if (!object) return;
    // The callbacks below can themselves destroy this object, so the reference is tested after
    // each step before the raw pointer is used.
    Ref<SceneObject> ref(object);
    if (object->activeInHierarchy) OnHierarchyDeactivated(object);
    if (!ref) return;
    DestroyTree(object);
    if (!ref) return;
    if (object->parent) {
        auto& v = object->parent->children;
        auto it = std::find_if(v.begin(), v.end(), [object](const auto& p) { return p.get() == object; });
        if (it != v.end()) {
            // Taken out of the vector before it is freed, so destructors run while the parent's
            // child list is consistent.
            std::unique_ptr<SceneObject> owned = std::move(*it);
            v.erase(it);
        }
    } else if (object->scene) {
        std::unique_ptr<SceneObject> owned = object->scene->DetachRoot(object);
    } else {
        Log::Warning(Str("'", object->name, "' has no owner and was not destroyed"));
    }
}

void World::DestroyImmediate(Component* component) {
    if (!component) return;
    if (dynamic_cast<Transform*>(component)) {
        Log::Warning("a transform cannot be destroyed on its own; destroy its object");
        return;
    }
    SceneObject* o = component->owner;
    DestroyComponentNow(component);
    auto& v = o->components;
    auto it = std::find_if(v.begin(), v.end(), [component](const auto& p) { return p.get() == component; });
    if (it != v.end()) {
        std::unique_ptr<Component> owned = std::move(*it);
        v.erase(it);
    }
}

// Handles components, then objects, then scene unloads. The lists are read by index since
// callbacks may append, and a reference whose target is already gone is skipped. A component
// queued by the object loop waits for the next Step.
void World::ProcessDestroys() {
    // Destroys queued by OnDestroy calls run in the same pass.
    for (size_t i = 0; i < destroyComponents.size(); ++i)
        if (Component* c = destroyComponents[i].Get()) DestroyImmediate(c);
    destroyComponents.clear();
    for (size_t i = 0; i < destroyObjects.size(); ++i)
        if (SceneObject* o = destroyObjects[i].Get()) DestroyImmediate(o);
    destroyObjects.clear();
    if (!unloads.empty()) {
        // Moved to a local first, so an unload requested by a callback here goes into the fresh
        // list and runs in the next Step.
        auto pending = std::move(unloads);
        unloads.clear();
        for (auto& [scene, op] : pending) {
            if (Scene* s = scene.Get()) UnloadNow(s);
            op->progress = 1.0f;
            op->done = true;
        }
    }
}

// Queries ------------------------------------------------------------------

SceneObject* World::Find(std::string_view path) const {
    size_t slash = path.find('/');
    std::string_view rootName = path.substr(0, slash);
    for (const auto& s : scenes) {
        if (!s->loaded) continue;
        for (const auto& r : s->roots) {
            if (r->name != rootName) continue;
            if (slash == std::string_view::npos) return r.get();
            // Several roots may share a name, so a miss under one continues with the next.
            if (SceneObject* found = r->FindChild(path.substr(slash + 1))) return found;
        }
    }
    return nullptr;
}

void World::CollectComponents(const SceneObject* o, const TypeInfo& type, std::vector<Component*>& out,
                              bool includeInactive) const {
    // An inactive object cuts off its whole subtree. Whether a component itself is enabled is not
    // considered.
    if (!includeInactive && !o->activeInHierarchy) return;
    for (const auto& c : o->components)
        if (type.IsInstance(c.get())) out.push_back(c.get());
    for (const auto& child : o->children) CollectComponents(child.get(), type, out, includeInactive);
}

// Appends to out without clearing it, so callers can gather several types into one vector.
void World::FindComponents(const TypeInfo& type, std::vector<Component*>& out, bool includeInactive) const {
    for (const auto& s : scenes) {
        if (!s->loaded) continue;
        for (const auto& r : s->roots) CollectComponents(r.get(), type, out, includeInactive);
    }
}

// App events ---------------------------------------------------------------

namespace {
// Gathers the targets before calling any, because a callback may load scenes or destroy objects
// while the containers would be being walked. Components that died meanwhile are skipped through
// their references; those merely disabled are still called.
template <typename Fn>
void ForEachLiveComponent(const std::vector<std::unique_ptr<Scene>>& scenes, Fn fn) {
    std::vector<Ref<Component>> live;
    std::vector<const SceneObject*> stack;
    for (const auto& s : scenes) {
        if (!s->IsLoaded()) continue;
        for (const auto& r : s->Roots()) stack.push_back(r.get());
    }
    while (!stack.empty()) {
        const SceneObject* o = stack.back();
        stack.pop_back();
        if (!o->ActiveInHierarchy()) continue;
        for (const auto& c : o->Components())
            if (c->IsActiveAndEnabled()) live.emplace_back(c.get());
        for (const auto& ch : o->Children()) stack.push_back(ch.get());
    }
    for (auto& r : live)
        if (Component* c = r.Get()) fn(c);
}
} // namespace

// Notifies only on a change. The new value is stored first, so a callback that sets the same value
// again does not recurse.
void World::SetFocus(bool value) {
    if (focused == value) return;
    focused = value;
    ForEachLiveComponent(scenes, [value](Component* c) { c->OnAppFocus(value); });
}

void World::SetPaused(bool value) {
    if (paused == value) return;
    paused = value;
    ForEachLiveComponent(scenes, [value](Component* c) { c->OnAppPause(value); });
}

// Acts on the first request only; components hear of it before the quit handler runs.
void World::RequestQuit() {
    if (quitRequested) return;
    quitRequested = true;
    ForEachLiveComponent(scenes, [](Component* c) { c->OnAppQuit(); });
    if (quitHandler) quitHandler();
}

} // namespace kvx
