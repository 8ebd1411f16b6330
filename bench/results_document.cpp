#include "bench/results_document.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "bench/atomic_file.h"
#include "bench/xml_printer.h"

namespace kalvona {
namespace {

namespace fs = std::filesystem;

void AppendTextElement(TiXmlNode& parent, const char* name, const std::string& text) {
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
    return fs::symlink_status(name, ec).type() != fs::file_type::not_found;
}

// Puts a copy of the stylesheet beside the document unless one is there. The copy is a
// convenience for viewing the document in a browser, so every failure is silent.
void CopyStylesheetIfAbsent(const std::string& source) {
    if (source.empty() || NameTaken(kStylesheetFileName)) return;
    std::ifstream in(source, std::ios::binary);
    if (!in) return;
    const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return;
    WriteFileAtomically(kStylesheetFileName, content, Existing::Keep);
}

}  // namespace

std::string FormatSample(double sample) {
    // to_chars never consults the locale and rounds exactly as printf does. "%3.8f" pads
    // to three characters, which every result (at least "0.00000000", or "nan"/"inf")
    // already has.
    char buffer[400];  // the largest double has 309 integer digits
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, sample, std::chars_format::fixed, 8);
    return std::string(buffer, result.ptr);
}

void ResultsSet::PutHeader(const std::string& testMode, const std::string& deviceName, int nBuffers,
                           int sampleRate) {
    AppendTextElement(element_, "TestMode", testMode);
    AppendTextElement(element_, "DeviceName", deviceName);
    AppendTextElement(element_, "nBuffers", std::to_string(nBuffers));
    AppendTextElement(element_, "SampleRate", std::to_string(sampleRate));
}

void ResultsSet::AppendResult(double sample) {
    TiXmlNode* result = element_.InsertEndChild(TiXmlElement("Result"));
    AppendTextElement(*result, "Data", FormatSample(sample));
}

void ResultsSet::AppendResults(std::span<const float> samples) {
    for (const float sample : samples) AppendResult(sample);
}

TiXmlDocument BuildResultsDocument(const BenchSettings& settings, const ResultsSet& emptyTest,
                                   const ResultsSet& test2D, const ResultsSet& test3DHardware,
                                   const ResultsSet& testEax, bool externalWave,
                                   const std::string& dateTime, const std::string& cpuDescription) {
    TiXmlDocument document;
    document.InsertEndChild(TiXmlDeclaration("1.0", "", ""));
    TiXmlUnknown stylesheet;
    stylesheet.SetValue(std::string("?xml:stylesheet type=\"text/xsl\" href=\"") +
                        kStylesheetFileName + "\"?");
    document.InsertEndChild(stylesheet);

    TiXmlNode* root = document.InsertEndChild(TiXmlElement("TestResults"));
    AppendTextElement(*root, "Version", kResultsVersion);
    AppendTextElement(*root, "DateTime", dateTime);
    AppendTextElement(*root, "CPU", cpuDescription);
    AppendTextElement(
        *root, "Wave",
        externalWave ? "Using external wave file" : "Using internal synth file pattern");
    root->InsertEndChild(emptyTest.Element());
    if (settings.run2D != 0) root->InsertEndChild(test2D.Element());
    if (settings.run3DHardware != 0) root->InsertEndChild(test3DHardware.Element());
    if (settings.runEax != 0) root->InsertEndChild(testEax.Element());
    return document;
}

std::string FindInstalledStylesheet() {
    return platform::FindInstalledDataFile(kStylesheetFileName);
}

platform::UserInterface& ResultsWriter::Ui() const {
    return ui_ != nullptr ? *ui_ : platform::CurrentUserInterface();
}

std::string ResultsWriter::SaveResults(const BenchSettings& settings, const ResultsSet& emptyTest,
                                       const ResultsSet& test2D, const ResultsSet& test3DHardware,
                                       const ResultsSet& testEax, bool batch, bool externalWave) {
    using platform::MessageIcon;
    platform::UserInterface& ui = Ui();
    try {
        const LocalTime now = timeSource_();
        const std::string fileName = ResultsFileName(now, batch);
        const std::string dateTime = ResultsDateTimeText(now);

        const TiXmlDocument document =
            BuildResultsDocument(settings, emptyTest, test2D, test3DHardware, testEax, externalWave,
                                 dateTime, cpuDescription_);

        // The old document of the same name is replaced only once the new one is complete.
        const AtomicWriteResult written =
            WriteFileAtomically(fileName, PrintXmlDocument(document), Existing::Replace);
        switch (written.status) {
            case AtomicWriteResult::Status::Written:
                break;
            case AtomicWriteResult::Status::PlaceFailed:
                ui.ShowMessage(SystemErrorText(written.error), "Error", MessageIcon::Error);
                return std::string();
            case AtomicWriteResult::Status::WriteFailed:
                ui.ShowMessage("Cannot save " + fileName, "Error", MessageIcon::Error);
                return std::string();
        }

        CopyStylesheetIfAbsent(stylesheetSource_ ? *stylesheetSource_ : FindInstalledStylesheet());

        // The analyzer inherits our current directory, so the bare name finds the file.
        // Whether it starts is not reported: the document is saved either way.
        const std::string analyzer = platform::FindProgram(analyzerProgram_);
        if (!analyzer.empty()) ui.Launch(analyzer, {fileName});
        return fileName;
    } catch (...) {
        ui.ShowMessage("Exception (I/O) error (SaveResults).", "Exception error",
                       MessageIcon::Error);
        return std::string();
    }
}

}  // namespace kalvona
