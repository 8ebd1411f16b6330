/*
 * Turns the gathered ResultsSets into one XML results document and saves it under a fresh name,
 * never over an existing entry. Save stamps the time once, builds and prints the document, and
 * first recovers or removes what killed saves left in the output directory. It then places the
 * bytes under the first free numbered name whose companion names it can reserve too. If that
 * fails, it copies the bytes into a recovery directory instead. Save leaves the recovery copy and
 * the reserved companions in lastRecoveryFile_ and lastReservedCompanions_, and OnDocument must
 * read them straight after Save, before the next save clears them.
 */
#include "bench/results/results_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <system_error>

#include "bench/results/atomic_file.h"
#include "bench/results/xml_printer.h"
#include "common/log.h"
#include "common/safe_text.h"
#include "results_format/results_format.h"

namespace kalvona {
namespace {

namespace fs = std::filesystem;

void AppendTextElement(TiXmlNode& parent, const char* name, const std::string& text) {
    // InsertEndChild inserts a copy and returns the node now in the tree, so the text goes under
    // that copy, not under the temporary element.
    TiXmlNode* child = parent.InsertEndChild(TiXmlElement(name));
    child->InsertEndChild(TiXmlText(text));
}

// The system's text for an errno value, in the user's language.
std::string SystemErrorText(int error) {
    return std::generic_category().message(error);
}

// Whether anything (file, directory, dangling link) carries `name`.
bool NameTaken(const std::string& name) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as taken. A status that
    // cannot be read (other than "not found") gives file_type::none and also counts as taken.
    return fs::symlink_status(name, ec).type() != fs::file_type::not_found;
}

// Puts a copy of the stylesheet beside the document (as `target`) unless one is there. The
// copy is a convenience for viewing the document in a browser, so every failure is silent.
void CopyStylesheetIfAbsent(const std::string& source, const std::string& target) {
    // An empty source means no installed stylesheet was found, so nothing is copied.
    if (source.empty() || NameTaken(target)) return;
    std::ifstream in(source, std::ios::binary);
    if (!in) return;
    const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Reading to the end sets failbit along with eofbit, so only bad() tells a read error apart
    // from a normal end.
    if (in.bad()) return;
    // Keep makes a stylesheet that appeared since the NameTaken check win: the write then fails
    // with EEXIST and is ignored.
    WriteFileAtomically(target, content, Existing::Keep);
}

// Removes `name` only when it is still an empty regular file of ours (a reservation that
// nothing has filled).
void RemoveReservation(const std::string& name) {
    struct stat info {};
    // lstat does not follow links. A reservation a twin has since written into has a nonzero size,
    // so it stays.
    if (lstat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
        info.st_size == 0) {
        unlink(name.c_str());
    }
}

// Takes the companions' names of `name` ("X.xml" -> "X.json") as empty files of ours, created
// exclusively (never an existing entry of any kind). False, with nothing taken, when one of
// them is taken already.
bool ReserveCompanions(const std::string& name, const std::vector<std::string>& extensions,
                       std::vector<std::string>& reserved) {
    reserved.clear();
    // "Kalvona_x.xml" with {".json"} gives "Kalvona_x.json". A name without a dot keeps its whole
    // text as the stem, since substr(0, npos) takes everything.
    const std::string stem = name.substr(0, name.rfind('.'));
    for (const std::string& extension : extensions) {
        const std::string companion = stem + extension;
        const int fd =
            open(companion.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            // Rolls back the reservations taken so far, so a false result leaves no empty files
            // behind.
            for (const std::string& taken : reserved) RemoveReservation(taken);
            reserved.clear();
            return false;
        }
        close(fd);
        reserved.push_back(companion);
    }
    return true;
}

}  // namespace

std::string FormatSample(double sample) {
    // to_chars never consults the locale and rounds exactly as printf does. "%3.8f" pads
    // to three characters, which every result (at least "0.00000000", or "nan"/"inf")
    // already has.
    char buffer[400];  // the largest double has 309 integer digits
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, sample, std::chars_format::fixed, 8);
    // to_chars writes no terminator, so the string ends at result.ptr. For example, 1.5 gives
    // "1.50000000".
    return std::string(buffer, result.ptr);
}

void ResultsSet::PutHeader(const std::string& testMode, const std::string& deviceName, int nBuffers,
                           int sampleRate) {
    // The four header values become text children in this order, and the numbers are written in
    // decimal by to_string.
    AppendTextElement(element_, results_format::kTestMode.data(), testMode);
    AppendTextElement(element_, results_format::kDeviceName.data(), deviceName);
    AppendTextElement(element_, results_format::kNBuffers.data(), std::to_string(nBuffers));
    AppendTextElement(element_, results_format::kSampleRate.data(), std::to_string(sampleRate));
}

void ResultsSet::AppendResult(double sample) {
    TiXmlNode* result = element_.InsertEndChild(TiXmlElement(results_format::kResult.data()));
    // Each sample becomes its own result element holding one data element.
    AppendTextElement(*result, results_format::kData.data(), FormatSample(sample));
}

void ResultsSet::AppendResults(std::span<const float> samples) {
    // Each float is widened to double before formatting: 0.1f becomes 0.100000001490116…, which
    // prints as "0.10000000".
    for (const float sample : samples) AppendResult(sample);
}

TiXmlDocument BuildResultsDocument(std::span<const ResultsSet* const> sets, bool externalWave,
                                   const std::string& dateTime, const std::string& cpuDescription) {
    TiXmlDocument document;
    document.InsertEndChild(TiXmlDeclaration("1.0", "", ""));
    TiXmlUnknown stylesheet;
    // TinyXML prints an unknown node as "<" + value + ">", so this value yields the processing
    // instruction "<?xml:stylesheet …?>".
    stylesheet.SetValue(std::string("?xml:stylesheet type=\"text/xsl\" href=\"") +
                        kStylesheetFileName + "\"?");
    document.InsertEndChild(stylesheet);

    TiXmlNode* root = document.InsertEndChild(TiXmlElement(results_format::kTestResults.data()));
    AppendTextElement(*root, results_format::kVersion.data(), kResultsVersion);
    AppendTextElement(*root, results_format::kDateTime.data(), dateTime);
    AppendTextElement(*root, results_format::kCpu.data(), cpuDescription);
    AppendTextElement(
        *root, results_format::kWave.data(),
        externalWave ? "Using external wave file" : "Using internal synth file pattern");
    // Each set's element is inserted as a copy, so the sets stay the caller's and unchanged.
    for (const ResultsSet* set : sets) root->InsertEndChild(set->Element());
    return document;
}

std::vector<const ResultsSet*> DocumentSets(const ModeSelection& modes, const ResultsSet& emptyTest,
                                            std::span<const ResultsSet> modeSets) {
    // The empty test always comes first. A mode set follows only when its mode is selected, and
    // modeSets[i] belongs to kTestModeRows[i]. A shorter span simply yields fewer sets.
    std::vector<const ResultsSet*> sets{&emptyTest};
    for (std::size_t i = 0; i < kTestModeCount && i < modeSets.size(); ++i) {
        if (modes.Has(kTestModeRows[i].mode)) sets.push_back(&modeSets[i]);
    }
    return sets;
}

std::string FindInstalledStylesheet() {
    return platform::FindInstalledDataFile(kStylesheetFileName);
}

bool IsCompleteResultsDocument(std::string_view bytes) {
    // Only the start and the closing root tag with its CRLF are checked, so a document cut off
    // mid-write fails this test.
    return bytes.starts_with("<?xml") && bytes.ends_with("</TestResults>\r\n");
}

std::vector<std::string> RecoveryDirectories() {
    std::vector<std::string> directories;
    const char* temporary = std::getenv("TMPDIR");
    // TMPDIR is used only when it is absolute, otherwise /tmp. KeepForRecovery tries the
    // directories in this order, so the temporary directory comes before HOME.
    directories.push_back(temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp");
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        directories.push_back(home);
    }
    return directories;
}

ResultsWriter::ResultsWriter(const std::string& cpuDescription)
    : cpuDescription_(SafeDisplayText(cpuDescription)) {}

void ResultsWriter::Notice(const std::string& text) const {
    WriteLogF("%s\n", text.c_str());
    if (notice_) {
        notice_(text);
    } else {
        std::cerr << "KalvonaCpuBench: " << text << std::endl;
    }
}

void ResultsWriter::RecoverInterruptedSaves(const std::string& directory) const {
    std::vector<std::string> recovered;
    RemoveStaleTemporaries(
        directory,
        [](const std::string&, std::string_view content) {
            return IsCompleteResultsDocument(content);
        },
        &recovered);
    for (const std::string& name : recovered) {
        Notice("an interrupted save had left a complete results document; it is kept as " +
               fs::absolute(name).lexically_normal().string());
    }
}

std::string ResultsWriter::KeepForRecovery(const std::string& fileName,
                                           std::string_view bytes) const {
    const std::vector<std::string> directories =
        recoveryDirectories_ ? *recoveryDirectories_ : RecoveryDirectories();
    for (const std::string& directory : directories) {
        std::error_code ec;
        const fs::path where = fs::absolute(directory, ec);
        // A directory that cannot be made absolute is skipped, not treated as a failure.
        if (ec) continue;
        RecoverInterruptedSaves(where.string());
        const auto nameFor = [&](int number) {
            return (where / NumberedFileName(fileName, number)).string();
        };
        // Companions are not reserved here. The first directory that takes the file wins, and an
        // empty result means none did.
        const NewFileResult kept = WriteNewFileAtomically(nameFor, bytes);
        if (kept.Ok()) return kept.fileName;
    }
    return {};
}

std::string ResultsWriter::InOutputDirectory(const std::string& name) const {
    // An empty output directory leaves the name relative to the current directory.
    return outputDirectory_.empty() ? name : (fs::path(outputDirectory_) / name).string();
}

platform::UserInterface& ResultsWriter::Ui() const {
    return ui_ != nullptr ? *ui_ : platform::CurrentUserInterface();
}

std::string ResultsWriter::SaveResults(std::span<const ResultsSet* const> sets, bool batch,
                                       bool externalWave) {
    LocalTime savedAt;
    return Save(sets, batch, externalWave, savedAt);
}

void ResultsWriter::OnDocument(bench::RunDocument& document) {
    // Save has just refilled lastRecoveryFile_ and lastReservedCompanions_ for this very document,
    // so they are read here before anything else can save. After the move the vector is cleared,
    // so it is empty again whatever the move left in it.
    document.fileName =
        Save(document.sets, document.batch, document.externalWave, document.savedAt);
    document.saved = !document.fileName.empty();
    document.recoveryFile = document.saved ? std::string() : lastRecoveryFile_;
    document.reservedCompanions = std::move(lastReservedCompanions_);
    lastReservedCompanions_.clear();
}

std::string ResultsWriter::Save(std::span<const ResultsSet* const> sets, bool batch,
                                bool externalWave, LocalTime& savedAt) {
    using platform::MessageIcon;
    platform::UserInterface& ui = Ui();
    // Cleared first, so a failed save or an exception never hands on the previous document's
    // recovery file or companions.
    lastRecoveryFile_.clear();
    lastReservedCompanions_.clear();
    try {
        // Taken once, so the file name and the date text inside the document describe the same
        // moment.
        const LocalTime now = timeSource_();
        savedAt = now;
        const std::string fileName = ResultsFileName(now, batch);
        const std::string dateTime = ResultsDateTimeText(now);

        const TiXmlDocument document =
            BuildResultsDocument(sets, externalWave, dateTime, cpuDescription_);
        const std::string bytes = PrintXmlDocument(document);

        RecoverInterruptedSaves(outputDirectory_.empty() ? "." : outputDirectory_);

        // Never over anything: a taken name (or one whose companions are taken) gets a number.
        // The companions' names are taken with the document's, so that a twin written after
        // the document always finds its name free (no one can take it in between).
        std::vector<std::string> reserved;
        const auto usable = [this, &reserved](const std::string& name) {
            // ReserveCompanions clears `reserved` first, so it always holds only the reservations
            // of the latest candidate. release then undoes those for a name the document did not
            // get.
            return ReserveCompanions(name, companionExtensions_, reserved);
        };
        const auto release = [&reserved](const std::string&) {
            for (const std::string& taken : reserved) RemoveReservation(taken);
            reserved.clear();
        };
        const auto nameFor = [this, &fileName](int number) {
            return InOutputDirectory(NumberedFileName(fileName, number));
        };
        // If "Kalvona_x.xml" or one of its companions is taken, the next name tried is
        // "Kalvona_x_2.xml", and so on, for at most 1000 names.
        const NewFileResult written = WriteNewFileAtomically(nameFor, bytes, usable, 1000, release);
        lastReservedCompanions_ = written.Ok() ? reserved : std::vector<std::string>();
        if (!written.Ok()) {
            const std::string reason = SystemErrorText(written.error);
            WriteLogF("ERROR: Cannot save %s: %s\n", fileName.c_str(), reason.c_str());
            std::string text = "Cannot save " + fileName + "\n" + reason;
            // The bytes are already printed, so a failed placement still tries to keep them
            // elsewhere before telling the user.
            lastRecoveryFile_ = KeepForRecovery(fileName, bytes);
            if (!lastRecoveryFile_.empty()) {
                WriteLogF("Results kept in %s\n", lastRecoveryFile_.c_str());
                text += "\nThe results were kept in " + lastRecoveryFile_;
            } else {
                WriteLog("ERROR: Cannot save the results anywhere else either\n");
                text += "\nThe results could not be kept anywhere else either.";
            }
            ui.ShowMessage(text, "Error", MessageIcon::Error);
            return std::string();
        }
        // The name it got, as the output directory holds it.
        const std::string savedName = outputDirectory_.empty()
                                          ? written.fileName
                                          : fs::path(written.fileName).filename().string();
        if (savedName != fileName) {
            Notice(fileName + " is taken; the results were saved as " + savedName);
        }

        // A missing or failed stylesheet copy never affects the result of the save.
        CopyStylesheetIfAbsent(stylesheetSource_ ? *stylesheetSource_ : FindInstalledStylesheet(),
                               InOutputDirectory(kStylesheetFileName));

        // The analyzer inherits our current directory: the name as reached from there finds
        // the file. Whether it starts is not reported: the document is saved either way.
        const std::string analyzer = platform::FindProgram(analyzerProgram_);
        // The analyzer gets written.fileName rather than savedName, because that name is reachable
        // from the inherited current directory.
        if (!analyzer.empty()) ui.Launch(analyzer, {written.fileName});
        return savedName;
    } catch (...) {
        // Any exception anywhere in the save ends as an empty name after this message.
        ui.ShowMessage("Exception (I/O) error (SaveResults).", "Exception error",
                       MessageIcon::Error);
        return std::string();
    }
}

}  // namespace kalvona
