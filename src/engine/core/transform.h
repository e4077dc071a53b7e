// Transform: position, rotation and scale of a scene object, local to its
// parent, and the object's place in the hierarchy.
//
// World values are derived through the parent chain and cached; changing a
// local value marks the subtree dirty. Euler angles are degrees, applied in
// the order Z, then X, then Y (roll, pitch, yaw), with +Y up and +Z forward.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/component.h"

namespace kvx {

class Transform final : public Component {
public:
    glm::vec3 LocalPosition() const { return localPosition; }
    glm::quat LocalRotation() const { return localRotation; }
    glm::vec3 LocalScale() const { return localScale; }
    glm::vec3 LocalEulerAngles() const;
    void SetLocalPosition(const glm::vec3& p);
    void SetLocalRotation(const glm::quat& r);
    void SetLocalScale(const glm::vec3& s);
    void SetLocalEulerAngles(const glm::vec3& degrees);

    glm::vec3 Position() const;                 // world
    glm::quat Rotation() const;                 // world
    glm::vec3 LossyScale() const;
    void SetPosition(const glm::vec3& p);
    void SetRotation(const glm::quat& r);
    void SetEulerAngles(const glm::vec3& degrees);

    glm::vec3 Forward() const;                  // world +Z of this transform
    glm::vec3 Up() const;                       // world +Y
    glm::vec3 Right() const;                    // world +X
    const glm::mat4& LocalToWorld() const;
    glm::mat4 WorldToLocal() const;
    glm::vec3 TransformPoint(const glm::vec3& p) const;
    glm::vec3 InverseTransformPoint(const glm::vec3& p) const;
    glm::vec3 TransformDirection(const glm::vec3& d) const;

    void Translate(const glm::vec3& worldDelta) { SetPosition(Position() + worldDelta); }

    // Hierarchy. SetParent keeps the world pose when keepWorld is true.
    Transform* Parent() const;
    void SetParent(Transform* parent, bool keepWorld = true);
    size_t ChildCount() const;
    Transform* Child(size_t index) const;
    size_t SiblingIndex() const;
    void SetSiblingIndex(size_t index);
    Transform* Find(std::string_view path) const;   // "A/B/C" below this transform
    Transform* Root() const;
    bool IsChildOf(const Transform* other) const;   // true for itself too

    static glm::quat EulerToQuat(const glm::vec3& degrees);
    static glm::vec3 QuatToEuler(const glm::quat& q);

private:
    friend class SceneObject;
    void MarkDirty();

    glm::vec3 localPosition{0.0f};
    glm::quat localRotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale{1.0f};
    mutable glm::mat4 world{1.0f};
    mutable bool dirty = true;
};

} // namespace kvx
