// What the scene's image buttons do, in the words their tooltips show: the pictures alone
// (a speaker, a wall, arrows round a circle) leave a new user guessing.
#pragma once

#include <string>

#include "positioning/window/scene_view.h"

namespace kalvona::positioning {

// The tooltip of button `id`; never empty.
const char* SceneButtonTip(SceneButtonId id);

// The tooltip of the button whose place (ButtonPlace) holds the point (x, y) of the scene,
// or "" when none does.
std::string SceneTipAt(int x, int y);

}  // namespace kalvona::positioning
