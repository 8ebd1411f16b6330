/*
 * Holds the three pairs of obstacle rectangles in window pixels and tests the straight line from
 * the emitter's pixel to the listener against them, using a 3D slab test in the z = 0 plane.
 * ObstacleTest gives the all-or-nothing amount, InHalvingBand gives the azimuth bands where the
 * caller halves it, and Azimuth gives the emitter's clockwise bearing from screen up.
 */
#include "positioning/scene/scene_geometry.h"

#include <algorithm>
#include <cmath>

namespace kalvona::positioning {

const ObstaclePair& Obstacles(ObstacleKind kind) {
    static constexpr ObstaclePair kOcclusion{{161, 187, 359, 200}, {161, 400, 359, 413}};
    static constexpr ObstaclePair kObstruction{{220, 187, 300, 213}, {220, 387, 300, 413}};
    static constexpr ObstaclePair kExclusion{{221, 187, 299, 200}, {221, 400, 299, 413}};
    switch (kind) {
        case ObstacleKind::Occlusion:
            return kOcclusion;
        case ObstacleKind::Obstruction:
            return kObstruction;
        case ObstacleKind::Exclusion:
            return kExclusion;
    }
    // A value outside the three kinds gets the occlusion pair.
    return kOcclusion;
}

bool SegmentHitsBox(const Vector3& origin, const Vector3& direction, const Vector3& boxMin,
                    const Vector3& boxMax, float& entry, float& exit) {
    // The ray's parameter interval starts as the whole float range, and each axis narrows it.
    float enter = -3.4028235e38f;
    float leave = 3.4028235e38f;
    const float o[3] = {origin.x, origin.y, origin.z};
    const float d[3] = {direction.x, direction.y, direction.z};
    const float low[3] = {boxMin.x, boxMin.y, boxMin.z};
    const float high[3] = {boxMax.x, boxMax.y, boxMax.z};
    for (int axis = 0; axis < 3; ++axis) {
        // A ray with no motion along an axis meets the box only if its origin already lies inside
        // that slab. In PathMeets every z is 0, so the z axis always passes.
        if (d[axis] != 0.0f) {
            const float t1 = (low[axis] - o[axis]) / d[axis];
            const float t2 = (high[axis] - o[axis]) / d[axis];
            enter = std::max(enter, std::min(t1, t2));
            leave = std::min(leave, std::max(t1, t2));
            // An empty interval, or a box lying wholly behind the origin, means no hit.
            if (enter > leave || leave < 0.0f) return false;
        } else if (o[axis] < low[axis] || o[axis] > high[axis]) {
            return false;
        }
    }
    entry = enter;
    exit = leave;
    return true;
}

namespace {

bool PathMeets(const PixelRect& rect, int px, int py) {
    const Vector3 origin{static_cast<float>(px), static_cast<float>(py), 0.0f};
    // The direction is the whole emitter-to-listener vector, so t = 1 is the listener. Traced: an
    // emitter at (261, 50) enters the occlusion wall at y 187 at t = 137/250 = 0.548.
    const Vector3 direction{static_cast<float>(kListenerX - px),
                            static_cast<float>(kListenerY - py), 0.0f};
    const Vector3 boxMin{static_cast<float>(rect.left), static_cast<float>(rect.top), 0.0f};
    const Vector3 boxMax{static_cast<float>(rect.right), static_cast<float>(rect.bottom), 0.0f};
    float entry = 0.0f;
    float exit = 0.0f;
    // Beyond parameter 1 the ray has passed the listener.
    return SegmentHitsBox(origin, direction, boxMin, boxMax, entry, exit) && entry < 1.0f;
}

struct Band {
    float low;
    float high;
};

}  // namespace

float ObstacleTest(ObstacleKind kind, int px, int py) {
    const ObstaclePair& pair = Obstacles(kind);
    return PathMeets(pair.a, px, py) || PathMeets(pair.b, px, py) ? 1.0f : 0.0f;
}

bool InHalvingBand(ObstacleKind kind, float azimuth) {
    // Degrees where the straight path grazes a corner of the kind's rectangles.
    static constexpr Band kOcclusion[4] = {{41, 44}, {136, 139}, {222, 225}, {315, 318}};
    static constexpr Band kObstruction[4] = {{19, 24}, {158, 161}, {200, 205}, {335, 340}};
    static constexpr Band kExclusion[4] = {{18, 21}, {159, 161}, {200, 202}, {338, 340}};
    // Any kind other than occlusion or obstruction reads the exclusion bands.
    const Band* bands = kind == ObstacleKind::Occlusion     ? kOcclusion
                        : kind == ObstacleKind::Obstruction ? kObstruction
                                                            : kExclusion;
    for (int i = 0; i < 4; ++i) {
        if (azimuth > bands[i].low && azimuth < bands[i].high) return true;
    }
    return false;
}

float Azimuth(float X, float Y) {
    if (X == 0.0f && Y == 0.0f) return 0.0f;
    float d = std::atan2(-X, -Y) * 57.295776f;
    if (d < 0.0f) d += 360.0f;
    // Traced: right (1, 0) gives an atan2 of −90°, d = 270 and azimuth 90. Up (0, −1) gives d =
    // −0, which is not below 0, so azimuth 360, and that becomes 0 below.
    const float azimuth = 360.0f - d;
    return azimuth == 360.0f ? 0.0f : azimuth;
}

}  // namespace kalvona::positioning
