#include "platform/ui/qt_open_file_panel.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/ui/native_file_name.h"

namespace kalvona::platform {
namespace {

// The panel's widgets, and the view the panel changes them through.
class PanelWidget final : public QWidget, public OpenFilePanelView {
  public:
    PanelWidget(const OpenFilePanel& panel, QFileDialog* dialog)
        : QWidget(dialog), dialog_(dialog) {
        setObjectName(kOpenFilePanelObjectName);
        auto* grid = new QGridLayout(this);
        grid->setContentsMargins(0, 0, 0, 0);
        option_ = new QCheckBox(QString::fromStdString(panel.OptionCaption()), this);
        grid->addWidget(option_, 0, 0, 1, 2);
        const QString initialText = QString::fromStdString(panel.InitialLineText());
        int row = 1;
        for (const std::string& label : panel.LineLabels()) {
            auto* caption = new QLabel(QString::fromStdString(label), this);
            auto* text = new QLabel(initialText, this);
            // Long texts (a long byte count, a long format name) may be copied from the panel.
            text->setTextInteractionFlags(Qt::TextSelectableByMouse);
            grid->addWidget(caption, row, 0);
            grid->addWidget(text, row, 1);
            lines_.push_back({caption, text});
            ++row;
        }
        grid->setColumnStretch(1, 1);
    }

    void SetLineText(std::size_t line, const std::string& text) override {
        if (line < lines_.size()) lines_[line].text->setText(QString::fromStdString(text));
    }
    void SetLinesEnabled(bool enabled) override {
        for (const Line& line : lines_) {
            line.caption->setEnabled(enabled);
            line.text->setEnabled(enabled);
        }
    }
    void SetOptionEnabled(bool enabled) override { option_->setEnabled(enabled); }
    // As before any selection: every text at the panel's initial text, enabled.
    void Clear(const OpenFilePanel& panel) {
        const QString initialText = QString::fromStdString(panel.InitialLineText());
        for (const Line& line : lines_) line.text->setText(initialText);
        SetLinesEnabled(true);
    }
    bool OptionChecked() const override { return option_->isChecked(); }
    void SetOpenEnabled(bool enabled) override {
        const auto* buttons = dialog_->findChild<QDialogButtonBox*>();
        if (buttons == nullptr) return;
        if (QPushButton* open = buttons->button(QDialogButtonBox::Open)) open->setEnabled(enabled);
    }

  private:
    struct Line {
        QLabel* caption;
        QLabel* text;
    };
    QFileDialog* dialog_;
    QCheckBox* option_ = nullptr;
    std::vector<Line> lines_;
};

}  // namespace

bool PanelFileDialog::Refused(const QString& path) const {
    // Folders are entered, not answered: only files are the panel's to refuse. The panel is
    // asked about the file's own bytes, which need not be UTF-8.
    if (panel_ == nullptr) return false;
    const std::string native = NativeFileName(path);
    std::error_code error;
    return std::filesystem::is_regular_file(native, error) && !panel_->Accepts(native);
}

void PanelFileDialog::SetPanel(OpenFilePanel* panel) {
    panel_ = panel;
    // Qt's dialog enables Open itself whenever the typed name or the selection changes; these
    // connections are made after its own, so they have the last word.
    // Qt's own dialog names its file name field "fileNameEdit".
    auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (name == nullptr) name = findChild<QLineEdit*>();
    if (name != nullptr) {
        connect(name, &QLineEdit::textChanged, this, [this] { UpdateOpenButton(); });
    }
    connect(this, &QFileDialog::currentChanged, this, [this] { UpdateOpenButton(); });
}

void PanelFileDialog::UpdateOpenButton() {
    const QStringList chosen = selectedFiles();
    if (chosen.isEmpty() || !Refused(chosen.front())) return;
    if (auto* buttons = findChild<QDialogButtonBox*>()) {
        if (QPushButton* open = buttons->button(QDialogButtonBox::Open)) open->setEnabled(false);
    }
}

void PanelFileDialog::accept() {
    const QStringList chosen = selectedFiles();
    for (const QString& path : chosen) {
        if (Refused(path)) return;
    }
    // Qt's own check looks for a file by the UTF-8 spelling of its text and would answer
    // "File not found" for a name whose bytes are not UTF-8 (shown readably, "café.wav" for
    // "caf\xE9.wav"). Files that exist by their own bytes are answered here.
    const bool existing =
        fileMode() == QFileDialog::ExistingFile || fileMode() == QFileDialog::ExistingFiles;
    bool byBytesOnly = existing && !chosen.isEmpty();
    for (const QString& path : chosen) {
        std::error_code error;
        byBytesOnly = byBytesOnly && !QFileInfo::exists(path) &&
                      std::filesystem::is_regular_file(NativeFileName(path), error);
    }
    if (byBytesOnly) {
        QDialog::accept();
        return;
    }
    QFileDialog::accept();
}

QWidget* AttachOpenFilePanel(QFileDialog& dialog, OpenFilePanel& panel) {
    auto* widget = new PanelWidget(panel, &dialog);
    // Qt's own dialog lays itself out on a grid: the panel takes a new row across all of it,
    // under the file list and the name and type rows.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        grid->addWidget(widget, grid->rowCount(), 0, 1, grid->columnCount());
    } else if (auto* box = qobject_cast<QBoxLayout*>(dialog.layout())) {
        box->addWidget(widget);
    }
    QObject::connect(&dialog, &QFileDialog::currentChanged, widget,
                     [widget, &panel](const QString& path) {
                         panel.SelectionChanged(NativeFileName(path), *widget);
                     });
    // A typed name is described as a selection is: the panel always tells of the file Open
    // would answer with. A name that names no file (yet) clears the texts.
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (name == nullptr) name = dialog.findChild<QLineEdit*>();
    if (name != nullptr) {
        QObject::connect(name, &QLineEdit::textEdited, widget, [widget, &panel, &dialog] {
            const QStringList chosen = dialog.selectedFiles();
            const std::string native =
                chosen.isEmpty() ? std::string() : NativeFileName(chosen.front());
            std::error_code error;
            if (!native.empty() && std::filesystem::is_regular_file(native, error)) {
                panel.SelectionChanged(native, *widget);
                return;
            }
            widget->Clear(panel);
        });
    }
    return widget;
}

}  // namespace kalvona::platform
