/*
 * Drives the whole analyzer window, TResultsForm, through a RecordingUserInterface. That interface
 * answers the file dialog from a queue and records every message and open request instead of
 * showing them. PartsForTests hands out the buttons, chart, series, grid and result collections.
 * With these the tests check the design layout, what opening a document fills in, the state left
 * by a failed or cancelled open, the outlier menu and mouse navigation of the chart. Documents are
 * either the source-tree fixture or files that the benchmark's own writer puts into a TempDir.
 */
#include "analyzer/window/results_form.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QValueAxis>
#include <algorithm>

#include "tests/analyzer/results_fixture.h"
#include "tests/support/recording_user_interface.h"
#include "tests/support/temp_dir.h"

namespace kalvona::analyzer {
namespace {

using test::Alternating;
using test::DataFile;
using test::DocumentBytes;
using test::FixtureSet;
using test::MakeSet;

// The fixture holds three sets. Each opening of it reports kFailed2D, so tests that open it expect
// that message once per opening.
const std::string kSmall = DataFile("small_results.xml");
const std::string kFailed2D =
    "Test Failed. Too many random data in : DirectSound 2D - 1 in compare of limit 9";

class ResultsFormTest : public ::testing::Test {
  protected:
    // Returns the recorded message texts in order, checking on the way that each one carries the
    // application title.
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const auto& message : ui_.Messages()) {
            EXPECT_EQ(message.title, kApplicationTitle);
            texts.push_back(message.text);
        }
        return texts;
    }

    // Writes a document into this test's temporary directory and returns its full path, ready for
    // the constructor or the dialog queue.
    std::string Write(const std::string& name, const std::string& bytes) {
        return test::WriteFile(dir_.File(name), bytes);
    }

    kalvona::test::RecordingUserInterface ui_;
    kalvona::test::TempDir dir_;
};

// Collects a series' y values in point order, so that a whole drawn set can be compared at once.
std::vector<double> Ys(const QLineSeries* series) {
    std::vector<double> ys;
    for (const QPointF& point : series->points()) ys.push_back(point.y());
    return ys;
}

TEST_F(ResultsFormTest, StartsWithTheDesignCaptionTitlesAndADisabledGrid) {
    // An empty name opens nothing, so this is the window exactly as designed, before any document.
    TResultsForm form({}, &ui_);
    const TResultsForm::TParts parts = form.PartsForTests();
    EXPECT_EQ(form.windowTitle(), "Kalvona: Data Analyzer 1.2");
    EXPECT_EQ(form.size(), QSize(592, 458));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_EQ(form.pos(), QPoint(212, 125));
    const struct {
        const QWidget* part;
        QRect geometry;
    } placed[] = {
        {parts.openButton, {8, 424, 97, 29}},
        {parts.exitButton, {496, 424, 93, 29}},
        {parts.chart, {4, 4, 585, 265}},
        {parts.samplesGrid, {4, 268, 585, 148}},
    };
    for (const auto& p : placed) EXPECT_EQ(p.part->geometry(), p.geometry);
    EXPECT_EQ(parts.openButton->text(), "Open XML-file");
    EXPECT_EQ(parts.exitButton->text(), "Exit");
    EXPECT_EQ(parts.chart->toolTip(),
              "Hold left mouse button to zoom in/out, hold right mouse button to move");
    EXPECT_EQ(parts.samplesGrid->toolTip(), "Choose a column to draw diagrams");

    EXPECT_FALSE(parts.samplesGrid->isEnabled());
    EXPECT_EQ(parts.samplesGrid->ColCount(), 2);
    EXPECT_EQ(parts.samplesGrid->RowCount(), 7);
    const char* titles[] = {"Testing Mode", "Device Name",          "Number of Buffers",
                            "Sample Rate",  "Mean of Distribution", "Standard Deviation"};
    // Column 0 carries the row titles. Row 6, the first sample row, and column 1 both start blank.
    for (int row = 0; row < 6; ++row) EXPECT_EQ(parts.samplesGrid->Cells(0, row), titles[row]);
    EXPECT_EQ(parts.samplesGrid->Cells(0, 6), "");
    EXPECT_EQ(parts.samplesGrid->Cells(1, 0), "");

    EXPECT_EQ(parts.beforeSeries->count(), 0);
    EXPECT_EQ(parts.afterSeries->count(), 0);
    EXPECT_EQ(parts.beforeSeries->name(), "Before statistical analysis");
    EXPECT_EQ(parts.afterSeries->name(), "After statistical analysis");
    EXPECT_EQ(parts.beforeSeries->color(), QColor(Qt::white));
    EXPECT_EQ(parts.afterSeries->color(), QColor(0, 255, 0));
    EXPECT_EQ(parts.chart->chart()->title(), "  CPU Utilization, %");
    EXPECT_EQ(parts.chart->LeftAxis()->min(), -1);
    EXPECT_EQ(parts.chart->LeftAxis()->max(), 20);
    EXPECT_EQ(parts.chart->LeftAxis()->titleText(), "%");
    EXPECT_TRUE(ui_.Messages().empty());
}

TEST_F(ResultsFormTest, OpensTheDocumentNamedOnTheCommandLine) {
    // A name given to the constructor is opened at once, before any click. The 2D set's failed
    // limit is then reported as a message.
    TResultsForm form(kSmall, &ui_);
    const TResultsForm::TParts parts = form.PartsForTests();
    EXPECT_EQ(form.windowTitle(), "Kalvona: Data Analyzer - small_results.xml");
    EXPECT_EQ(Messages(), std::vector<std::string>{kFailed2D});
    EXPECT_TRUE(parts.samplesGrid->isEnabled());

    TStringGrid& grid = *parts.samplesGrid;
    EXPECT_EQ(grid.ColCount(), 4);
    // Six header rows come first, then one row per sample. The first set keeps 39 of its 40
    // samples after analysis, so 39 + 6 = 45 rows.
    EXPECT_EQ(grid.RowCount(), 39 + 6);  // the longest analysed set
    const QString device = QString::fromUtf8("Sonic Caf\xC3\xA9 & Co (caf\xC3\xA9.sys)");
    const struct {
        int column;
        int row;
        QString text;
    } cells[] = {
        {1, 0, "Empty CPU test"},
        {2, 0, "DirectSound 2D"},
        {3, 0, "DirectSound 3D + EAX"},
        {1, 1, device},
        {3, 1, device},
        {1, 2, "0"},
        {2, 2, "16"},
        {2, 3, "44100"},
        {1, 4, "1.4872"},
        {1, 5, "0.5064"},
        {2, 4, "0.8889"},
        {2, 5, "1.1667"},
        {3, 4, "3.2500"},
        {3, 5, "0.2635"},
        {0, 6, "1"},
        {1, 6, "1.0000"},
        {1, 7, "2.0000"},
        {0, 44, "39"},
        {1, 44, "1.0000"},
        {2, 14, "4.0000"},
        {3, 15, "3.5000"},
        {2, 15, ""},
        {3, 16, ""},
    };
    // Row 6 holds sample 1 and row 44 holds sample 39, so column 0 numbers the samples from 1. The
    // second set ends at row 14 with its ninth value and the third set ends at row 15 with its
    // tenth, and the rows below each are empty.
    for (const auto& c : cells)
        EXPECT_EQ(grid.Cells(c.column, c.row), c.text) << c.column << "," << c.row;

    // The chart shows the first set: 40 samples as read, 39 after the 9.0 was removed,
    // numbered from 1 as in the grid.
    ASSERT_EQ(parts.beforeSeries->count(), 40);
    ASSERT_EQ(parts.afterSeries->count(), 39);
    // The 40th sample, the 9.0, is drawn before analysis but not after it, where the last point is
    // sample 39.
    EXPECT_EQ(parts.beforeSeries->at(39), QPointF(40, 9.0));
    EXPECT_EQ(parts.afterSeries->at(38), QPointF(39, 1.0));
    EXPECT_EQ(parts.chart->BottomAxis()->min(), 1);
    EXPECT_EQ(parts.chart->BottomAxis()->max(), 40);

    // Any cell of column 2 draws the second set.
    for (const int row : {1, 9, 3}) {
        grid.SelectCellAt(2, row);
        EXPECT_EQ(Ys(parts.beforeSeries),
                  (std::vector<double>{0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 4}));
        EXPECT_EQ(parts.afterSeries->count(), 9);
        grid.SelectCellAt(3, row);
        EXPECT_EQ(parts.beforeSeries->count(), 10);
        EXPECT_EQ(parts.afterSeries->at(1), QPointF(2, 3.5));
    }
}

TEST_F(ResultsFormTest, RowsNeverShrinkAndKeepWhatAnEarlierDocumentWrote) {
    // Alternating values make every row predictable: sample n holds the first value when n is odd
    // and the second value when n is even.
    const std::string longer =
        Write("long.xml",
              DocumentBytes({MakeSet("Empty CPU test", 0, 0, Alternating(240, 1.0, 1.25)),
                             MakeSet("DirectSound 2D", 8, 22050, Alternating(120, 5.0, 5.5))}));
    const std::string shorter =
        Write("short.xml",
              DocumentBytes({MakeSet("Empty CPU test", 0, 0, Alternating(100, 2.0, 2.5)),
                             MakeSet("DirectSound 2D", 8, 22050, Alternating(80, 7.0, 7.5))}));
    ui_.QueueOpenFileName(longer);
    ui_.QueueOpenFileName(shorter);
    TResultsForm form({}, &ui_);
    const TResultsForm::TParts parts = form.PartsForTests();
    TStringGrid& grid = *parts.samplesGrid;

    parts.openButton->click();
    // 240 samples plus six header rows give 246 rows. Sample 240 is even, so it holds 1.25.
    EXPECT_EQ(grid.RowCount(), 246);
    EXPECT_EQ(grid.Cells(0, 245), "240");
    EXPECT_EQ(grid.Cells(1, 245), "1.2500");
    // The second set's 120 samples end at row 125, and sample 120 is even, so it holds 5.5.
    EXPECT_EQ(grid.Cells(2, 125), "5.5000");
    EXPECT_EQ(grid.Cells(2, 126), "");

    parts.openButton->click();
    EXPECT_EQ(form.windowTitle(), "Kalvona: Data Analyzer - short.xml");
    // The shorter document's 100 samples need only 106 rows, but the row count stays at 246.
    EXPECT_EQ(grid.RowCount(), 246);
    EXPECT_EQ(grid.Cells(1, 6), "2.0000");
    // Row 105 holds sample 100, the last of the new first set. Row 85 holds sample 80, the last of
    // the new second set.
    EXPECT_EQ(grid.Cells(1, 105), "2.5000");
    EXPECT_EQ(grid.Cells(2, 85), "7.5000");
    // Below this document's sets the earlier values stay.
    EXPECT_EQ(grid.Cells(2, 86), "5.0000");
    // Row 106 is sample 101 of the first document. It keeps its number and its odd-sample value of
    // 1.0.
    EXPECT_EQ(grid.Cells(0, 106), "101");
    EXPECT_EQ(grid.Cells(1, 106), "1.0000");
    EXPECT_EQ(grid.Cells(1, 245), "1.2500");
    EXPECT_EQ(grid.Cells(0, 245), "240");
    EXPECT_TRUE(ui_.Messages().empty());

    const auto requests = ui_.OpenFileRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].title, "Open Tavrin Results File");
    EXPECT_EQ(requests[0].filter, "XML files|*.xml|all files|*.*");
    EXPECT_EQ(requests[0].defaultExtension, "XML");
    // The second dialog starts in the folder of the file opened before it, which here is the
    // temporary directory.
    EXPECT_EQ(requests[1].initialDirectory, dir_.Path().string());
}

TEST_F(ResultsFormTest, AFailedOrCancelledOpenKeepsWhatWasDoneBeforeIt) {
    // A header number that is not an integer and a sample written with a comma are both things the
    // benchmark never writes, so the fixture builds these sets element by element.
    FixtureSet badThird = MakeSet("DirectSound 3D + EAX", 16, 44100, {1.0, 2.0});
    badThird.nBuffers = "sixteen";
    FixtureSet commaSecond = MakeSet("B", 8, 8000, {1.0, 2.0});
    commaSecond.data[1] = "1,5";
    const std::vector<double> fine = Alternating(12, 1.0, 1.5);
    // Each case gives the dialog's answer, what is written to the chosen file and what must
    // follow: whether a message appears, the caption, and how many sets the before and after
    // collections keep.
    const struct {
        const char* name;
        std::optional<std::string> chosen;  // the dialog's answer
        std::string bytes;                  // written to the chosen file unless empty
        bool message;
        const char* caption;  // nullptr: unchanged
        int sets;             // in each collection afterwards
        const char* reason;   // the message's second line ends with this
    } cases[] = {
        {"cancelled", std::nullopt, "", false, nullptr, 0, ""},
        {"missing file", "missing.xml", "", false, nullptr, 0, ""},
        {"not XML", "broken.xml", "<TestResults><ResultsSet>", true, nullptr, 0,
         "broken.xml: line 1, column 25: Premature end of document."},
        {"another root", "other.xml", "<Results><ResultsSet/></Results>", true,
         "Kalvona: Data Analyzer - other.xml", 0, "the document's root element is not TestResults"},
        {"third set unreadable", "third.xml",
         DocumentBytes({MakeSet("A", 0, 0, fine), MakeSet("B", 8, 8000, fine), badThird}), true,
         "Kalvona: Data Analyzer - third.xml", 2, "'sixteen' is not a valid integer value"},
        {"a refused value", "comma.xml",
         DocumentBytes({MakeSet("A", 0, 0, fine), commaSecond, MakeSet("C", 8, 8000, fine)}), true,
         "Kalvona: Data Analyzer - comma.xml", 1, "'1,5' is not a valid floating point value"},
        {"no set", "none.xml", DocumentBytes({}), true, "Kalvona: Data Analyzer - none.xml", 0,
         "List index out of bounds (0)"},
    };
    // One short set keeps the analysis, and so the test, quick.
    const std::string earlier =
        Write("earlier.xml", DocumentBytes({MakeSet("Empty CPU test", 0, 0, fine)}));
    // Each case uses a fresh window and recorder and first opens a one-set document, so there is
    // earlier state to lose or keep.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kalvona::test::RecordingUserInterface ui;
        ui.QueueOpenFileName(earlier);
        TResultsForm form({}, &ui);
        const TResultsForm::TParts parts = form.PartsForTests();
        parts.openButton->click();
        ASSERT_EQ(parts.samplesGrid->Cells(1, 0), "Empty CPU test");
        const QString openedCaption = form.windowTitle();
        const std::size_t messagesBefore = ui.Messages().size();

        std::optional<std::string> chosen = c.chosen;
        // Names are placed in the temporary directory. With no bytes nothing is written, so
        // missing.xml does not exist.
        if (chosen) chosen = dir_.File(*chosen);
        if (chosen && !c.bytes.empty()) test::WriteFile(*chosen, c.bytes);
        ui.QueueOpenFileName(chosen);
        parts.openButton->click();

        const auto messages = ui.Messages();
        // A cancelled dialog and a missing chosen file add no message, and every other failing
        // case adds exactly one.
        ASSERT_EQ(messages.size(), messagesBefore + (c.message ? 1 : 0));
        if (c.message) {
            EXPECT_TRUE(messages.back().text.starts_with("Incorrect format of XML-file\n"))
                << messages.back().text;
            EXPECT_TRUE(messages.back().text.ends_with(c.reason)) << messages.back().text;
        }
        // The caption changes only where the case names one. A document that does not parse keeps
        // the earlier caption, while one that parses takes its new name even though reading it
        // fails afterwards.
        EXPECT_EQ(form.windowTitle(), c.caption ? QString(c.caption) : openedCaption);
        // Both collections hold only the sets read before the failure: two when the third set's
        // header fails, one when the second set's sample fails, and none otherwise. A cancelled
        // dialog empties them too.
        EXPECT_EQ(std::ssize(parts.resultsBefore->Sets), c.sets);
        EXPECT_EQ(std::ssize(parts.resultsAfter->Sets), c.sets);
        // The chart was cleared; the grid still shows the earlier document.
        EXPECT_EQ(parts.beforeSeries->count(), 0);
        EXPECT_EQ(parts.afterSeries->count(), 0);
        EXPECT_TRUE(parts.samplesGrid->isEnabled());
        EXPECT_EQ(parts.samplesGrid->ColCount(), 2);
        EXPECT_EQ(parts.samplesGrid->Cells(1, 0), "Empty CPU test");
        // 1.25 is the earlier document's mean of twelve samples alternating between 1.0 and 1.5.
        EXPECT_EQ(parts.samplesGrid->Cells(1, 4), "1.2500");

        // Choosing a column draws nothing when the collections hold no set for it.
        form.ShowColumn(3);
        // No case leaves three sets, so column 3 draws nothing, and asking for it shows no
        // message.
        EXPECT_EQ(parts.beforeSeries->count(), c.sets >= 3 ? 12 : 0);
        EXPECT_EQ(ui.Messages().size(), messages.size());
    }
}

// The window shows a set of one sample (its mean, no deviation) and a set without samples;
// the "Outliers" menu shows the robust view of the same document (the 30 % sample of an
// ordinary series gone) and back.
TEST_F(ResultsFormTest, ShortSetsAndTheOutlierMenu) {
    // Forty values between 7.5 and 8.5, with 30.0 inserted at index 23: 41 samples in all, one of
    // them far above the rest.
    std::vector<double> spiked;
    for (int i = 0; i < 40; ++i) spiked.push_back(8.0 + 0.1 * ((i * 7) % 11 - 5));
    spiked.insert(spiked.begin() + 23, 30.0);
    const std::string file =
        Write("short.xml", DocumentBytes({MakeSet("Empty CPU test", 0, 0, spiked),
                                          MakeSet("DirectSound 2D", 16, 44100, {7.5}),
                                          MakeSet("DirectSound 3D + EAX", 16, 44100, {})}));
    TResultsForm form(file, &ui_);
    const TResultsForm::TParts parts = form.PartsForTests();
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    EXPECT_EQ(parts.samplesGrid->ColCount(), 4);
    EXPECT_EQ(parts.samplesGrid->Cells(2, 4), "7.5000");
    // One sample gives a mean but no deviation; no samples give neither.
    EXPECT_EQ(parts.samplesGrid->Cells(2, 5), "(undefined)");
    EXPECT_EQ(parts.samplesGrid->Cells(3, 4), "(no samples)");
    EXPECT_EQ(parts.samplesGrid->Cells(3, 5), "(undefined)");
    EXPECT_EQ(parts.afterSeries->count(), 41);  // the normal rule keeps the 30 % sample
    EXPECT_EQ(parts.outliersButton->text(), "Outliers: normal test");

    // The menu's first action selects the normal rule and its second action selects the robust
    // one.
    const QList<QAction*> choices = parts.outliersButton->menu()->actions();
    ASSERT_EQ(choices.size(), 2);
    choices[1]->trigger();
    EXPECT_EQ(form.OutlierRule(), TOutlierRule::Robust);
    EXPECT_EQ(parts.outliersButton->text(), "Outliers: robust (median, MAD)");
    EXPECT_TRUE(choices[1]->isChecked());
    EXPECT_EQ(parts.beforeSeries->count(), 41);
    // The robust rule removes the 30.0, leaving 40 samples after analysis, while the drawing
    // before analysis keeps all 41.
    EXPECT_EQ(parts.afterSeries->count(), 40);
    const std::vector<double> robust = Ys(parts.afterSeries);
    EXPECT_LT(*std::max_element(robust.begin(), robust.end()), 30.0);
    // The rule recomputes the after collection itself, not just the chart.
    EXPECT_EQ(parts.resultsAfter->Sets[0].Count(), 40);
    // The one-sample set's mean is unaffected by the change of rule.
    EXPECT_EQ(parts.samplesGrid->Cells(2, 4), "7.5000");

    // Choosing the normal rule again restores all 41 samples, in both the collection and the
    // chart.
    choices[0]->trigger();
    EXPECT_EQ(parts.resultsAfter->Sets[0].Count(), 41);
    EXPECT_EQ(parts.afterSeries->count(), 41);
    EXPECT_EQ(Messages(), std::vector<std::string>{});
}

// A dangling link on the command line says so on the message's second line.
TEST_F(ResultsFormTest, ADanglingLinkIsReportedAsOne) {
    const std::string link = dir_.File("link.xml");
    // Creates a link whose target was never created.
    ASSERT_EQ(::symlink(dir_.File("gone.xml").c_str(), link.c_str()), 0);
    TResultsForm form(link, &ui_);
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"Incorrect format of XML-file\ncannot read " + link +
                                       ": it is a symbolic link to " + dir_.File("gone.xml") +
                                       ", which does not exist"});
}

TEST_F(ResultsFormTest, AMissingFileOnTheCommandLineIsReported) {
    // A missing file named on the command line is reported with its reason, unlike a missing file
    // chosen in the dialog. The window keeps its design caption.
    TResultsForm form(dir_.File("gone.xml"), &ui_);
    const TResultsForm::TParts parts = form.PartsForTests();
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"Incorrect format of XML-file\ncannot read " +
                                       dir_.File("gone.xml") + ": there is no such file"});
    EXPECT_EQ(form.windowTitle(), "Kalvona: Data Analyzer 1.2");
    // The grid is enabled though nothing was read, and no dialog was opened.
    EXPECT_TRUE(parts.samplesGrid->isEnabled());
    EXPECT_EQ(parts.samplesGrid->ColCount(), 2);
    EXPECT_EQ(parts.samplesGrid->Cells(1, 0), "");
    EXPECT_TRUE(ui_.OpenFileRequests().empty());
}

// A name that is not UTF-8 opens from the command line and from the dialog, and the
// caption shows it readably.
TEST_F(ResultsFormTest, OpensANameThatIsNotUtf8) {
    // The byte 0xE9 on its own is not valid UTF-8, yet the caption must show it as é.
    const std::string latin1 = dir_.File("caf\xE9.xml");
    test::WriteFile(latin1, kalvona::test::ReadFileBytes(kSmall));
    const QString caption = QString::fromUtf8("Kalvona: Data Analyzer - caf\xC3\xA9.xml");
    {
        TResultsForm form(latin1, &ui_);
        const TResultsForm::TParts parts = form.PartsForTests();
        EXPECT_EQ(form.windowTitle(), caption);
        EXPECT_EQ(parts.samplesGrid->ColCount(), 4);
    }
    ui_.QueueOpenFileName(latin1);
    TResultsForm form({}, &ui_);
    const TResultsForm::TParts parts = form.PartsForTests();
    parts.openButton->click();
    EXPECT_EQ(form.windowTitle(), caption);
    EXPECT_EQ(parts.samplesGrid->ColCount(), 4);
    // The small document was opened twice, once from the command line and once from the dialog,
    // and each opening reports its 2D failure.
    EXPECT_EQ(Messages(), std::vector<std::string>(2, kFailed2D));
}

// A document refused before parsing says why on the message's second line.
TEST_F(ResultsFormTest, ADocumentNestedTooDeeplyIsRefusedWithTheReason) {
    std::string deep = "<TestResults>";
    // Builds 100,000 nested elements with no closing tags. The depth is refused before the missing
    // end tags are reached, so the reason names the depth.
    for (int i = 0; i < 100'000; ++i) deep += "<a>";
    TResultsForm form(Write("deep.xml", deep), &ui_);
    // Column 205 is the 13 characters of the root tag plus 64 tags of three characters each.
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "Incorrect format of XML-file\n"
                              "elements nested deeper than 64 levels (line 1, column 205)"});
    EXPECT_EQ(form.windowTitle(), "Kalvona: Data Analyzer 1.2");
}

TEST_F(ResultsFormTest, TitleAndStatisticRowsAreDrawnOverTheGridsCells) {
    TResultsForm form(kSmall, &ui_);
    const TResultsForm::TParts parts = form.PartsForTests();
    form.show();
    QApplication::processEvents();
    // Takes the grid's own rendering after the shown window has processed its paint events.
    const QImage image = parts.samplesGrid->grab().toImage();
    const auto colourAt = [&](int column, int row) {
        const QRect cell = parts.samplesGrid->CellRect(column, row);
        // A pixel near the cell's right end, where no text reaches.
        return QColor(image.pixel(cell.right() - 2, cell.center().y())).rgb();
    };
    const auto whitePixels = [&](int column, int row) {
        const QRect cell = parts.samplesGrid->CellRect(column, row);
        int count = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                if (QColor(image.pixel(x, y)).lightness() > 230) ++count;
        return count;
    };
    // Title rows, statistic rows and the fixed column are olive; all other cells use the grid
    // colour.
    const QRgb olive = QColor(129, 145, 95).rgb();
    const QRgb grid = QColor(157, 177, 116).rgb();
    EXPECT_EQ(colourAt(1, 0), olive);
    EXPECT_EQ(colourAt(1, 4), olive);
    EXPECT_EQ(colourAt(2, 5), olive);
    EXPECT_EQ(colourAt(0, 4), olive);  // a fixed cell
    EXPECT_EQ(colourAt(1, 3), grid);
    EXPECT_EQ(colourAt(2, 6), grid);
    // A lightness above 230 counts as white, and only the statistic rows draw their text in white.
    EXPECT_GT(whitePixels(1, 4), 5);  // the mean in white
    EXPECT_EQ(whitePixels(1, 3), 0);  // other cells in black
}

// The bottom axis never holds more than a few dozen labels, not even for a moment between
// setting its range and its interval: Qt lays out a label per tick at once, so a label per
// sample would make a large set's chart cost the square of its samples.
TEST_F(ResultsFormTest, ChartAxesHoldFewLabelsInEveryState) {
    // A bare chart that is never shown, with zoom animation off so that each change reaches the
    // axes at once.
    TResultsChart chart;
    chart.SetAnimatedZoom(false);
    chart.resize(585, 265);
    double most = 0;
    // Records the largest number of tick intervals either axis has held. It is called on every
    // range change and every interval change, so passing states are measured too.
    const auto count = [&] {
        for (const QValueAxis* axis : {chart.BottomAxis(), chart.LeftAxis()})
            most = std::max(most, (axis->max() - axis->min()) / axis->tickInterval());
    };
    for (QValueAxis* axis : {chart.BottomAxis(), chart.LeftAxis()}) {
        QObject::connect(axis, &QValueAxis::rangeChanged, count);
        QObject::connect(axis, &QValueAxis::tickIntervalChanged, count);
    }
    // Before the chart is ever laid out, as --export-png draws it.
    chart.ShowValues(chart.BeforeSeries(), std::vector<double>(20'000, 3.0));
    chart.ShowValues(chart.AfterSeries(), std::vector<double>(19'990, 3.0));
    EXPECT_EQ(chart.BottomAxis()->max(), 20'000);
    EXPECT_FALSE(chart.RenderImage().isNull());
    // A pixel rectangle only a few samples wide.
    chart.ZoomToRect(QRect(100, 50, 20, 40));  // a few samples
    EXPECT_LT(chart.BottomAxis()->max() - chart.BottomAxis()->min(), 1000);
    chart.ScrollBy(QPoint(-200, 30));
    chart.UndoZoom();
    chart.ShowValues(chart.BeforeSeries(), std::vector<double>{1.0, 2.0});
    chart.ShowValues(chart.AfterSeries(), {});
    // With two samples the interval is one sample.
    EXPECT_EQ(chart.BottomAxis()->tickInterval(), 1);
    // At least one state held more than ten labels, which shows the counter ran, and no state held
    // more than fifty.
    EXPECT_GT(most, 10);
    EXPECT_LE(most, 50);
}

TEST_F(ResultsFormTest, ChartZoomsRestoresAndMovesWithTheMouse) {
    TResultsForm form(kSmall, &ui_);
    const TResultsForm::TParts parts = form.PartsForTests();
    TResultsChart& chart = *parts.chart;
    // Without animation, a zoom lands on its final ranges before the next check.
    chart.SetAnimatedZoom(false);
    form.show();
    QApplication::processEvents();
    const QRectF plot = chart.chart()->plotArea();
    // Sends one press, one move and one release to the chart's viewport, where the mouse input is
    // handled.
    const auto drag = [&](Qt::MouseButton button, QPointF from, QPointF to) {
        QMouseEvent press(QEvent::MouseButtonPress, from, chart.mapToGlobal(from), button, button,
                          Qt::NoModifier);
        QMouseEvent move(QEvent::MouseMove, to, chart.mapToGlobal(to), Qt::NoButton, button,
                         Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, to, chart.mapToGlobal(to), button,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(chart.viewport(), &press);
        QApplication::sendEvent(chart.viewport(), &move);
        QApplication::sendEvent(chart.viewport(), &release);
    };
    const auto ranges = [&] {
        return std::vector<double>{chart.BottomAxis()->min(), chart.BottomAxis()->max(),
                                   chart.LeftAxis()->min(), chart.LeftAxis()->max()};
    };
    // The full view spans the first set's 40 samples and the left axis from -1 to 20.
    const std::vector<double> full{1, 40, -1, 20};
    ASSERT_EQ(ranges(), full);

    // Down and to the right over the left half of the plot: zoom in.
    drag(Qt::LeftButton, plot.topLeft() + QPointF(1, 1), plot.center());
    std::vector<double> zoomed = ranges();
    // Dragging from the plot's top-left to its centre halves both axes: samples 1 to 20.5 and
    // values 9.5 to 20. Each bound may be off by up to half a unit, allowing for the one-pixel
    // offset and rounding.
    EXPECT_NEAR(zoomed[0], 1, 0.5);
    EXPECT_NEAR(zoomed[1], 20.5, 0.5);
    EXPECT_NEAR(zoomed[2], 9.5, 0.5);
    EXPECT_NEAR(zoomed[3], 20, 0.5);

    // The right button moves the view by the distance dragged.
    const QRectF zoomedPlot = chart.chart()->plotArea();
    // Drags a quarter of the plot's width to the right.
    drag(Qt::RightButton, zoomedPlot.center(),
         zoomedPlot.center() + QPointF(zoomedPlot.width() / 4, 0));
    const std::vector<double> moved = ranges();
    // The view shifts left by a quarter of its span, keeps its width exactly and leaves the
    // vertical range unchanged.
    EXPECT_NEAR(moved[0], zoomed[0] - (zoomed[1] - zoomed[0]) / 4, 0.3);
    EXPECT_NEAR(moved[1] - moved[0], zoomed[1] - zoomed[0], 1e-9);
    EXPECT_EQ(moved[2], zoomed[2]);

    // Up and to the left: the full view again. A short drag is a click and changes nothing.
    drag(Qt::LeftButton, plot.center(), plot.topLeft());
    EXPECT_EQ(ranges(), full);
    // A drag of five pixels each way is taken as a click.
    drag(Qt::LeftButton, plot.center(), plot.center() + QPointF(5, 5));
    EXPECT_EQ(ranges(), full);

    // A double click, and the Home key, restore the full view too.
    for (const bool homeKey : {false, true}) {
        drag(Qt::LeftButton, plot.topLeft() + QPointF(1, 1), plot.center());
        ASSERT_NE(ranges(), full);
        if (homeKey) {
            QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
            // The key goes to the chart widget itself, not to its viewport.
            QApplication::sendEvent(&chart, &home);
        } else {
            const QPointF at = plot.center();
            QMouseEvent click(QEvent::MouseButtonDblClick, at, chart.mapToGlobal(at),
                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(chart.viewport(), &click);
        }
        EXPECT_EQ(ranges(), full) << homeKey;
    }
}

TEST_F(ResultsFormTest, ExitClosesTheFormAndReleasesTheCollections) {
    TResultsForm form(kSmall, &ui_);
    const TResultsForm::TParts parts = form.PartsForTests();
    form.show();
    ASSERT_EQ(std::ssize(parts.resultsBefore->Sets), 3);
    // Exit hides the window and empties both the before and after collections.
    parts.exitButton->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(std::ssize(parts.resultsBefore->Sets), 0);
    EXPECT_EQ(std::ssize(parts.resultsAfter->Sets), 0);
}

}  // namespace
}  // namespace kalvona::analyzer
