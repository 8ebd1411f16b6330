// The scene's geometry in window pixels (x right, y down; the listener at (261, 300)): the
// obstacle rectangles and the tests that ask whether the straight path from the emitter to
// the listener meets them, and the emitter's azimuth.
#pragma once

namespace kalvona::positioning {

inline constexpr int kListenerX = 261;
inline constexpr int kListenerY = 300;
// Pixels per unit of emitter position: the orbit's radius on screen.
inline constexpr int kOrbitRadius = 250;

struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

enum class ObstacleKind { Occlusion, Obstruction, Exclusion };

// The two rectangles of each kind: occlusion walls, obstruction blocks, exclusion doorways
// (the openings in the occlusion walls), above and below the listener.
struct ObstaclePair {
    PixelRect a;
    PixelRect b;
};
const ObstaclePair& Obstacles(ObstacleKind kind);
// The side walls drawn with exclusion on; they take part in no test.
inline constexpr PixelRect kExclusionSideWalls[2] = {{161, 187, 174, 412}, {359, 187, 346, 412}};

struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// Slab test of the ray origin + t·direction against the axis-aligned box boxMin..boxMax.
// On success `entry` and `exit` are the ray parameters where it enters and leaves the box;
// an origin inside the box gives a negative entry.
bool SegmentHitsBox(const Vector3& origin, const Vector3& direction, const Vector3& boxMin,
                    const Vector3& boxMax, float& entry, float& exit);

// 1.0 when the path from the emitter's pixel (px, py) to the listener meets rectangle A or B
// of `kind` before reaching the listener (an emitter inside a rectangle counts), else 0.0.
float ObstacleTest(ObstacleKind kind, int px, int py);

// Whether `azimuth` lies strictly inside one of the four bands of `kind` where the path
// grazes an obstacle's corner and the amount is halved.
bool InHalvingBand(ObstacleKind kind, float azimuth);

// The emitter's direction in degrees, clockwise on the screen from straight up (ahead of the
// listener): up 0, right 90, down 180, left 270; 0 for the listener's own place.
float Azimuth(float X, float Y);

}  // namespace kalvona::positioning
