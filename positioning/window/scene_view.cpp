/*
 * Draws the scene into a square back buffer and hands it to onPresent: the background, obstacles,
 * pan arcs, fader knobs, image buttons, status lines, and the emitter with its path and readouts.
 * DrawFrame splits each frame into a still picture and moving parts. The still picture is redrawn
 * and cached in stillPicture_ only when CurrentStillState differs from the one recorded. Otherwise
 * only the regions the previous and current emitter cover are restored from the cache before the
 * moving parts are drawn again. DrawIdle and Paint clear layered_, so the DrawFrame after them
 * draws everything.
 */
#include "positioning/window/scene_view.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <utility>

#include "positioning/scene/scene_geometry.h"
#include "positioning/scene/scene_pixels.h"
#include "positioning/sound/eax_environments.h"

namespace kalvona::positioning {

namespace {

// Colours are red, green and blue only; FillRectangle adds the opaque alpha byte.
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kWallGrey = 0x424242;
constexpr std::uint32_t kDoorwayOutline = 0xD2D2D2;
constexpr std::uint32_t kDoorwayFill = 0xE6E6E6;
constexpr std::uint32_t kPathGrey = 0x646464;

// Width and height of every knob copy, however narrow the knob's picture.
constexpr int kKnobWidth = 52;
constexpr int kKnobHeight = 10;
// Where the status notes end: the emitter's position readout begins right of it.
constexpr int kNoteRight = 415;

// A filled rectangle with a one-pixel outline, right and bottom exclusive; the corners may
// come in either order.
void FillRectangle(QImage& target, PixelRect r, std::uint32_t outline, std::uint32_t fill) {
    // The corners are sorted and clamped to the image. A rectangle partly outside is cut, and one
    // wholly outside leaves left ≥ right or top ≥ bottom, so nothing is drawn.
    const int left = std::max(0, std::min(r.left, r.right));
    const int right = std::min(target.width(), std::max(r.left, r.right));
    const int top = std::max(0, std::min(r.top, r.bottom));
    const int bottom = std::min(target.height(), std::max(r.top, r.bottom));
    for (int y = top; y < bottom; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(target.scanLine(y));
        for (int x = left; x < right; ++x) {
            // The outline follows the clamped bounds, so a rectangle cut by the image's edge gets
            // its outline along that edge.
            const bool edge = x == left || x == right - 1 || y == top || y == bottom - 1;
            row[x] = 0xFF000000u | (edge ? outline : fill);
        }
    }
}

QFont ArialStandIn(int pixelSize, bool bold) {
    // Liberation Sans has Arial's metrics. The cell heights 14 and 20 correspond to em sizes
    // of about 12 and 17 pixels.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// snprintf cuts a longer result to 63 characters and always terminates it.
std::string Format(const char* format, auto... values) {
    char text[64];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

}  // namespace

// Indexed by SceneButtonId, so the entries must stay in the enumeration's order. The last number
// is the button's picture, which ScenePictures::Load reads; both environment buttons share one
// picture.
const SceneButtonPlace& ButtonPlace(SceneButtonId id) {
    static constexpr SceneButtonPlace kPlaces[kSceneButtonCount] = {
        {535, 525, 35, 34, 703},  // play
        {569, 525, 35, 34, 704},  // stop
        {613, 490, 35, 34, 705},  // occlusion
        {648, 490, 35, 34, 706},  // obstruction
        {682, 490, 35, 34, 712},  // exclusion
        {545, 47, 12, 15, 713},   // environment 1
        {545, 73, 12, 15, 713},   // environment 2
        {613, 525, 35, 34, 707},  // manual
        {648, 525, 35, 34, 708},  // rotate XY
        {682, 525, 35, 34, 709},  // rotate Z
        {716, 525, 35, 34, 710},  // rotate XYZ
    };
    return kPlaces[static_cast<size_t>(id)];
}

// The buttons' pictures follow ButtonPlace, so a button added there is loaded here too.
ScenePictures ScenePictures::Load() {
    ScenePictures pictures;
    pictures.background = BitmapImage(701).Image();
    pictures.heightKnob = BitmapImage(702).Image();
    pictures.rightKnob = BitmapImage(711).Image();
    pictures.leftKnob = BitmapImage(714).Image();
    for (int i = 0; i < kSceneButtonCount; ++i) {
        pictures.buttons[static_cast<size_t>(i)] =
            BitmapImage(ButtonPlace(static_cast<SceneButtonId>(i)).picture).Image();
    }
    return pictures;
}

SceneView::SceneView(const Scene& scene, ScenePictures pictures)
    : scene_(scene),
      pictures_(std::move(pictures)),
      backBuffer_(kBackBufferSide, kBackBufferSide, QImage::Format_RGB32),
      textFont_(ArialStandIn(12, false)),
      nameFont_(ArialStandIn(17, true)) {
    backBuffer_.fill(0xFF000000u);
    QImage background = pictures_.background;
    // Without a background picture, the buttons are built on a white picture of the scene's size.
    // pictures_.background itself stays null.
    if (background.isNull()) {
        background = QImage(kWidth, kHeight, QImage::Format_RGB32);
        background.fill(0xFFFFFFFFu);
    }
    for (int i = 0; i < kSceneButtonCount; ++i) {
        const SceneButtonPlace& place = ButtonPlace(static_cast<SceneButtonId>(i));
        buttons_[static_cast<size_t>(i)] = std::make_unique<SceneButton>(
            place.left, place.top, place.width, place.height, background);
    }
}

bool SceneView::UpdateHover(SceneButton& button, int x, int y) {
    return button.UpdateHover(x, y);
}

// Faders are tested before the pad, and the pad before the buttons, so where places overlap the
// earlier one decides. Disabled controls are passed over and give the arrow.
Qt::CursorShape SceneView::CursorFor(int x, int y) const {
    for (const Fader* fader :
         {&scene_.heightFader, &scene_.mixFader, &scene_.panFader1, &scene_.panFader2}) {
        if (!fader->disabled && fader->Contains(x, y)) return Qt::SizeVerCursor;
    }
    if (!scene_.pad.disabled && scene_.pad.Contains(x, y)) return Qt::SizeAllCursor;
    for (const auto& button : buttons_) {
        if (!button->disabled && button->Inside(x, y)) {
            return Qt::PointingHandCursor;
        }
    }
    return Qt::ArrowCursor;
}

// The knob rises over the track less 11 pixels, in proportion to value / maximum. With track 111,
// maximum 100 and value 50, it rises 50 pixels and its top lies 60 pixels above fader.bottom: the
// rise plus the knob's height of 10.
QRect SceneView::KnobRect(const Fader& fader) {
    const int rise =
        static_cast<int>(static_cast<float>(fader.track - 11) / fader.maximum * fader.value);
    return {fader.left, fader.bottom - rise - kKnobHeight, kKnobWidth, kKnobHeight};
}

void SceneView::DrawKnob(const Fader& fader, const QImage& knob) {
    if (fader.disabled) return;
    const QRect place = KnobRect(fader);
    CopyPixels(knob, 0, 0, kKnobWidth, kKnobHeight, backBuffer_, place.x(), place.y());
}

// At most one kind is drawn, tested in the order occlusion, obstruction, exclusion; the window
// keeps only one switch on. Exclusion reuses the occlusion walls' places without their black
// outline, adds the side walls and opens the doorways in a lighter grey.
void SceneView::DrawObstacles() {
    if (scene_.occlusionOn) {
        const ObstaclePair& walls = Obstacles(ObstacleKind::Occlusion);
        FillRectangle(backBuffer_, walls.a, kBlack, kWallGrey);
        FillRectangle(backBuffer_, walls.b, kBlack, kWallGrey);
    } else if (scene_.obstructionOn) {
        const ObstaclePair& blocks = Obstacles(ObstacleKind::Obstruction);
        FillRectangle(backBuffer_, blocks.a, kBlack, kWallGrey);
        FillRectangle(backBuffer_, blocks.b, kBlack, kWallGrey);
    } else if (scene_.exclusionOn) {
        const ObstaclePair& walls = Obstacles(ObstacleKind::Occlusion);
        FillRectangle(backBuffer_, walls.a, kWallGrey, kWallGrey);
        FillRectangle(backBuffer_, walls.b, kWallGrey, kWallGrey);
        for (const PixelRect& side : kExclusionSideWalls) {
            FillRectangle(backBuffer_, side, kWallGrey, kWallGrey);
        }
        const ObstaclePair& doorways = Obstacles(ObstacleKind::Exclusion);
        FillRectangle(backBuffer_, doorways.a, kDoorwayOutline, kDoorwayFill);
        FillRectangle(backBuffer_, doorways.b, kDoorwayOutline, kDoorwayFill);
    }
}

void SceneView::DrawButtons() {
    for (int i = 0; i < kSceneButtonCount; ++i) {
        // A button enabled again (a change of system from the keyboard or the menu) drops its
        // disabled look at once instead of waiting for the pointer to move over the window.
        SceneButton& button = *buttons_[static_cast<size_t>(i)];
        if (!button.disabled && button.blendLevel == BitmapWidget::kDisabledLevel) {
            button.blendLevel = BitmapWidget::kNormalLevel;
        }
        buttons_[static_cast<size_t>(i)]->DrawBlended(backBuffer_,
                                                      pictures_.buttons[static_cast<size_t>(i)]);
    }
}

// Each call opens its own painter. The text is aligned to the top left of a box 40 pixels high
// that runs from x to the scene's right edge.
void SceneView::DrawText(int x, int y, const std::string& text, const QFont& font) {
    QPainter painter(&backBuffer_);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.drawText(QRect(x, y, kWidth - x, 40), Qt::AlignLeft | Qt::AlignTop,
                     QString::fromStdString(text));
}

void SceneView::DrawStatusTexts() {
    std::string deviceLine = deviceText;
    // The headphone status joins the device line after a comma only when it is set.
    if (!headphoneText.empty()) deviceLine += ", " + headphoneText;
    DrawText(45, 4, deviceLine, textFont_);
    DrawText(45, 18,
             SystemStatusLine(system, systemText.c_str(), EnvironmentName(scene_.environment1),
                              EnvironmentName(scene_.environment2)),
             textFont_);
    DrawText(45, 31, movementText, textFont_);
    if (!deviceNote.empty()) {
        // Beside the movement's short text, cut with an ellipsis before the position readout
        // (x 420) so that a long device name never runs into it.
        const QFontMetrics metrics(textFont_);
        // With a movement text 100 pixels wide, the note starts at x 157 and may take 258 pixels
        // before it is cut.
        const int left = 45 + metrics.horizontalAdvance(QString::fromStdString(movementText)) + 12;
        const QString note = metrics.elidedText(QString::fromStdString(deviceNote), Qt::ElideRight,
                                                std::max(0, kNoteRight - left));
        DrawText(left, 31, note.toStdString(), textFont_);
    }
}

void SceneView::BeginFrame() {
    // Only the scene's corner of the square buffer is restored. The rest keeps what it holds,
    // which the constructor filled with black.
    CopyPixels(pictures_.background, 0, 0, kWidth, kHeight, backBuffer_, 0, 0);
}

void SceneView::Present() {
    if (onPresent) onPresent(backBuffer_);
}

// Draws the background, buttons and status lines, with no obstacles, knobs, arcs or emitter.
// Because layered_ is false, the next DrawFrame rebuilds the still picture instead of patching
// this one.
void SceneView::DrawIdle() {
    BeginFrame();
    DrawButtons();
    DrawStatusTexts();
    layered_ = false;
    changed_ = QRegion(0, 0, kWidth, kHeight);
    Present();
}

// Every input the still picture depends on. DrawFrame compares it with still_ to decide whether to
// redraw. The loop below fills in each button's level and disabled flag.
SceneView::StillState SceneView::CurrentStillState() const {
    StillState state{scene_.occlusionOn,
                     scene_.obstructionOn,
                     scene_.exclusionOn,
                     scene_.environment1,
                     scene_.environment2,
                     scene_.mixFader.value,
                     scene_.panFader1.value,
                     scene_.panFader2.value,
                     scene_.mixFader.disabled,
                     scene_.panFader1.disabled,
                     scene_.panFader2.disabled,
                     {},
                     {},
                     deviceText,
                     systemText,
                     movementText,
                     headphoneText,
                     deviceNote,
                     system,
                     !buttons_[static_cast<size_t>(SceneButtonId::Environment1)]->disabled,
                     !buttons_[static_cast<size_t>(SceneButtonId::Environment2)]->disabled};
    for (size_t i = 0; i < buttons_.size(); ++i) {
        state.buttonLevels[i] = buttons_[i]->blendLevel;
        state.buttonsDisabled[i] = buttons_[i]->disabled;
    }
    return state;
}

// The order sets the layers: obstacles over the background, arcs under the knobs and buttons, and
// the texts last. The two arcs take greys from the mix fraction and from one minus it, so they
// move in opposite directions as the mix fader moves.
void SceneView::DrawStillPicture() {
    BeginFrame();
    DrawObstacles();
    std::uint32_t* pixels = Pixels();
    const float mix = scene_.mixFader.Fraction();
    if (!scene_.panFader1.disabled) {
        DrawArc(pixels, 260, 299, scene_.panFader1.Fraction() * 360.0f, 162.0f, 250.0f,
                ArcGrey(mix));
    }
    if (!scene_.panFader2.disabled) {
        DrawArc(pixels, 260, 299, scene_.panFader2.Fraction() * 360.0f, 172.0f, 240.0f,
                ArcGrey(1.0f - mix));
    }
    DrawKnob(scene_.mixFader, pictures_.rightKnob);
    DrawKnob(scene_.panFader1, pictures_.rightKnob);
    DrawKnob(scene_.panFader2, pictures_.leftKnob);
    DrawButtons();
    if (!scene_.panFader1.disabled) {
        const double angle1 = static_cast<double>(scene_.panFader1.Fraction()) * 360.0;
        const double angle2 = static_cast<double>(scene_.panFader2.Fraction()) * 360.0;
        // Angles are the fader's fraction of a full turn, so 0.25 reads 90'. The second angle
        // appears only while pan fader 2 is enabled, which happens under EAX 4.
        DrawText(565, 8,
                 scene_.panFader2.disabled ? Format("%2.0f'", angle1)
                                           : Format("%2.0f', %2.0f'", angle1, angle2),
                 textFont_);
    }
    if (!scene_.mixFader.disabled) {
        // The readout counts down: a mix fraction of 0.3 shows 70%.
        DrawText(580, 22, Format("%3.0f%%", (1.0 - static_cast<double>(mix)) * 100.0), textFont_);
    }
    DrawStatusTexts();
    if (!Button(SceneButtonId::Environment1).disabled) {
        DrawText(605, 45, EnvironmentName(scene_.environment1), nameFont_);
    }
    if (!Button(SceneButtonId::Environment2).disabled) {
        DrawText(605, 70, EnvironmentName(scene_.environment2), nameFont_);
    }
    // Made once and then overwritten with the scene's part of the back buffer. DrawFrame restores
    // changed regions from it.
    if (stillPicture_.isNull()) stillPicture_ = QImage(kWidth, kHeight, QImage::Format_RGB32);
    CopyPixels(backBuffer_, 0, 0, kWidth, kHeight, stillPicture_, 0, 0);
}

QRegion SceneView::MovingRegion(const FrameRecord& frame) const {
    // The path from the listener, in pieces that hug it, and the marker at its end, with
    // room for the path's anti-aliasing and the marker's half-width.
    constexpr int kMargin = 6;
    constexpr int kPieces = 8;
    QRegion region;
    for (int piece = 0; piece < kPieces; ++piece) {
        // Multiplying before dividing keeps integer precision. With the emitter 80 pixels right of
        // the listener, each piece spans 10 pixels and its box is 22 pixels wide with the margins.
        const int x0 = kListenerX + (frame.px - kListenerX) * piece / kPieces;
        const int y0 = kListenerY + (frame.py - kListenerY) * piece / kPieces;
        const int x1 = kListenerX + (frame.px - kListenerX) * (piece + 1) / kPieces;
        const int y1 = kListenerY + (frame.py - kListenerY) * (piece + 1) / kPieces;
        region += QRect(QPoint(std::min(x0, x1) - kMargin, std::min(y0, y1) - kMargin),
                        QPoint(std::max(x0, x1) + kMargin, std::max(y0, y1) + kMargin));
    }
    // The height fader's knob, which a vertical movement carries along.
    if (!scene_.heightFader.disabled) region += KnobRect(scene_.heightFader);
    // The position and azimuth readouts, up to the pan readout.
    region += QRect(450, 4, 565 - 450, 34);
    // Keeps the region within the scene's picture, which is the size of stillPicture_.
    return region & QRect(0, 0, kWidth, kHeight);
}

void SceneView::DrawMovingParts(const FrameRecord& frame) {
    DrawLine(Pixels(), static_cast<float>(kListenerX), static_cast<float>(kListenerY),
             static_cast<float>(frame.px), static_cast<float>(frame.py), kPathGrey);
    FillRectangle(backBuffer_, {frame.px - 4, frame.py - 4, frame.px + 4, frame.py + 4}, kBlack,
                  kBlack);
    DrawKnob(scene_.heightFader, pictures_.heightKnob);
    // With maximum 100 and value 75, the height reads (75 − 50) × 0.04 = 1.0. The X and Y readouts
    // show the frame's coordinates doubled.
    const double height =
        (static_cast<double>(scene_.heightFader.value) - scene_.heightFader.maximum * 0.5) * 0.04;
    // Both readouts with one painter, each laid out once per text: an orbit shows the same
    // few hundred texts lap after lap, and this runs every frame.
    QPainter painter(&backBuffer_);
    painter.setFont(textFont_);
    painter.setPen(Qt::black);
    painter.drawStaticText(
        455, 8, Readout(Format("%2.1f %2.1f %2.1f", 2.0 * frame.X, 2.0 * frame.Y, height)));
    painter.drawStaticText(470, 22, Readout(Format("%2.1f'", static_cast<double>(frame.azimuth))));
}

const QStaticText& SceneView::Readout(const std::string& text) {
    // Bounded: a long session of manual moves would otherwise keep every text it showed.
    constexpr std::size_t kMostTexts = 4096;
    if (readouts_.size() >= kMostTexts) readouts_.clear();
    // A new string gets an empty entry. prepare lays it out once with the text font, and later
    // frames draw the stored layout.
    auto [place, added] = readouts_.try_emplace(text);
    if (added) {
        place->second.setText(QString::fromStdString(text));
        place->second.setTextFormat(Qt::PlainText);
        place->second.prepare(QTransform(), textFont_);
    }
    return place->second;
}

void SceneView::DrawFrame(const FrameRecord& frame) {
    const StillState state = CurrentStillState();
    // The cached still picture is reused only when an earlier DrawFrame left it (layered_ is
    // true), a state was recorded, and that state still matches.
    if (!layered_ || !still_ || *still_ != state) {
        DrawStillPicture();
        // Drawing the buttons may have changed their looks (a disabled one takes its level).
        still_ = CurrentStillState();
        changed_ = QRegion(0, 0, kWidth, kHeight);
    } else {
        // Only the moving parts changed: where they were and where they are now.
        changed_ = lastMoving_ + MovingRegion(frame);
        for (const QRect& part : changed_) {
            CopyPixels(stillPicture_, part.x(), part.y(), part.width(), part.height(), backBuffer_,
                       part.x(), part.y());
        }
    }
    DrawMovingParts(frame);
    // Recorded so that the next frame can erase these parts.
    lastMoving_ = MovingRegion(frame);
    layered_ = true;
    Present();
}

void SceneView::Paint() {
    // The knobs and buttons land on whatever the back buffer holds: the next frame draws it
    // whole.
    layered_ = false;
    DrawKnob(scene_.heightFader, pictures_.heightKnob);
    DrawKnob(scene_.mixFader, pictures_.rightKnob);
    DrawKnob(scene_.panFader1, pictures_.rightKnob);
    DrawKnob(scene_.panFader2, pictures_.leftKnob);
    DrawButtons();
}

}  // namespace kalvona::positioning
