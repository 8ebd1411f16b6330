/*
 * Gives each image button of the scene a tooltip text and finds the button under a point of the
 * scene. SceneTipAt walks the buttons in id order over their places from ButtonPlace and passes
 * the first one that holds the point to SceneButtonTip.
 */
#include "positioning/window/scene_button_tips.h"

namespace kalvona::positioning {

const char* SceneButtonTip(SceneButtonId id) {
    switch (id) {
        case SceneButtonId::Play:
            return "Play the sound";
        case SceneButtonId::Stop:
            return "Stop the sound";
        case SceneButtonId::Occlusion:
            return "Occlusion: a wall between the listener and the sound (EAX)";
        case SceneButtonId::Obstruction:
            return "Obstruction: an obstacle in the direct path of the sound (EAX)";
        case SceneButtonId::Exclusion:
            return "Exclusion: the sound heard through a doorway (EAX)";
        case SceneButtonId::Environment1:
            return "Choose the first EAX environment (the mix fader blends the two)";
        case SceneButtonId::Environment2:
            return "Choose the second EAX environment (the mix fader blends the two)";
        case SceneButtonId::Manual:
            return "Manual: drag the square to place the sound, the fader sets its height";
        case SceneButtonId::RotateXY:
            return "Rotate XY: the sound circles the listener at the fader's height";
        case SceneButtonId::RotateZ:
            return "Rotate Z: the sound stays where the square is and moves up and down";
        case SceneButtonId::RotateXYZ:
            return "Rotate XYZ: the sound circles the listener on a tilted path";
    }
    // Reached only for a value outside the listed enumerators, since every case returns; for the
    // listed buttons the result is never empty.
    return "";
}

std::string SceneTipAt(int x, int y) {
    for (int i = 0; i < kSceneButtonCount; ++i) {
        const auto id = static_cast<SceneButtonId>(i);
        const SceneButtonPlace& place = ButtonPlace(id);
        // The left and top edges are inside and the right and bottom edges outside. Play has left
        // 535 and width 35, so it covers x 535 to 569 and x 569 already belongs to stop, whose
        // left is 569. Adjacent buttons therefore never both claim a point, and the loop's first
        // hit is the only one.
        if (x >= place.left && x < place.left + place.width && y >= place.top &&
            y < place.top + place.height) {
            return SceneButtonTip(id);
        }
    }
    return {};
}

}  // namespace kalvona::positioning
