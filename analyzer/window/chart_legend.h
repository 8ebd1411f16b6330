// The legend both charts draw themselves, below their plot: Qt's own stretches over the
// whole width, puts every entry in one row and cuts long names short. A box centred at the
// chart's bottom holds one entry per line, each a sample of the line (its pen across the
// sample, its marker or swatch over it) and then the line's name.
//
// Laid out in one of two ways: every entry as wide as its own name, all in one row (the
// results chart's two series); or every entry as wide as the widest, in as many columns as
// the chart's width takes, in at most a share of its height, the entries with no room left
// counted in the last row (the comparison's many lines).
#pragma once

#include <QColor>
#include <QFont>
#include <QPen>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <cstddef>
#include <functional>
#include <vector>

class QPainter;

namespace kalvona::analyzer {

struct TLegendEntry {
    QString text;
    // Drawn across the sample at its middle; Qt::NoPen for none.
    QPen pen = QPen(Qt::NoPen);
    // Draws the entry's marker or swatch into the sample's rectangle, over the pen; nothing
    // when empty.
    std::function<void(QPainter& painter, const QRectF& sample)> marker;
};

// Pixels unless told otherwise.
struct TLegendStyle {
    int sampleWidth = 26;       // the sample before each name
    int textGap = 6;            // between the sample and the name
    int horizontalPadding = 6;  // inside the box, left and right of the entries
    int verticalPadding = 6;    // inside the box, above and below the entries
    int rowExtra = 4;           // a row is the font's height and this much
    int entryGap = 18;          // between two entries of a row
    int sideMargin = 8;         // the box keeps this far from the chart's left and right
    int bottomGap = 8;          // between the box and the chart's bottom
    // Columns of the widest entry's width in at most `maxShare` of the chart's height (and
    // at least two rows); else one row of entries each as wide as its own.
    bool columns = true;
    double maxShare = 0.35;
    QString unlistedText;  // the last row when entries are left out; %1 is their number
    QColor background = Qt::white;
    int shadow = 0;  // a black shadow this far right of and below the box; 0 for none
    bool antialiasedSamples = true;
};

class TChartLegend {
  public:
    explicit TChartLegend(const TLegendStyle& style = {}) : style_(style) {}

    void SetStyle(const TLegendStyle& style) { style_ = style; }
    const TLegendStyle& Style() const { return style_; }

    void Clear() { entries_.clear(); }
    void Add(TLegendEntry entry) { entries_.push_back(std::move(entry)); }
    const std::vector<TLegendEntry>& Entries() const { return entries_; }

    // Places the box and its entries in a chart of `chartSize` whose legend is drawn in
    // `font`.
    void Layout(const QSizeF& chartSize, const QFont& font);

    // The box in the chart's coordinates as last laid out; a null rectangle without entries.
    QRectF Box() const { return box_; }
    // The entries the box had no room for.
    std::size_t Unlisted() const { return unlisted_; }

    // The box, its listed entries and the count of the others, in `font`.
    void Draw(QPainter& painter, const QFont& font) const;

  private:
    TLegendStyle style_;
    std::vector<TLegendEntry> entries_;
    QRectF box_;
    std::vector<QRectF> listed_;  // the rectangle of each listed entry, in order
    std::size_t unlisted_ = 0;
};

}  // namespace kalvona::analyzer
