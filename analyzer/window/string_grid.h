// A string grid in the manner of the classic form designer's: cells addressed as
// (column, row) with one fixed column (0) and one fixed row (0) that do not scroll, a text
// per cell, default column width and row height, and two hooks: a cell-selection signal
// and a draw-cell handler that paints over the grid's own drawing of a cell.
//
// Built on QTableView: the fixed row is the horizontal header, the fixed column the vertical
// header, cell (0, 0) the corner. Sizes are given as the old grid had them, without the
// grid line; each column and row is one pixel wider for its line.
//
// Cell texts are kept apart from the shown size: lowering the column or row count hides
// cells without clearing them, and raising it again shows what they held.
//
// A text wider than its cell is cut with an ellipsis and shown whole in the cell's tooltip
// (a cell whose text fits has the grid's own tooltip). Scroll bars appear when the rows or
// the columns do not fit.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QTableView>
#include <functional>
#include <map>
#include <memory>

class QPainter;

namespace kalvona::analyzer {

class TStringGridModel;

class TStringGrid : public QTableView {
    Q_OBJECT

  public:
    using DrawCellHandler =
        std::function<void(QPainter& canvas, int column, int row, const QRect& rect)>;

    explicit TStringGrid(QWidget* parent = nullptr);
    ~TStringGrid() override;

    int ColCount() const;
    void SetColCount(int count);  // at least 2: the fixed column and one more
    int RowCount() const;
    void SetRowCount(int count);  // at least 2: the fixed row and one more

    QString Cells(int column, int row) const;
    void SetCells(int column, int row, const QString& text);

    void SetDefaultColWidth(int width);
    void SetDefaultRowHeight(int height);
    void SetColor(const QColor& color);  // normal cells and the empty area
    void SetFixedColor(const QColor& color);
    // The font of the cells of `row` (the grid's font unless set).
    void SetRowFont(int row, const QFont& font);
    QFont RowFont(int row) const;
    QColor Color() const { return color_; }
    QColor FixedColor() const { return fixedColor_; }

    void SetOnDrawCell(DrawCellHandler handler) { onDrawCell_ = std::move(handler); }

    // Where cell (column, row) is drawn, in the grid widget's coordinates, without its grid
    // line; an empty rectangle when it is scrolled out of view or hidden.
    QRect CellRect(int column, int row) const;

    // The cell's text as drawn: whole, or cut with an ellipsis to the column's width.
    QString ShownText(int column, int row) const;
    // The whole text when the cell shows it cut, else empty.
    QString CellToolTip(int column, int row) const;

    // Makes a normal cell the current one, as a click on it would.
    void SelectCellAt(int column, int row);

    // Painting, called by the grid's headers and cell delegate.
    void PaintCell(QPainter& painter, int column, int row, const QRect& cellRect, bool current);

  Q_SIGNALS:
    // A normal cell was chosen by mouse or keyboard; also when the current cell is clicked
    // again.
    void SelectCell(int column, int row);

  protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::unique_ptr<TStringGridModel> model_;
    QColor color_ = Qt::white;
    QColor fixedColor_ = Qt::lightGray;
    DrawCellHandler onDrawCell_;
    std::map<int, QFont> rowFonts_;
    QWidget* corner_ = nullptr;
};

}  // namespace kalvona::analyzer
