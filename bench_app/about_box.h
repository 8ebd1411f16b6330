// The About box: the logo picture with the version drawn over its top-left corner, in a small
// frameless box centred on the screen. Modal; a click anywhere in it closes it.
#pragma once

#include <QDialog>
#include <QFont>
#include <QImage>

namespace kalvona::bench_app {

inline constexpr const char* kVersionText = "v 1.24";

class AboutBox final : public QDialog {
  public:
    // `picture` is drawn at the box's top-left corner (a missing picture leaves the box blank).
    AboutBox(QImage picture, const QFont& font, QWidget* owner);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    QImage picture_;
    QFont font_;
};

}  // namespace kalvona::bench_app
