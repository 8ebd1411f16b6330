// KalvonaDataAnalyzer's command line as a careless or hurried user meets it: outputs that
// name an input, documents with sets of one sample or none, the outlier rules, files that
// cannot be read and outputs that cannot be written. Each case runs the real program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/analyzer/results_fixture.h"
#include "tests/support/temp_dir.h"

namespace kalvona::analyzer {
namespace {

using test::Alternating;
using test::DocumentBytes;
using test::MakeSet;

struct TRun {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs the program with `arguments`, its file size limited to `fileSizeLimit` bytes when
// that is not 0 (writing past it fails with EFBIG, as on a full disk).
TRun RunProgram(const std::vector<std::string>& arguments, const std::string& dir,
                rlim_t fileSizeLimit = 0) {
    const std::string out = dir + "/.stdout";
    const std::string err = dir + "/.stderr";
    std::vector<std::string> words = {KALVONA_ANALYZER_PROGRAM};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(o, 1);
        ::dup2(e, 2);
        // The signal of a write beyond the limit as a shell leaves it: the program itself
        // must turn it into a failed write.
        ::signal(SIGXFSZ, SIG_DFL);
        if (fileSizeLimit != 0) {
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    TRun run;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = kalvona::test::ReadFileBytes(out);
    run.err = kalvona::test::ReadFileBytes(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return run;
}

class CommandSafetyTest : public ::testing::Test {
  protected:
    CommandSafetyTest() {
        const std::vector<double> samples = Alternating(12, 1.0, 1.5);
        for (const char* name : {"Batch_1.xml", "Batch_2.xml", "Batch_3.xml"}) {
            documents_.push_back(test::WriteFile(
                dir_.File(name), DocumentBytes({MakeSet("Empty CPU test", 0, 0, samples),
                                                MakeSet("DirectSound 2D", 8, 44100, samples)})));
            originals_.push_back(kalvona::test::ReadFileBytes(documents_.back()));
        }
    }
    void ExpectDocumentsUntouched() const {
        for (std::size_t i = 0; i < documents_.size(); ++i)
            EXPECT_EQ(kalvona::test::ReadFileBytes(documents_[i]), originals_[i]) << documents_[i];
    }
    TRun Run(const std::vector<std::string>& arguments, rlim_t fileSizeLimit = 0) {
        return RunProgram(arguments, dir_.Path().string(), fileSizeLimit);
    }

    kalvona::test::TempDir dir_;
    std::vector<std::string> documents_;
    std::vector<std::string> originals_;
};

// An output never replaces an input: by its name, through a link, or as a hard link.
TEST_F(CommandSafetyTest, AnOutputThatIsAnInputIsRefused) {
    const std::string& a = documents_[0];
    const std::string& b = documents_[1];
    const std::string& c = documents_[2];
    ASSERT_EQ(::symlink(a.c_str(), dir_.File("chart.png").c_str()), 0);
    ASSERT_EQ(::link(b.c_str(), dir_.File("table.csv").c_str()), 0);
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        const char* reason;
    } cases[] = {
        {"a pattern after --csv", {"--compare", "--csv", a, b, c}, "refusing to write an output"},
        {"a pattern after --csv=", {"--compare", "--csv=" + a, b, c}, "ending in .xml"},
        {"--export-png X.xml Y.xml", {"--export-png", a, b}, "ending in .xml"},
        {"--compare ... --export-png naming an input",
         {"--compare", a, b, "--export-png", b},
         "ending in .xml"},
        {"a link to an input",
         {"--compare", a, b, "--export-png", dir_.File("chart.png")},
         "the same file under another name"},
        {"a hard link to an input",
         {"--compare", a, b, "--csv", dir_.File("table.csv")},
         "which is one of the documents read"},
        {"a link given to --export-png",
         {"--export-png", a, dir_.File("chart.png")},
         "the same file under another name"},
        {"both outputs one file",
         {"--compare", a, "--csv", dir_.File("t.out"), "--export-png", dir_.File("t.out")},
         "name the same file"},
        {"both outputs one new file, spelt two ways",
         {"--compare", a, "--csv", dir_.File("t.out"), "--export-png",
          dir_.Path().string() + "/./t.out"},
         "name the same file"},
        {"both outputs one new file, through the directory's parent",
         {"--compare", a, "--csv", dir_.File("t.out"), "--export-png",
          dir_.Path().string() + "/../" + dir_.Path().filename().string() + "/t.out"},
         "name the same file"},
    };
    for (const auto& c2 : cases) {
        SCOPED_TRACE(c2.name);
        const TRun run = Run(c2.arguments);
        EXPECT_EQ(run.code, 2);
        EXPECT_NE(run.err.find(c2.reason), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        ExpectDocumentsUntouched();
    }
    EXPECT_FALSE(std::filesystem::exists(dir_.File("t.out")));
}

// A set of one sample shows its mean and no deviation, a set without samples shows as
// empty; neither refuses the document. --compare names what it left out and exits 1.
TEST_F(CommandSafetyTest, SetsOfOneSampleOrNoneAreShown) {
    const std::string few = test::WriteFile(
        dir_.File("few.xml"), DocumentBytes({MakeSet("Empty CPU test", 0, 0, {7.5}),
                                             MakeSet("DirectSound 2D", 16, 44100, {})}));
    const TRun summary = Run({"--summary", few});
    EXPECT_EQ(summary.code, 0) << summary.err;
    EXPECT_EQ(summary.out,
              "Testing Mode: Empty CPU test\nDevice Name: Sound Card (card.sys)\n"
              "Number of Buffers: 0\nSample Rate: 0\nMean of Distribution: 7.5000\n"
              "Standard Deviation: (undefined)\nSamples: 1 -> 1\n\n"
              "Testing Mode: DirectSound 2D\nDevice Name: Sound Card (card.sys)\n"
              "Number of Buffers: 16\nSample Rate: 44100\nMean of Distribution: (no samples)\n"
              "Standard Deviation: (undefined)\nSamples: 0 -> 0\n");

    const std::string missing = dir_.File("missing.xml");
    const TRun compare = Run({"--compare", few, missing, documents_[0]});
    EXPECT_EQ(compare.code, 1);
    EXPECT_NE(compare.out.find(
                  few + ",Sound Card (card.sys),Empty CPU test,0,0,1,1,7.5,7.5,,0,,,,,,,,,,,,,\r\n"),
              std::string::npos)
        << compare.out;
    EXPECT_NE(compare.out.find(
                  few + ",Sound Card (card.sys),DirectSound 2D,16,44100,0,0,,,,,,,,,,,,,,,,,\r\n"),
              std::string::npos)
        << compare.out;
    EXPECT_NE(compare.out.find(documents_[0]), std::string::npos);
    EXPECT_NE(compare.err.find(missing + ": Incorrect format of XML-file (cannot read " + missing +
                               ": there is no such file)"),
              std::string::npos)
        << compare.err;
    EXPECT_NE(compare.err.find("1 of 3 files left out of the comparison"), std::string::npos);
}

// 40 samples around 8 % and one at 30 %: the normal rule keeps all 41, the robust one
// removes the 30 % sample, in every command that analyses.
TEST_F(CommandSafetyTest, TheOutlierAtThirtyPercentInBothViews) {
    std::vector<double> samples;
    for (int i = 0; i < 40; ++i) samples.push_back(8.0 + 0.1 * ((i * 7) % 11 - 5));
    samples.insert(samples.begin() + 23, 30.0);
    const std::string file = test::WriteFile(
        dir_.File("spike.xml"), DocumentBytes({MakeSet("Empty CPU test", 0, 0, samples)}));
    const struct {
        std::vector<std::string> arguments;
        const char* expected;  // in standard output
    } cases[] = {
        {{"--summary", file}, "Samples: 41 -> 41\n"},
        {{"--summary", file, "--outliers", "normal"}, "Samples: 41 -> 41\n"},
        {{"--summary", file, "--outliers", "robust"}, "Samples: 41 -> 40\n"},
        {{"--summary", "--outliers=robust", file}, "Samples: 41 -> 40\n"},
        {{"--compare", file}, ",Empty CPU test,0,0,41,41,"},
        {{"--compare", "--outliers", "robust", file}, ",Empty CPU test,0,0,41,40,"},
    };
    for (const auto& c : cases) {
        const TRun run = Run(c.arguments);
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_NE(run.out.find(c.expected), std::string::npos) << run.out;
    }
    EXPECT_EQ(Run({"--summary", file, "--outliers", "tukey"}).code, 2);
    const std::string png = dir_.File("robust.png");
    EXPECT_EQ(Run({"--export-png", file, png, "--outliers", "robust"}).code, 0);
    EXPECT_EQ(QImage(QString::fromStdString(png)).size(), QSize(585, 265));
}

// Files that cannot be read say what happened, on the second line.
TEST_F(CommandSafetyTest, UnreadableFilesSayWhatHappened) {
    const std::string link = dir_.File("link.xml");
    ASSERT_EQ(::symlink(dir_.File("gone.xml").c_str(), link.c_str()), 0);
    const struct {
        std::string file;
        std::string reason;
    } cases[] = {
        {dir_.File("missing.xml"),
         "cannot read " + dir_.File("missing.xml") + ": there is no such file"},
        {link, "cannot read " + link + ": it is a symbolic link to " + dir_.File("gone.xml") +
                   ", which does not exist"},
    };
    for (const auto& c : cases) {
        const TRun run = Run({"--summary", c.file});
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err, "Incorrect format of XML-file\n" + c.reason + "\n");
    }
}

// An output that cannot be written whole leaves the old file as it was and no temporary;
// an output that is a symbolic link is not written through.
TEST_F(CommandSafetyTest, OutputsAreWrittenWholeOrNotAtAll) {
    const std::string png = dir_.File("chart.png");
    const std::string csv = dir_.File("table.csv");
    ASSERT_EQ(Run({"--export-png", documents_[0], png}).code, 0);
    ASSERT_EQ(Run({"--compare", documents_[0], "--csv", csv}).code, 0);
    const std::string oldPng = kalvona::test::ReadFileBytes(png);
    const std::string oldCsv = kalvona::test::ReadFileBytes(csv);
    ASSERT_GT(oldPng.size(), 2000u);

    // A disk that takes 1000 bytes more: the new files do not fit.
    const TRun full = Run({"--export-png", documents_[1], png, "--set", "2"}, 1000);
    EXPECT_EQ(full.code, 1);
    EXPECT_NE(full.err.find("cannot write " + png + ": File too large"), std::string::npos)
        << full.err;
    const TRun fullCsv =
        Run({"--compare", documents_[0], documents_[1], "--csv", csv, "--export-png", png}, 100);
    EXPECT_EQ(fullCsv.code, 1);
    EXPECT_EQ(kalvona::test::ReadFileBytes(png), oldPng);
    EXPECT_EQ(kalvona::test::ReadFileBytes(csv), oldCsv);

    const std::string target = dir_.File("target.png");
    const std::string link = dir_.File("link.png");
    test::WriteFile(target, "keep");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    const TRun linked = Run({"--export-png", documents_[0], link});
    EXPECT_EQ(linked.code, 1);
    EXPECT_NE(linked.err.find("it is a symbolic link"), std::string::npos) << linked.err;
    EXPECT_EQ(kalvona::test::ReadFileBytes(target), "keep");

    // The temporary of a save that was killed (its process has ended) goes with the next
    // save in its directory; one of a live process stays.
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    const std::string mark = std::string(".kalvona-analyzer-") + host + "-";
    const std::string stale =
        test::WriteFile(png + mark + std::to_string(ended) + ".tmp", "half a chart");
    const std::string live =
        test::WriteFile(csv + mark + std::to_string(::getpid()) + ".tmp", "half a table");
    EXPECT_EQ(Run({"--export-png", documents_[0], png}).code, 0);
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(live));
    std::filesystem::remove(live);

    // Nothing but the files named here is left in the directory.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"Batch_1.xml", "Batch_2.xml", "Batch_3.xml", "chart.png",
                                        "link.png", "table.csv", "target.png"}));
}

}  // namespace
}  // namespace kalvona::analyzer
