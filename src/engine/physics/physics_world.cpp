#include "engine/physics/physics_world.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <btBulletCollisionCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"

namespace kvx {

// One registered collider on the Bullet side. Pooled by the world: a
// collider that is disabled and enabled again reuses a body.
struct PhysicsBody {
    Collider* collider = nullptr;
    SceneObject* owner = nullptr;
    btCollisionObject object;
    // The shape lives in place so that a changed dimension (the runner's
    // capsule shrinks every jump) rebuilds it without touching the heap.
    alignas(16) unsigned char shapeStorage[96];
    btConvexShape* shape = nullptr;
    ColliderPose pose;          // what the shape and the object's transform were built from
    int layer = 0;              // as the pair filter saw it
    bool trigger = false;

    uint64_t serial = 0;        // registration number: a re-enabled collider is a new partner
    size_t index = 0;           // in Impl::bodies and Impl::sync
    bool moved = false;         // changed since the last trigger pass
    bool inWorld = false;
};

// What a sync compares, packed densely apart from the bodies: a sync walks
// all of these, and the walk is bound by memory, not arithmetic. 176 bytes.
struct SyncState {
    Transform* transform = nullptr;
    const Collider* collider = nullptr;
    SceneObject* owner = nullptr;
    PhysicsBody* body = nullptr;
    glm::mat4 matrix{0.0f};     // local-to-world the body was built from
    glm::vec3 center{0.0f};
    ColliderParams params;
    int layer = 0;
    bool trigger = false;
};

namespace {

static_assert(sizeof(btBoxShape) <= sizeof(PhysicsBody::shapeStorage));
static_assert(sizeof(btSphereShape) <= sizeof(PhysicsBody::shapeStorage));
static_assert(sizeof(btCapsuleShape) <= sizeof(PhysicsBody::shapeStorage));
static_assert(sizeof(btCapsuleShapeX) == sizeof(btCapsuleShape) && sizeof(btCapsuleShapeZ) == sizeof(btCapsuleShape));

// Sizes below this are raised to it: Bullet's convex code divides by them.
constexpr float kMinDimension = 1e-4f;
// Box margin. GJK needs some to converge (with none, rays missed box faces);
// Bullet's default 4 cm rounds box edges by as much in sweeps and overlaps,
// 1 mm keeps them within a millimetre. The extents stay exact: the margin is
// taken inside the box.
constexpr float kBoxMargin = 0.001f;
// A ray is clipped where it leaves the world's bounds, plus this.
constexpr float kClipSlack = 0.01f;

btVector3 ToBt(const glm::vec3& v) { return btVector3(v.x, v.y, v.z); }
glm::vec3 ToGlm(const btVector3& v) { return glm::vec3(float(v.x()), float(v.y()), float(v.z())); }

glm::vec3 UnitOrZero(const glm::vec3& v) {
    float len = glm::length(v);
    return len > 1e-12f ? v / len : glm::vec3(0.0f);
}

btTransform ToBt(const ColliderPose& p) {
    const glm::mat3& r = p.basis;
    btMatrix3x3 basis(r[0][0], r[1][0], r[2][0],
                      r[0][1], r[1][1], r[2][1],
                      r[0][2], r[1][2], r[2][2]);
    return btTransform(basis, ToBt(p.origin));
}

bool SameDimensions(const ColliderPose& a, const ColliderPose& b) {
    return a.shape == b.shape && a.halfExtents == b.halfExtents && a.radius == b.radius &&
           a.halfSegment == b.halfSegment && a.axis == b.axis;
}

// Params() without the virtual call and the copy: a collider never changes
// its kind, so the cached kind says which fields to read.
bool SameParams(const Collider& c, const ColliderParams& p) {
    switch (p.shape) {
        case ColliderShape::Box:
            return std::memcmp(&static_cast<const BoxCollider&>(c).size, &p.size, sizeof p.size) == 0;
        case ColliderShape::Sphere:
            return static_cast<const SphereCollider&>(c).radius == p.radius;
        case ColliderShape::Capsule: {
            const auto& k = static_cast<const CapsuleCollider&>(c);
            return k.radius == p.radius && k.height == p.height && k.direction == p.direction;
        }
    }
    return false;
}

void DestroyShape(PhysicsBody& b) {
    if (b.shape) b.shape->~btConvexShape();
    b.shape = nullptr;
}

void BuildShape(PhysicsBody& b, const ColliderPose& p) {
    DestroyShape(b);
    void* mem = b.shapeStorage;
    switch (p.shape) {
        case ColliderShape::Box: {
            glm::vec3 h = glm::max(p.halfExtents, glm::vec3(kMinDimension));
            auto* box = new (mem) btBoxShape(ToBt(h));
            box->setMargin(std::min(kBoxMargin, 0.5f * std::min({h.x, h.y, h.z})));
            b.shape = box;
            break;
        }
        case ColliderShape::Sphere:
            b.shape = new (mem) btSphereShape(std::max(p.radius, kMinDimension));
            break;
        case ColliderShape::Capsule: {
            float r = std::max(p.radius, kMinDimension);
            float h = 2.0f * p.halfSegment;
            if (p.axis == 0)
                b.shape = new (mem) btCapsuleShapeX(r, h);
            else if (p.axis == 2)
                b.shape = new (mem) btCapsuleShapeZ(r, h);
            else
                b.shape = new (mem) btCapsuleShape(r, h);
            break;
        }
    }
    b.object.setCollisionShape(b.shape);
}

PhysicsBody* BodyOf(const btCollisionObject* o) { return static_cast<PhysicsBody*>(o->getUserPointer()); }
PhysicsBody* BodyOf(const btBroadphaseProxy* p) {
    return BodyOf(static_cast<const btCollisionObject*>(p->m_clientObject));
}

// Whether two convex shapes overlap (touching counts). GJK on the shapes'
// cores, then the margins: exact for spheres and capsules, boxes have their
// edges rounded by their margin (1 mm). Stack only, no allocation.
bool ConvexOverlap(const btConvexShape* a, const btTransform& ta, const btConvexShape* b, const btTransform& tb) {
    btGjkEpaSolver2::sResults r;
    btVector3 guess = tb.getOrigin() - ta.getOrigin();
    if (guess.length2() < 1e-12) guess = btVector3(1, 0, 0);
    if (btGjkEpaSolver2::Distance(a, ta, b, tb, guess, r)) return r.distance <= a->getMargin() + b->getMargin();
    if (r.status == btGjkEpaSolver2::sResults::Penetrating) return true;
    // GJK gave up (degenerate simplex): ask EPA, which also answers "inside".
    return btGjkEpaSolver2::Penetration(a, ta, b, tb, guess, r);
}

// Keeps the nearest `capacity` hits in buffer, nearest first. Equal
// distances keep the order they were found in.
void InsertHit(RaycastHit* buffer, int capacity, int& count, const RaycastHit& hit) {
    if (count == capacity && !(hit.distance < buffer[count - 1].distance)) return;
    int i = count < capacity ? count++ : capacity - 1;
    while (i > 0 && buffer[i - 1].distance > hit.distance) {
        buffer[i] = buffer[i - 1];
        --i;
    }
    buffer[i] = hit;
}

// Length of the part of the ray [0, maxDistance] that lies inside box; 0 when it misses.
float ClipToBox(const glm::vec3& o, const glm::vec3& d, float maxDistance, const glm::vec3& lo, const glm::vec3& hi) {
    float t0 = 0.0f, t1 = maxDistance;
    for (int i = 0; i < 3; ++i) {
        if (std::abs(d[i]) < 1e-12f) {
            if (o[i] < lo[i] || o[i] > hi[i]) return 0.0f;
            continue;
        }
        float inv = 1.0f / d[i];
        float a = (lo[i] - o[i]) * inv, b = (hi[i] - o[i]) * inv;
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1) return 0.0f;
    }
    return std::min(maxDistance, t1 + kClipSlack);
}

bool PassesFilter(const PhysicsBody& b, uint32_t layerMask, QueryTriggers triggers) {
    if (b.layer < 0 || b.layer >= Layers::kCount || !((layerMask >> b.layer) & 1u)) return false;
    return triggers == QueryTriggers::Collide || !b.trigger;
}

glm::vec3 WorldNormal(const btVector3& n, bool inWorldSpace, const btCollisionObject* o) {
    btVector3 w = inWorldSpace ? n : o->getWorldTransform().getBasis() * n;
    return UnitOrZero(ToGlm(w));
}

} // namespace

// Pairs ---------------------------------------------------------------------

namespace {

struct PairKey {
    uint64_t lo = 0, hi = 0;    // registration serials, lo < hi
    auto operator<=>(const PairKey&) const = default;
};

struct Overlap {
    PairKey key;
    PhysicsBody* a = nullptr;   // the body of key.lo; only valid in the pass that built it
    PhysicsBody* b = nullptr;
};

bool KeyLess(const Overlap& x, const Overlap& y) { return x.key < y.key; }

// Keeps a broadphase pair only where a trigger could fire: a trigger on one
// side, different objects, layers that interact. Asked once per new pair.
struct TriggerPairFilter : btOverlapFilterCallback {
    const uint32_t* matrix = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        const PhysicsBody* a = BodyOf(p0);
        const PhysicsBody* b = BodyOf(p1);
        if (!a || !b || a->owner == b->owner) return false;
        if (!a->trigger && !b->trigger) return false;
        if (a->layer < 0 || a->layer >= Layers::kCount || b->layer < 0 || b->layer >= Layers::kCount) return false;
        return (matrix[a->layer] >> b->layer) & 1u;
    }
};

} // namespace

struct PhysicsWorld::Impl {
    static btDefaultCollisionConstructionInfo ConstructionInfo() {
        // Bullet's dispatcher is never asked for contact manifolds here (the
        // trigger pass runs GJK itself), so its pools stay tiny.
        btDefaultCollisionConstructionInfo info;
        info.m_defaultMaxPersistentManifoldPoolSize = 16;
        info.m_defaultMaxCollisionAlgorithmPoolSize = 16;
        return info;
    }

    Impl() : config(ConstructionInfo()), dispatcher(&config), world(&dispatcher, &broadphase, &config) {
        std::fill(std::begin(matrix), std::end(matrix), 0xffffffffu);
        filter.matrix = matrix;
        world.getPairCache()->setOverlapFilterCallback(&filter);
        world.setForceUpdateAllAabbs(false);
    }

    ~Impl() {
        for (PhysicsBody* b : bodies) {
            if (b->inWorld) world.removeCollisionObject(&b->object);
            b->inWorld = false;
            DestroyShape(*b);
        }
        for (PhysicsBody* b : free) DestroyShape(*b);
    }

    void Insert(PhysicsBody& b) {
        world.addCollisionObject(&b.object, btBroadphaseProxy::AllFilter, btBroadphaseProxy::AllFilter);
        b.inWorld = true;
    }

    void Reinsert(PhysicsBody& b) {
        // Pairs were filtered by layer and trigger flag when they formed;
        // a new proxy forms them again under the present rules.
        if (b.inWorld) world.removeCollisionObject(&b.object);
        Insert(b);
    }

    void MarkMoved(PhysicsBody& b) {
        if (b.moved) return;
        b.moved = true;
        moved.push_back(&b);
    }

    // Brings one body up to date with its collider; cheap when nothing changed.
    void Sync(SyncState& e) {
        const glm::mat4& m = e.transform->LocalToWorld();
        const Collider& c = *e.collider;
        int layer = e.owner->Layer();
        bool trigger = c.isTrigger;
        bool filterChanged = layer != e.layer || trigger != e.trigger;
        // Bitwise: a -0 for a 0 costs a needless rebuild, a NaN never loops.
        bool shapeChanged = std::memcmp(&m, &e.matrix, sizeof m) != 0 ||
                            std::memcmp(&c.center, &e.center, sizeof e.center) != 0 || !SameParams(c, e.params);
        if (!filterChanged && !shapeChanged) return;
        ColliderParams params = c.Params();

        PhysicsBody& b = *e.body;
        e.layer = b.layer = layer;
        e.trigger = b.trigger = trigger;
        if (shapeChanged) {
            e.matrix = m;
            e.center = c.center;
            e.params = params;
            ColliderPose pose = ComputeColliderPose(m, c.center, params);
            bool rebuild = !b.shape || !SameDimensions(pose, b.pose);
            b.pose = pose;
            if (rebuild) BuildShape(b, pose);
            b.object.setWorldTransform(ToBt(pose));
            if (b.inWorld && !filterChanged) world.updateSingleAabb(&b.object);
        }
        if (filterChanged) Reinsert(b);
        MarkMoved(b);
    }

    void SyncAll() {
        const size_t n = sync.size();
        if (matrixDirty) {
            matrixDirty = false;
            for (size_t i = 0; i < n; ++i) {
                Sync(sync[i]);
                Reinsert(*sync[i].body);
                MarkMoved(*sync[i].body);
            }
            return;
        }
        for (size_t i = 0; i < n; ++i) {
            Sync(sync[i]);
        }
    }

    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btCollisionWorld world;
    TriggerPairFilter filter;
    uint32_t matrix[Layers::kCount];
    bool matrixDirty = false;

    std::vector<std::unique_ptr<PhysicsBody>> pool;   // every body ever made
    std::vector<PhysicsBody*> bodies;                 // registered
    std::vector<SyncState> sync;                      // parallel to bodies
    std::vector<PhysicsBody*> free;
    std::vector<PhysicsBody*> moved;                  // bodies with moved set
    uint64_t nextSerial = 1;

    std::vector<Overlap> previous, current;           // sorted by key
    std::vector<TriggerContact> enters;
};

namespace {

struct RayCollector : btCollisionWorld::RayResultCallback {
    RaycastHit* buffer;
    int capacity;
    int count = 0;
    uint32_t layerMask;
    QueryTriggers triggers;
    btVector3 from, to;
    float length;

    RayCollector(RaycastHit* b, int cap, uint32_t mask, QueryTriggers t, const btVector3& f, const btVector3& e, float len)
        : buffer(b), capacity(cap), layerMask(mask), triggers(t), from(f), to(e), length(len) {
        m_flags = btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;   // exact normals on round shapes
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const PhysicsBody* b = BodyOf(proxy);
        return b && PassesFilter(*b, layerMask, triggers);
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        RaycastHit hit;
        hit.collider = BodyOf(r.m_collisionObject)->collider;
        btVector3 p;
        p.setInterpolate3(from, to, r.m_hitFraction);
        hit.point = ToGlm(p);
        hit.distance = float(r.m_hitFraction) * length;
        hit.normal = WorldNormal(r.m_hitNormalLocal, normalInWorldSpace, r.m_collisionObject);
        InsertHit(buffer, capacity, count, hit);
        // Bullet only reports hits nearer than this; once full, the farthest kept bounds it.
        m_closestHitFraction = count == capacity ? btScalar(buffer[count - 1].distance / length) : btScalar(1);
        m_collisionObject = r.m_collisionObject;
        return m_closestHitFraction;
    }
};

struct SweepCollector : btCollisionWorld::ConvexResultCallback {
    RaycastHit* buffer;
    int capacity;
    mutable int count = 0;
    uint32_t layerMask;
    QueryTriggers triggers;
    const btConvexShape* cast;
    btTransform start;
    glm::vec3 origin, direction;
    float length;

    SweepCollector(RaycastHit* b, int cap, uint32_t mask, QueryTriggers t, const btConvexShape* s,
                   const btTransform& st, const glm::vec3& o, const glm::vec3& d, float len)
        : buffer(b), capacity(cap), layerMask(mask), triggers(t), cast(s), start(st), origin(o), direction(d),
          length(len) {}

    void Record(const RaycastHit& hit) const {
        InsertHit(buffer, capacity, count, hit);
        auto* self = const_cast<SweepCollector*>(this);
        self->m_closestHitFraction = count == capacity ? btScalar(buffer[count - 1].distance / length) : btScalar(1);
    }

    // Bullet's sweep cannot tell where a sweep that starts inside a shape
    // hits it, so those are settled here, before the sweep is tried.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const PhysicsBody* b = BodyOf(proxy);
        if (!b || !PassesFilter(*b, layerMask, triggers)) return false;
        // Most candidates lie along the sweep, not around its start: a box
        // test on the proxy's bounds spares them the GJK.
        const btVector3& lo = proxy->m_aabbMin;
        const btVector3& hi = proxy->m_aabbMax;
        btVector3 o = start.getOrigin();
        btVector3 nearest(btClamped(o.x(), lo.x(), hi.x()), btClamped(o.y(), lo.y(), hi.y()),
                          btClamped(o.z(), lo.z(), hi.z()));
        btScalar r = cast->getMargin();
        if ((nearest - o).length2() <= r * r && ConvexOverlap(cast, start, b->shape, b->object.getWorldTransform())) {
            RaycastHit hit;
            hit.collider = b->collider;
            hit.point = origin;
            hit.distance = 0.0f;
            hit.normal = -direction;
            Record(hit);
            return false;
        }
        return true;
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        RaycastHit hit;
        hit.collider = BodyOf(r.m_hitCollisionObject)->collider;
        hit.point = ToGlm(r.m_hitPointLocal);   // Bullet fills it in world space
        hit.distance = float(r.m_hitFraction) * length;
        hit.normal = WorldNormal(r.m_hitNormalLocal, normalInWorldSpace, r.m_hitCollisionObject);
        Record(hit);
        return m_closestHitFraction;
    }
};

} // namespace

// PhysicsWorld ----------------------------------------------------------------

namespace {

// Bullet's heap goes through btAlignedAlloc; counting it costs one relaxed
// increment per block and lets a benchmark see whether a pass allocates.
std::atomic<uint64_t> gBulletAllocations{0};
void* CountingAlloc(size_t size) {
    gBulletAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size);
}
void CountingFree(void* p) { std::free(p); }

// Installed before the first Bullet object exists, so every block it frees
// came from the same malloc.
bool InstallAllocationCounter() {
    static const bool installed = [] {
        btAlignedAllocSetCustom(CountingAlloc, CountingFree);
        return true;
    }();
    return installed;
}

} // namespace

uint64_t PhysicsWorld::BulletAllocations() { return gBulletAllocations.load(std::memory_order_relaxed); }

PhysicsWorld::PhysicsWorld() : impl((InstallAllocationCounter(), std::make_unique<Impl>())) {
    world = World::TryGet();
    if (world) stepHandle = world->fixedStep.Add([this] { FixedStep(); });
}

PhysicsWorld::~PhysicsWorld() {
    if (world) world->fixedStep.Remove(stepHandle);
    for (PhysicsBody* b : impl->bodies) {
        b->collider->physics = nullptr;
        b->collider->body = nullptr;
    }
}

void PhysicsWorld::SetLayerCollision(int a, int b, bool collide) {
    if (a < 0 || a >= Layers::kCount || b < 0 || b >= Layers::kCount) {
        Log::Warning(Str("SetLayerCollision: layer out of range (", a, ", ", b, ")"));
        return;
    }
    uint32_t* m = impl->matrix;
    bool before = (m[a] >> b) & 1u;
    if (before == collide) return;
    if (collide) {
        m[a] |= 1u << b;
        m[b] |= 1u << a;
    } else {
        m[a] &= ~(1u << b);
        m[b] &= ~(1u << a);
    }
    impl->matrixDirty = true;
}

bool PhysicsWorld::GetLayerCollision(int a, int b) const {
    if (a < 0 || a >= Layers::kCount || b < 0 || b >= Layers::kCount) return false;
    return (impl->matrix[a] >> b) & 1u;
}

void PhysicsWorld::SyncTransforms() { impl->SyncAll(); }

void PhysicsWorld::Add(Collider* c) {
    if (!c || c->body) return;
    Impl& s = *impl;
    PhysicsBody* b;
    if (!s.free.empty()) {
        b = s.free.back();
        s.free.pop_back();
    } else {
        s.pool.push_back(std::make_unique<PhysicsBody>());
        b = s.pool.back().get();
        b->object.setUserPointer(b);
    }
    b->collider = c;
    b->owner = c->Owner();
    b->serial = s.nextSerial++;
    b->index = s.bodies.size();
    b->moved = false;
    // Built from scratch: a pooled body's cache describes its last collider.
    SyncState e;
    e.transform = c->GetTransform();
    e.collider = c;
    e.owner = b->owner;
    e.body = b;
    e.matrix = e.transform->LocalToWorld();
    e.center = c->center;
    e.params = c->Params();
    e.layer = b->layer = b->owner->Layer();
    e.trigger = b->trigger = c->isTrigger;
    b->pose = ComputeColliderPose(e.matrix, e.center, e.params);
    BuildShape(*b, b->pose);
    b->object.setWorldTransform(ToBt(b->pose));
    s.Insert(*b);
    s.MarkMoved(*b);
    s.bodies.push_back(b);
    s.sync.push_back(e);
    c->physics = this;
    c->body = b;
}

void PhysicsWorld::Remove(Collider* c) {
    if (!c || !c->body || c->physics != this) return;
    Impl& s = *impl;
    PhysicsBody* b = c->body;
    if (b->inWorld) s.world.removeCollisionObject(&b->object);
    b->inWorld = false;
    DestroyShape(*b);
    PhysicsBody* last = s.bodies.back();
    s.bodies[b->index] = last;
    s.sync[b->index] = s.sync.back();
    last->index = b->index;
    s.bodies.pop_back();
    s.sync.pop_back();
    if (b->moved) std::erase(s.moved, b);
    b->moved = false;
    b->collider = nullptr;
    b->owner = nullptr;
    s.free.push_back(b);
    c->physics = nullptr;
    c->body = nullptr;
}

void PhysicsWorld::FixedStep() {
    Impl& s = *impl;
    s.SyncAll();
    s.broadphase.calculateOverlappingPairs(&s.dispatcher);

    // Current overlaps. A pair where neither side changed since the last
    // pass keeps its last answer, so a still scene runs no GJK at all.
    btBroadphasePairArray& pairs = s.world.getPairCache()->getOverlappingPairArray();
    s.current.clear();
    for (int i = 0; i < pairs.size(); ++i) {
        PhysicsBody* a = BodyOf(pairs[i].m_pProxy0);
        PhysicsBody* b = BodyOf(pairs[i].m_pProxy1);
        if (a->serial > b->serial) std::swap(a, b);
        Overlap o{PairKey{a->serial, b->serial}, a, b};
        bool overlapping;
        if (a->moved || b->moved)
            overlapping = ConvexOverlap(a->shape, a->object.getWorldTransform(), b->shape, b->object.getWorldTransform());
        else
            overlapping = std::binary_search(s.previous.begin(), s.previous.end(), o, KeyLess);
        if (overlapping) s.current.push_back(o);
    }
    std::sort(s.current.begin(), s.current.end(), KeyLess);

    // New overlaps are enters; the ones that dropped out of the list are the
    // exits, which need no more than that.
    s.enters.clear();
    auto p = s.previous.begin();
    for (const Overlap& o : s.current) {
        while (p != s.previous.end() && p->key < o.key) ++p;
        if (p != s.previous.end() && p->key == o.key) continue;
        s.enters.push_back(TriggerContact{Ref<Collider>(o.a->collider), Ref<Collider>(o.b->collider)});
    }
    std::swap(s.previous, s.current);
    for (PhysicsBody* b : s.moved) b->moved = false;
    s.moved.clear();

    // Delivery. Handlers may destroy, disable or move anything, add
    // colliders and run queries: only the enters array is walked, and every
    // step through it re-reads its weak references.
    auto notify = [](Collider* self, Collider* other) {
        Ref<Collider> selfRef(self), otherRef(other);
        SceneObject* o = self->Owner();
        for (size_t i = 0; i < o->Components().size(); ++i) {
            Component* c = o->Components()[i].get();
            if (c->IsActiveAndEnabled()) c->OnTriggerEnter(other);
            if (!selfRef || !otherRef) return false;
        }
        return true;
    };
    for (size_t i = 0; i < s.enters.size(); ++i) {
        Collider* a = s.enters[i].a.Get();
        Collider* b = s.enters[i].b.Get();
        if (!a || !b || !a->IsActiveAndEnabled() || !b->IsActiveAndEnabled()) continue;
        if (!notify(a, b)) continue;
        notify(b, a);
    }
}

std::span<const TriggerContact> PhysicsWorld::TriggerEnters() const { return impl->enters; }

size_t PhysicsWorld::ColliderCount() const { return impl->bodies.size(); }
size_t PhysicsWorld::OverlapCount() const { return impl->previous.size(); }

// Queries -------------------------------------------------------------------

bool PhysicsWorld::Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit* hit, float maxDistance,
                           uint32_t layerMask, QueryTriggers triggers) {
    RaycastHit nearest;
    if (RaycastAll(origin, direction, &nearest, 1, maxDistance, layerMask, triggers) == 0) return false;
    if (hit) *hit = nearest;
    return true;
}

int PhysicsWorld::RaycastAll(const glm::vec3& origin, const glm::vec3& direction, RaycastHit* buffer, int capacity,
                             float maxDistance, uint32_t layerMask, QueryTriggers triggers) {
    Impl& s = *impl;
    float len = glm::length(direction);
    if (!buffer || capacity <= 0 || !(len > 0.0f) || !(maxDistance > 0.0f) || s.bodies.empty()) return 0;
    if (autoSyncTransforms) s.SyncAll();
    glm::vec3 dir = direction / len;
    btVector3 lo, hi;
    s.broadphase.getBroadphaseAabb(lo, hi);
    float length = ClipToBox(origin, dir, maxDistance, ToGlm(lo), ToGlm(hi));
    if (!(length > 0.0f)) return 0;
    btVector3 from = ToBt(origin), to = ToBt(origin + dir * length);
    RayCollector cb(buffer, capacity, layerMask, triggers, from, to, length);
    s.world.rayTest(from, to, cb);
    return cb.count;
}

int PhysicsWorld::SphereCastNonAlloc(const glm::vec3& origin, float radius, const glm::vec3& direction,
                                     RaycastHit* buffer, int capacity, float maxDistance, uint32_t layerMask,
                                     QueryTriggers triggers) {
    Impl& s = *impl;
    float len = glm::length(direction);
    if (!buffer || capacity <= 0 || !(len > 0.0f) || !(maxDistance > 0.0f) || !(radius > 0.0f) || s.bodies.empty())
        return 0;
    if (autoSyncTransforms) s.SyncAll();
    glm::vec3 dir = direction / len;
    btVector3 lo, hi;
    s.broadphase.getBroadphaseAabb(lo, hi);
    glm::vec3 grow(radius);
    float length = ClipToBox(origin, dir, maxDistance, ToGlm(lo) - grow, ToGlm(hi) + grow);
    if (!(length > 0.0f)) return 0;
    btSphereShape sphere(radius);
    btTransform from(btQuaternion::getIdentity(), ToBt(origin));
    btTransform to(btQuaternion::getIdentity(), ToBt(origin + dir * length));
    SweepCollector cb(buffer, capacity, layerMask, triggers, &sphere, from, origin, dir, length);
    s.world.convexSweepTest(&sphere, from, to, cb);
    return cb.count;
}

PhysicsWorld& Physics::Get() { return World::Get().Module<PhysicsWorld>(); }

} // namespace kvx
