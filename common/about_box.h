// The About box of the sound programs: the program's logo picture in a small frameless box,
// 226 × 163 pixels, centred on the screen, optionally with a line of text (the version) drawn
// over its top-left corner. Modal; a click or double click anywhere in it closes it. It has no
// controls.
#pragma once

#include <QDialog>
#include <QFont>
#include <QImage>
#include <string>

namespace kalvona {

class AboutBox final : public QDialog {
  public:
    static constexpr int kWidth = 226;
    static constexpr int kHeight = 163;

    // `picture` is drawn at the box's top-left corner (a missing picture leaves the box blank);
    // `overlayText`, when not empty, in `font` 5 pixels from the top-left corner.
    AboutBox(QImage picture, QWidget* owner, const QFont& font = QFont(),
             std::string overlayText = std::string());

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    QImage picture_;
    QFont font_;
    std::string overlayText_;
};

}  // namespace kalvona
