// The entries of a folder read as the system has them: names as bytes, which need not be
// valid UTF-8. Qt's own file model leaves out every name whose bytes are not UTF-8 (a file
// written by a program in another locale, "caf\xE9.wav" in Latin-1); this list keeps them,
// shows them readably (ReadableFileName) and keeps their bytes, so choosing one names exactly
// that file.
#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QDir>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

class QAbstractFileIconProvider;

namespace kalvona::platform {

struct NativeFileEntry {
    std::string bytes;  // the name in its folder, as the system has it
    QString text;       // readable, for showing only
    bool directory = false;
    // Whether Qt can enter the folder (its name is valid UTF-8); files are always chosen by bytes.
    bool enterable = true;
    std::int64_t size = 0;  // bytes
    QDateTime modified;
};

// The patterns of one of a dialog's name filters: "Wave files [*.wav] (*.wav *.wave)" gives
// "*.wav" and "*.wave"; a filter without parentheses is a list of patterns itself.
QStringList NameFilterPatterns(const QString& nameFilter);

// The entries of `directory` (bytes; empty: the current one) that a file dialog shows: every
// folder, and the files whose readable name matches one of `patterns` (none: every file).
// "." and ".." are left out; hidden names (a leading '.') too unless `filters` has
// QDir::Hidden; patterns ignore case unless `filters` has QDir::CaseSensitive. Unsorted.
std::vector<NativeFileEntry> ReadNativeEntries(const std::string& directory,
                                               const QStringList& patterns, QDir::Filters filters);

// The entries as a table in the columns of Qt's file dialog: Name, Size, Type, Date Modified.
class NativeFileListModel final : public QAbstractTableModel {
  public:
    explicit NativeFileListModel(QObject* parent = nullptr);

    // Shows `entries`, sorted as last asked (folders first, then by name).
    void SetEntries(std::vector<NativeFileEntry> entries);
    const NativeFileEntry* Entry(const QModelIndex& index) const;
    // The row of the entry named by `bytes`, or -1.
    int RowOf(const std::string& bytes) const;
    void SetIconProvider(const QAbstractFileIconProvider* provider) { icons_ = provider; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  private:
    void SortEntries();

    std::vector<NativeFileEntry> entries_;
    const QAbstractFileIconProvider* icons_ = nullptr;
    int sortColumn_ = 0;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

}  // namespace kalvona::platform
