/*
 * Keeps the pose of a scene object relative to its parent and derives world values on demand.
 * Setters write the local fields and mark the object and its descendants dirty; LocalToWorld
 * rebuilds a dirty matrix after bringing the parent up to date, and world position and scale are
 * read from that cached matrix. World rotation instead multiplies the local rotations up the
 * chain, so scale does not enter into it. The tree lives in the scene objects, whose children
 * vectors own them, so reparenting and reordering move ownership from one place to another.
 */
#include "engine/core/transform.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"

namespace kvx {

glm::quat Transform::EulerToQuat(const glm::vec3& d) {
    glm::vec3 r = glm::radians(d);
    glm::quat qx = glm::angleAxis(r.x, glm::vec3(1, 0, 0));
    glm::quat qy = glm::angleAxis(r.y, glm::vec3(0, 1, 0));
    glm::quat qz = glm::angleAxis(r.z, glm::vec3(0, 0, 1));
    return qy * qx * qz;   // Z first, then X, then Y
}

// Inverse of EulerToQuat, read off the rotation matrix. Angles come back in [0, 360), so a pitch
// set as -90 returns as 270.
glm::vec3 Transform::QuatToEuler(const glm::quat& qIn) {
    glm::quat q = glm::normalize(qIn);
    glm::mat3 m = glm::mat3_cast(q);
    // m = Ry * Rx * Rz; m[col][row]. Row 1 of column 2 is -sin(x).
    float sx = -m[2][1];
    // Rounding can push the sine slightly past 1, where asin would give NaN.
    sx = std::clamp(sx, -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    if (std::abs(sx) < 0.9999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Within about 0.8 degrees of straight up or down, yaw and roll turn about the same axis
        // and cannot be told apart. Roll is set to 0 and yaw takes the whole turn.
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0.0f;
    }
    glm::vec3 e = glm::degrees(glm::vec3(x, y, z));
    for (int i = 0; i < 3; ++i) {
        if (e[i] < 0.0f) e[i] += 360.0f;
        // Adding 360 to a tiny negative angle can round to exactly 360; this brings it back to 0.
        if (e[i] >= 360.0f) e[i] -= 360.0f;
    }
    return e;
}

void Transform::MarkDirty() {
    // A transform is only cleaned after its parent, so a dirty transform has
    // a dirty subtree and the walk can stop there.
    if (dirty) return;
    dirty = true;
    SceneObject* o = Owner();
    if (!o) return;
    for (auto& c : o->children) c->transform->MarkDirty();
}

const glm::mat4& Transform::LocalToWorld() const {
    if (dirty) {
        glm::mat4 local = glm::translate(glm::mat4(1.0f), localPosition) * glm::mat4_cast(localRotation) *
                          glm::scale(glm::mat4(1.0f), localScale);
        // The recursive call cleans the parent first, which is the rule MarkDirty's early stop
        // relies on. With the parent at (10,0,0) and scale 2, a local position of (1,0,0) ends up
        // at world (12,0,0).
        Transform* p = Parent();
        world = p ? p->LocalToWorld() * local : local;
        dirty = false;
    }
    return world;
}

glm::mat4 Transform::WorldToLocal() const { return glm::inverse(LocalToWorld()); }

glm::vec3 Transform::LocalEulerAngles() const { return QuatToEuler(localRotation); }

void Transform::SetLocalPosition(const glm::vec3& p) {
    localPosition = p;
    MarkDirty();
}
void Transform::SetLocalRotation(const glm::quat& r) {
    // Kept at unit length, because the matrix and the world rotation are built from it without
    // normalizing again.
    localRotation = glm::normalize(r);
    MarkDirty();
}
void Transform::SetLocalScale(const glm::vec3& s) {
    localScale = s;
    MarkDirty();
}
void Transform::SetLocalEulerAngles(const glm::vec3& d) { SetLocalRotation(EulerToQuat(d)); }

glm::vec3 Transform::Position() const { return glm::vec3(LocalToWorld()[3]); }

glm::quat Transform::Rotation() const {
    glm::quat r = localRotation;
    // Walks upwards and multiplies each parent on the left: a yaw of 30 under a parent yaw of 90
    // gives 120.
    for (Transform* p = Parent(); p; p = p->Parent()) r = p->localRotation * r;
    return r;
}

glm::vec3 Transform::LossyScale() const {
    const glm::mat4& m = LocalToWorld();
    // Column lengths are not negative, so an axis scaled by -2 reads as 2.
    return glm::vec3(glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2])));
}

void Transform::SetPosition(const glm::vec3& p) {
    Transform* parent = Parent();
    SetLocalPosition(parent ? glm::vec3(parent->WorldToLocal() * glm::vec4(p, 1.0f)) : p);
}

void Transform::SetRotation(const glm::quat& r) {
    Transform* parent = Parent();
    // World is parent times local, so the parent's rotation is undone on the left.
    SetLocalRotation(parent ? glm::inverse(parent->Rotation()) * r : r);
}

void Transform::SetEulerAngles(const glm::vec3& d) { SetRotation(EulerToQuat(d)); }

glm::vec3 Transform::Forward() const { return glm::normalize(Rotation() * glm::vec3(0, 0, 1)); }
glm::vec3 Transform::Up() const { return glm::normalize(Rotation() * glm::vec3(0, 1, 0)); }
glm::vec3 Transform::Right() const { return glm::normalize(Rotation() * glm::vec3(1, 0, 0)); }

glm::vec3 Transform::TransformPoint(const glm::vec3& p) const { return glm::vec3(LocalToWorld() * glm::vec4(p, 1.0f)); }
glm::vec3 Transform::InverseTransformPoint(const glm::vec3& p) const {
    return glm::vec3(WorldToLocal() * glm::vec4(p, 1.0f));
}
glm::vec3 Transform::TransformDirection(const glm::vec3& d) const { return Rotation() * d; }

Transform* Transform::Parent() const {
    SceneObject* o = Owner();
    return o && o->parent ? o->parent->transform : nullptr;
}

void Transform::SetParent(Transform* newParent, bool keepWorld) {
    SceneObject* self = Owner();
    if (!self) return;
    SceneObject* target = newParent ? newParent->Owner() : nullptr;
    if (target == self->parent) return;
    if (newParent && newParent->IsChildOf(this)) return;   // would make a cycle

    // The world pose has to be read while the old parent is still attached.
    glm::vec3 wp = Position();
    glm::quat wr = Rotation();
    glm::vec3 ws = LossyScale();
    bool wasActive = self->activeInHierarchy;

    // Take ownership out of the old place.
    std::unique_ptr<SceneObject> owned;
    if (self->parent) {
        auto& v = self->parent->children;
        auto it = std::find_if(v.begin(), v.end(), [self](const auto& p) { return p.get() == self; });
        // The slot is null after the move, so it is erased at once; owned keeps the object alive
        // until it is in its new list.
        owned = std::move(*it);
        v.erase(it);
    } else if (self->scene) {
        owned = self->scene->TakeRoot(self);
    }
    if (!owned) return;   // not owned by anything we know: refuse rather than leak

    // An object without a new parent becomes a root of the scene it is already in.
    Scene* newScene = target ? target->scene : self->scene;
    self->parent = target;
    if (target)
        target->children.push_back(std::move(owned));
    else if (newScene)
        newScene->roots.push_back(std::move(owned));
    self->SetSceneRecursive(newScene);

    if (keepWorld) {
        if (newParent) {
            localPosition = glm::vec3(newParent->WorldToLocal() * glm::vec4(wp, 1.0f));
            localRotation = glm::normalize(glm::inverse(newParent->Rotation()) * wr);
            glm::vec3 ps = newParent->LossyScale();
            // The floor avoids dividing by a zero parent scale. World scale 4 under a parent scale
            // of 2 becomes local 2.
            localScale = ws / glm::max(ps, glm::vec3(1e-6f));
        } else {
            localPosition = wp;
            localRotation = wr;
            localScale = ws;
        }
    }
    // Needed without keepWorld too: the local values stay, but the chain above them has changed.
    MarkDirty();

    // A root has no parent to ask, so it counts as active while its scene is loaded. The world is
    // told only when the effective state flips, after the tree is complete.
    bool parentActive = target ? target->activeInHierarchy : (newScene && newScene->IsLoaded());
    bool nowActive = parentActive && self->activeSelf;
    if (World* w = World::TryGet()) {
        if (wasActive && !nowActive) w->OnHierarchyDeactivated(self);
        if (!wasActive && nowActive) w->OnHierarchyActivated(self);
    }
}

size_t Transform::ChildCount() const { return Owner() ? Owner()->children.size() : 0; }

Transform* Transform::Child(size_t index) const {
    SceneObject* o = Owner();
    return o && index < o->children.size() ? o->children[index]->transform : nullptr;
}

size_t Transform::SiblingIndex() const {
    SceneObject* self = Owner();
    if (!self) return 0;
    const auto* v = self->parent ? &self->parent->children : (self->scene ? &self->scene->roots : nullptr);
    if (!v) return 0;
    for (size_t i = 0; i < v->size(); ++i)
        if ((*v)[i].get() == self) return i;
    return 0;
}

void Transform::SetSiblingIndex(size_t index) {
    SceneObject* self = Owner();
    if (!self) return;
    auto* v = self->parent ? &self->parent->children : (self->scene ? &self->scene->roots : nullptr);
    if (!v) return;
    size_t from = SiblingIndex();
    // The object is in the list itself, so size() - 1 does not wrap.
    index = std::min(index, v->size() - 1);
    auto owned = std::move((*v)[from]);
    v->erase(v->begin() + static_cast<long>(from));
    // The index is the final position, counted after removal: moving A to 2 in A B C D gives B C A
    // D.
    v->insert(v->begin() + static_cast<long>(index), std::move(owned));
}

// Descends one name per step and takes the first child that matches, without backtracking: if two
// children are called A and only the second has a B, "A/B" gives null. An empty path gives this
// transform.
Transform* Transform::Find(std::string_view path) const {
    const SceneObject* cur = Owner();
    while (cur && !path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const SceneObject* next = nullptr;
        for (const auto& c : cur->children)
            if (c->name == part) {
                next = c.get();
                break;
            }
        cur = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return cur ? cur->transform : nullptr;
}

Transform* Transform::Root() const {
    const Transform* t = this;
    while (Transform* p = t->Parent()) t = p;
    return const_cast<Transform*>(t);
}

bool Transform::IsChildOf(const Transform* other) const {
    for (const Transform* t = this; t; t = t->Parent())
        if (t == other) return true;
    return false;
}

} // namespace kvx
