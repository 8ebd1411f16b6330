/*
 * A spreadsheet-like text grid built on QTableView. Texts live in TStringGridModel by
 * [column][row], counting the fixed row 0 and column 0, while the table model exposes only the
 * normal cells, shifted by one; the fixed row and column appear as the two headers and cell (0, 0)
 * as the table's corner button. The headers' paintSection, the delegate's paint and the corner's
 * event filter all call PaintCell, so every cell is drawn and elided the same way, followed by the
 * optional onDrawCell_ callback. Tooltips give a cell's full text only when it is shown cut.
 * SelectCell is emitted in grid coordinates when the current cell changes and when it is pressed
 * again.
 */
#include "analyzer/window/string_grid.h"

#include <QAbstractButton>
#include <QAbstractTableModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>
#include <vector>

namespace kalvona::analyzer {

namespace {

// The old grid's line colours: silver between normal cells, black around fixed ones.
const QColor kLineColor(192, 192, 192);
const QColor kFixedLineColor(Qt::black);
// Text starts this many pixels right of and below a cell's top left corner.
constexpr int kTextOffset = 2;

// `text` as a cell whose area (without its grid line) is `width` wide shows it in `font`.
QString ElideToCell(const QString& text, const QFont& font, int width) {
    // The text offset is taken off the width first and the result is kept at zero or more; a
    // 140-pixel cell elides to 138 pixels.
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, std::max(width - kTextOffset, 0));
}

}  // namespace

// The cell texts, with the shown counts. The view's rows and columns are the grid's normal
// ones: view (r, c) is grid cell (c + 1, r + 1).
class TStringGridModel final : public QAbstractTableModel {
  public:
    // Both counts include the fixed row and column, so the table sees one less of each; SetColumns
    // and SetRows keep them at two or more.
    int columns = 2;
    int rows = 7;

    int rowCount(const QModelIndex& parent) const override {
        // A flat table: no item has children.
        return parent.isValid() ? 0 : rows - 1;
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : columns - 1;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        // View indexes map to grid cells by adding one to each coordinate.
        return Cell(index.column() + 1, index.row() + 1);
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole) return {};
        // The horizontal header shows row 0 of each set column, the vertical header column 0 of
        // each row.
        return orientation == Qt::Horizontal ? Cell(section + 1, 0) : Cell(0, section + 1);
    }

    QString Cell(int column, int row) const {
        // Cells never written, and any coordinate past storage, read as empty text; storage is
        // jagged, each column only as long as its highest written row.
        if (column < 0 || row < 0 || column >= static_cast<int>(cells_.size())) return {};
        const std::vector<QString>& cells = cells_[static_cast<std::size_t>(column)];
        return row < static_cast<int>(cells.size()) ? cells[static_cast<std::size_t>(row)]
                                                    : QString();
    }

    // Text is stored even beyond the current counts and appears once they grow; only cells inside
    // the counts signal the view. With rows 7, SetCell(1, 10, t) stores t silently and SetRows(11)
    // later shows it.
    void SetCell(int column, int row, const QString& text) {
        if (column < 0 || row < 0) return;
        if (column >= static_cast<int>(cells_.size()))
            cells_.resize(static_cast<std::size_t>(column) + 1);
        std::vector<QString>& cells = cells_[static_cast<std::size_t>(column)];
        if (row >= static_cast<int>(cells.size())) cells.resize(static_cast<std::size_t>(row) + 1);
        cells[static_cast<std::size_t>(row)] = text;
        if (column >= columns || row >= rows) return;
        if (column == 0 && row == 0) return;  // the corner is drawn from Cell directly
        if (row == 0) {
            // Row 0 is a header section, view column column - 1.
            emit headerDataChanged(Qt::Horizontal, column - 1, column - 1);
        } else if (column == 0) {
            emit headerDataChanged(Qt::Vertical, row - 1, row - 1);
        } else {
            const QModelIndex changed = index(row - 1, column - 1);
            emit dataChanged(changed, changed, {Qt::DisplayRole});
        }
    }

    // Only the view columns between the old and new counts are inserted or removed; texts stay in
    // cells_, so a column removed and added again shows its old texts. 2 to 4 inserts view columns
    // 1 and 2; 5 to 2 removes view columns 1 to 3.
    void SetColumns(int count) {
        count = std::max(count, 2);
        if (count > columns) {
            beginInsertColumns(QModelIndex(), columns - 1, count - 2);
            columns = count;
            endInsertColumns();
        } else if (count < columns) {
            beginRemoveColumns(QModelIndex(), count - 1, columns - 2);
            columns = count;
            endRemoveColumns();
        }
    }

    // The same for rows; the minimum of two keeps at least one normal row.
    void SetRows(int count) {
        count = std::max(count, 2);
        if (count > rows) {
            beginInsertRows(QModelIndex(), rows - 1, count - 2);
            rows = count;
            endInsertRows();
        } else if (count < rows) {
            beginRemoveRows(QModelIndex(), count - 1, rows - 2);
            rows = count;
            endRemoveRows();
        }
    }

  private:
    std::vector<std::vector<QString>> cells_;  // [column][row]
};

namespace {

// The fixed row (horizontal) or fixed column (vertical), drawn by the grid.
class TGridHeader final : public QHeaderView {
  public:
    TGridHeader(Qt::Orientation orientation, TStringGrid* grid)
        : QHeaderView(orientation, grid), grid_(grid) {}

  protected:
    // Section n is grid column n + 1 in row 0, or grid row n + 1 in column 0; save and restore
    // keep PaintCell's pen, font and clip from reaching the header's further painting.
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        if (!rect.isValid()) return;
        painter->save();
        if (orientation() == Qt::Horizontal) {
            grid_->PaintCell(*painter, logicalIndex + 1, 0, rect, false);
        } else {
            grid_->PaintCell(*painter, 0, logicalIndex + 1, rect, false);
        }
        painter->restore();
    }

    // A cut title shows itself whole.
    bool viewportEvent(QEvent* event) override {
        // Only tooltip events are handled here; all others go to the header's own handling.
        if (event->type() != QEvent::ToolTip) return QHeaderView::viewportEvent(event);
        const auto* help = static_cast<QHelpEvent*>(event);
        const int section = logicalIndexAt(help->pos());
        const bool horizontal = orientation() == Qt::Horizontal;
        // A point past the last section gives -1 and so no tip.
        const QString tip = section < 0  ? QString()
                            : horizontal ? grid_->CellToolTip(section + 1, 0)
                                         : grid_->CellToolTip(0, section + 1);
        if (tip.isEmpty()) {
            event->ignore();  // the grid's own tooltip
            return false;
        }
        // Passing the section's area makes Qt hide the tip once the mouse leaves that section.
        const QRect rect = horizontal ? QRect(sectionViewportPosition(section), 0,
                                              sectionSize(section), viewport()->height())
                                      : QRect(0, sectionViewportPosition(section),
                                              viewport()->width(), sectionSize(section));
        QToolTip::showText(help->globalPos(), tip, viewport(), rect);
        return true;
    }

  private:
    TStringGrid* grid_;
};

class TGridDelegate final : public QStyledItemDelegate {
  public:
    explicit TGridDelegate(TStringGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->save();
        // Only the current index is highlighted; the selection state in `option` is not used.
        grid_->PaintCell(*painter, index.column() + 1, index.row() + 1, option.rect,
                         index == grid_->currentIndex());
        painter->restore();
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() != QEvent::ToolTip)
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        // Same rule as the headers: a tip only for a cut text.
        const QString tip =
            index.isValid() ? grid_->CellToolTip(index.column() + 1, index.row() + 1) : QString();
        if (tip.isEmpty()) {
            event->ignore();  // the grid's own tooltip
            return false;
        }
        QToolTip::showText(event->globalPos(), tip, view->viewport(), option.rect);
        return true;
    }

  private:
    TStringGrid* grid_;
};

}  // namespace

TStringGrid::TStringGrid(QWidget* parent)
    : QTableView(parent), model_(std::make_unique<TStringGridModel>()) {
    // model_ is owned by the unique_ptr, not by Qt parenting; the headers and the delegate are
    // children of the grid and go with it.
    setModel(model_.get());
    setHorizontalHeader(new TGridHeader(Qt::Horizontal, this));
    setVerticalHeader(new TGridHeader(Qt::Vertical, this));
    setItemDelegate(new TGridDelegate(this));
    // Lines are drawn with the cells, as the old grid drew them.
    setShowGrid(false);
    // Cells are read-only and one cell at a time is current.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // Tab moves focus out of the grid instead of between cells.
    setTabKeyNavigation(false);
    setWordWrap(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Per-item scrolling keeps the top row and left column aligned to cell edges.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);

    // Set columns can be widened by dragging while rows keep their height; sections are not
    // clickable, so a header click selects no whole column or row. A minimum of 1 lets small
    // default sizes through.
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionsClickable(false);
    verticalHeader()->setHighlightSections(false);
    verticalHeader()->setMinimumSectionSize(1);

    // The corner is cell (0, 0); it paints the cell instead of Qt's select-all button.
    setCornerButtonEnabled(false);
    // QTableView keeps its corner button as a direct QAbstractButton child; if one is found, the
    // filter takes over its painting and tooltip. Disabling it first keeps a click from selecting
    // all cells.
    corner_ = findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
    if (corner_ != nullptr) corner_->installEventFilter(this);

    // Given without the line, so sections become 65 and 25 pixels.
    SetDefaultColWidth(64);
    SetDefaultRowHeight(24);
}

TStringGrid::~TStringGrid() {
    // The view must let go of the model before the model goes.
    setModel(nullptr);
}

int TStringGrid::ColCount() const {
    // Counts include the fixed row and column.
    return model_->columns;
}

void TStringGrid::SetColCount(int count) {
    model_->SetColumns(count);
}

int TStringGrid::RowCount() const {
    return model_->rows;
}

void TStringGrid::SetRowCount(int count) {
    model_->SetRows(count);
}

QString TStringGrid::Cells(int column, int row) const {
    return model_->Cell(column, row);
}

void TStringGrid::SetCells(int column, int row, const QString& text) {
    model_->SetCell(column, row, text);
    // The corner is not part of the table model, so its button is repainted here.
    if (column == 0 && row == 0 && corner_ != nullptr) corner_->update();
}

void TStringGrid::SetDefaultColWidth(int width) {
    // One pixel is added for the line PaintCell draws on each section's right edge; the vertical
    // header, which is column 0, gets the same width. 140 makes sections 141 wide with 140 for the
    // cell.
    horizontalHeader()->setDefaultSectionSize(width + 1);
    verticalHeader()->setFixedWidth(width + 1);
}

void TStringGrid::SetDefaultRowHeight(int height) {
    // Likewise one pixel for the bottom line; the horizontal header is row 0, so the title row
    // takes the default height too.
    verticalHeader()->setDefaultSectionSize(height + 1);
    horizontalHeader()->setFixedHeight(height + 1);
}

void TStringGrid::SetColor(const QColor& color) {
    // All three colour groups get the colour, so a disabled grid looks like an enabled one; color_
    // is what PaintCell fills normal cells with.
    color_ = color;
    QPalette palette = this->palette();
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, color);
        palette.setColor(group, QPalette::Window, color);
        palette.setColor(group, QPalette::Button, color);
    }
    setPalette(palette);
    viewport()->update();
}

void TStringGrid::SetFixedColor(const QColor& color) {
    // Only the two headers are repainted here.
    fixedColor_ = color;
    horizontalHeader()->viewport()->update();
    verticalHeader()->viewport()->update();
}

void TStringGrid::SetRowFont(int row, const QFont& font) {
    // One font per row, row 0 being the header; row heights stay as set.
    rowFonts_[row] = font;
    viewport()->update();
    if (row == 0) horizontalHeader()->viewport()->update();
}

QFont TStringGrid::RowFont(int row) const {
    const auto found = rowFonts_.find(row);
    // Rows without their own font use the grid's font.
    return found != rowFonts_.end() ? found->second : font();
}

QString TStringGrid::ShownText(int column, int row) const {
    if (column < 0 || column >= ColCount()) return {};
    // Column 0's width is the vertical header's; one pixel goes for the line and kTextOffset in
    // ElideToCell, so a 141-pixel section elides to 138, as PaintCell does.
    const int section = column == 0 ? verticalHeader()->width() : columnWidth(column - 1);
    return ElideToCell(Cells(column, row), RowFont(row), section - 1);
}

QString TStringGrid::CellToolTip(int column, int row) const {
    const QString text = Cells(column, row);
    // Empty when the text fits, which lets the caller fall back to the grid's own tooltip; a cut
    // text gives the full text.
    return ShownText(column, row) != text ? text : QString();
}

QRect TStringGrid::CellRect(int column, int row) const {
    // The rectangle is in the grid widget's coordinates without the cell's line, clipped to the
    // widget; cells outside the counts, hidden columns, and rows or columns scrolled off to the
    // top or left give an empty rect.
    if (column < 0 || row < 0 || column >= ColCount() || row >= RowCount()) return {};
    int x = 0;
    int width = 0;
    if (column == 0) {
        x = verticalHeader()->mapTo(this, QPoint(0, 0)).x();
        width = verticalHeader()->width();
    } else {
        x = viewport()->mapTo(this, QPoint(columnViewportPosition(column - 1), 0)).x();
        width = columnWidth(column - 1);
        if (isColumnHidden(column - 1) || columnViewportPosition(column - 1) < 0) return {};
    }
    int y = 0;
    int height = 0;
    if (row == 0) {
        y = horizontalHeader()->mapTo(this, QPoint(0, 0)).y();
        height = horizontalHeader()->height();
    } else {
        y = viewport()->mapTo(this, QPoint(0, rowViewportPosition(row - 1))).y();
        height = rowHeight(row - 1);
        if (rowViewportPosition(row - 1) < 0) return {};
    }
    const QRect cell(x, y, width - 1, height - 1);
    return cell.intersected(rect());
}

void TStringGrid::SelectCellAt(int column, int row) {
    // Only normal cells can be chosen. Choosing the current cell again emits SelectCell directly,
    // since setCurrentIndex reports no unchanged index; another cell emits through currentChanged,
    // so each call emits once.
    if (column < 1 || row < 1 || column >= ColCount() || row >= RowCount()) return;
    const QModelIndex index = model_->index(row - 1, column - 1);
    if (index == currentIndex()) {
        emit SelectCell(column, row);
    } else {
        setCurrentIndex(index);
    }
}

void TStringGrid::PaintCell(QPainter& painter, int column, int row, const QRect& sectionRect,
                            bool current) {
    const bool fixed = column == 0 || row == 0;
    // sectionRect includes the one-pixel line at its right and bottom; `cell` is the part inside
    // them.
    const QRect cell = sectionRect.adjusted(0, 0, -1, -1);
    QColor background = fixed ? fixedColor_ : color_;
    QColor text = palette().color(QPalette::Active, QPalette::WindowText);
    // The current cell takes the palette's highlight colours in place of the grid's own.
    if (current) {
        background = palette().color(QPalette::Active, QPalette::Highlight);
        text = palette().color(QPalette::Active, QPalette::HighlightedText);
    }
    painter.fillRect(cell, background);
    // Lines are black around fixed cells and silver between normal ones.
    painter.setPen(fixed ? kFixedLineColor : kLineColor);
    painter.drawLine(sectionRect.topRight(), sectionRect.bottomRight());
    painter.drawLine(sectionRect.bottomLeft(), sectionRect.bottomRight());
    painter.setPen(text);
    const QFont font = RowFont(row);
    painter.setFont(font);
    // The clip keeps text and callback inside the cell; it is switched off again at the end.
    painter.setClipRect(cell);
    painter.drawText(cell.adjusted(kTextOffset, kTextOffset, 0, 0),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     ElideToCell(Cells(column, row), font, cell.width()));
    // The callback gets the cell without its line and paints after the text.
    if (onDrawCell_) onDrawCell_(painter, column, row, cell);
    painter.setClipping(false);
}

void TStringGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // The whole viewport is repainted so the old current cell loses its highlight, which the
    // delegate draws from currentIndex.
    viewport()->update();
    // An invalid current index emits nothing.
    if (current.isValid()) emit SelectCell(current.column() + 1, current.row() + 1);
}

void TStringGrid::mousePressEvent(QMouseEvent* event) {
    const QModelIndex before = currentIndex();
    // The base class moves the current index first; a press on the cell that was current before
    // and still is changes nothing, so currentChanged stays silent and SelectCell is emitted here,
    // letting a second click on the same cell redraw.
    QTableView::mousePressEvent(event);
    const QModelIndex pressed = indexAt(event->position().toPoint());
    if (pressed.isValid() && pressed == before && pressed == currentIndex())
        emit SelectCell(pressed.column() + 1, pressed.row() + 1);
}

bool TStringGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == corner_ && event->type() == QEvent::Paint) {
        QPainter painter(corner_);
        PaintCell(painter, 0, 0, corner_->rect(), false);
        // Returning true after painting keeps the button from drawing itself over the cell.
        return true;
    }
    if (watched == corner_ && event->type() == QEvent::ToolTip) {
        const QString tip = CellToolTip(0, 0);
        // An empty tip means the text fits; the event goes on to the grid's own tooltip.
        if (tip.isEmpty()) return false;  // the grid's own tooltip
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, corner_);
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

}  // namespace kalvona::analyzer
