#pragma once

#include <cmath>

#include "world/float_math.hpp"

namespace varlo {

// Collision and movement are a bit-exact contract between client and server:
// every operation here is plain 32-bit float arithmetic, evaluated left to
// right, component by component, with nothing fused or reordered.

struct Vec2 {
    float x = 0;
    float y = 0;

    friend bool operator==(const Vec2&, const Vec2&) = default;
};

struct Vec3 {
    float x = 0;
    float y = 0;
    float z = 0;

    friend bool operator==(const Vec3&, const Vec3&) = default;
};

constexpr Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr Vec3 operator-(const Vec3& a) { return {-a.x, -a.y, -a.z}; }
constexpr Vec3 operator*(const Vec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
constexpr Vec3 operator*(float s, const Vec3& a) { return {s * a.x, s * a.y, s * a.z}; }

constexpr float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

constexpr Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline float length(const Vec3& v) { return sqrt_f32(dot(v, v)); }

// v / |v|; the zero vector when 1 / |v| is not a positive finite number, which
// covers the zero vector and vectors with an infinite or NaN component.
inline Vec3 normalize(const Vec3& v) {
    const float len = length(v);
    const float inverse = 1.0f / len;
    if (!(inverse > 0.0f) || !std::isfinite(inverse)) return {};
    return {v.x / len, v.y / len, v.z / len};
}

}  // namespace varlo
