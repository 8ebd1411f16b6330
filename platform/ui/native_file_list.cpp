/*
 * Lists a directory with POSIX calls, keeping each name's raw bytes beside a readable text, and
 * shows the result as a four-column Qt table. A Qt name filter is turned into wildcard patterns by
 * NameFilterPatterns, which ReadNativeEntries uses to drop files that do not match. The model gets
 * its rows from SetEntries, which sorts them by the stored column and order, and sort() re-sorts
 * in place. A folder whose name is not valid UTF-8 is still listed, but disabled.
 */
#include "platform/ui/native_file_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <QAbstractFileIconProvider>
#include <QCollator>
#include <QLocale>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <algorithm>
#include <memory>

#include "platform/ui/native_file_name.h"

namespace kalvona::platform {
namespace {

// The order here gives each column's index; kColumns is the column count that columnCount reports.
enum Column { kName, kSize, kType, kModified, kColumns };

// Decodes the bytes and encodes them again. Invalid sequences are replaced while decoding, so the
// round trip matches the input only for valid UTF-8. An empty string counts as UTF-8.
bool IsUtf8(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toUtf8() ==
           QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// A file's type comes from its extension alone; its contents are never read. The database is built
// once, on the first call.
QString TypeText(const NativeFileEntry& entry) {
    if (entry.directory) return QStringLiteral("Folder");
    // As Qt's own model names a file's type: by its extension, through the MIME database.
    static const QMimeDatabase mimes;
    return mimes.mimeTypeForFile(entry.text, QMimeDatabase::MatchExtension).comment();
}

}  // namespace

// Uses only the last parenthesised group, and only if it ends the text. "Images (*.png *.jpg)"
// gives "*.png" and "*.jpg", while "*.txt" without parentheses is split as it stands. Repeated
// spaces yield no empty patterns.
QStringList NameFilterPatterns(const QString& nameFilter) {
    static const QRegularExpression kInParentheses(QStringLiteral("\\(([^()]*)\\)\\s*$"));
    const QRegularExpressionMatch match = kInParentheses.match(nameFilter);
    const QString patterns = match.hasMatch() ? match.captured(1) : nameFilter;
    return patterns.split(u' ', Qt::SkipEmptyParts);
}

// An empty directory means the current one. A directory that cannot be opened yields an empty
// list, and the handle is closed on every return.
std::vector<NativeFileEntry> ReadNativeEntries(const std::string& directory,
                                               const QStringList& patterns, QDir::Filters filters) {
    std::vector<NativeFileEntry> entries;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(
        ::opendir(directory.empty() ? "." : directory.c_str()), &::closedir);
    if (!dir) return entries;
    const auto caseOption = filters.testFlag(QDir::CaseSensitive)
                                ? QRegularExpression::NoPatternOption
                                : QRegularExpression::CaseInsensitiveOption;
    // An empty matcher list means no filtering. A "*" or "*.*" anywhere clears any earlier
    // matchers and stops, so the whole list then accepts every file.
    std::vector<QRegularExpression> matchers;
    for (const QString& pattern : patterns) {
        if (pattern == u"*" || pattern == u"*.*") {
            matchers.clear();  // every file
            break;
        }
        matchers.emplace_back(QRegularExpression::wildcardToRegularExpression(pattern), caseOption);
    }
    const bool showHidden = filters.testFlag(QDir::Hidden);
    while (const dirent* item = ::readdir(dir.get())) {
        NativeFileEntry entry;
        entry.bytes = item->d_name;
        if (entry.bytes == "." || entry.bytes == "..") continue;
        // Hidden here means the name starts with a dot.
        if (!showHidden && entry.bytes.front() == '.') continue;
        // A link is shown as what it points to; a broken one is left out, as Qt does.
        struct stat status {};
        // Flags of 0 follow links. The name is resolved against the open directory's descriptor,
        // so no path has to be joined.
        if (::fstatat(::dirfd(dir.get()), item->d_name, &status, 0) != 0) continue;
        entry.directory = S_ISDIR(status.st_mode);
        entry.text = ReadableFileName(entry.bytes);
        // Files are always enterable. A folder is enterable only when its bytes are UTF-8.
        entry.enterable = !entry.directory || IsUtf8(entry.bytes);
        entry.size = static_cast<std::int64_t>(status.st_size);
        // Only whole seconds are kept; the nanosecond part is dropped.
        entry.modified = QDateTime::fromSecsSinceEpoch(status.st_mtim.tv_sec);
        // Patterns apply only to files, so folders stay listed for navigation. Matching uses the
        // readable text, not the raw bytes.
        if (!entry.directory && !matchers.empty()) {
            const bool matches = std::any_of(
                matchers.begin(), matchers.end(),
                [&entry](const auto& matcher) { return matcher.match(entry.text).hasMatch(); });
            if (!matches) continue;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

NativeFileListModel::NativeFileListModel(QObject* parent) : QAbstractTableModel(parent) {}

// Sorting happens inside the reset, so views only ever see the sorted rows.
void NativeFileListModel::SetEntries(std::vector<NativeFileEntry> entries) {
    beginResetModel();
    entries_ = std::move(entries);
    SortEntries();
    endResetModel();
}

// Returns null for an invalid or out-of-range index. The pointer stays valid only until the
// entries are replaced or re-sorted.
const NativeFileEntry* NativeFileListModel::Entry(const QModelIndex& index) const {
    if (!index.isValid() || index.row() < 0 ||
        static_cast<std::size_t>(index.row()) >= entries_.size())
        return nullptr;
    return &entries_[static_cast<std::size_t>(index.row())];
}

// Finds the first row whose raw bytes are equal, scanning linearly; returns -1 if none matches.
int NativeFileListModel::RowOf(const std::string& bytes) const {
    for (std::size_t row = 0; row < entries_.size(); ++row)
        if (entries_[row].bytes == bytes) return static_cast<int>(row);
    return -1;
}

// The table is flat, so a valid parent has no rows.
int NativeFileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int NativeFileListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant NativeFileListModel::data(const QModelIndex& index, int role) const {
    const NativeFileEntry* entry = Entry(index);
    if (entry == nullptr) return {};
    const int column = index.column();
    if (role == Qt::DisplayRole) {
        switch (column) {
            case kName:
                return entry->text;
            case kSize:
                return entry->directory ? QString()
                                        : QLocale::system().formattedDataSize(entry->size);
            case kType:
                return TypeText(*entry);
            case kModified:
                return QLocale::system().toString(entry->modified, QLocale::ShortFormat);
            default:
                return {};
        }
    }
    // With no icon provider set, rows have no icon.
    if (role == Qt::DecorationRole && column == kName && icons_ != nullptr) {
        return icons_->icon(entry->directory ? QAbstractFileIconProvider::Folder
                                             : QAbstractFileIconProvider::File);
    }
    if (role == Qt::TextAlignmentRole && column == kSize) {
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    }
    // Only names that are not UTF-8 get a tooltip.
    if (role == Qt::ToolTipRole && column == kName && !IsUtf8(entry->bytes)) {
        // The name as shown is a reading of its bytes; say so, and why a folder stays shut.
        return entry->enterable
                   ? QStringLiteral("%1 (name not in UTF-8, read as Latin-1)").arg(entry->text)
                   : QStringLiteral("%1 (folder name not in UTF-8: it cannot be opened here)")
                         .arg(entry->text);
    }
    return {};
}

QVariant NativeFileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case kName:
            return QStringLiteral("Name");
        case kSize:
            return QStringLiteral("Size");
        case kType:
            return QStringLiteral("Type");
        case kModified:
            return QStringLiteral("Date Modified");
        default:
            return {};
    }
}

Qt::ItemFlags NativeFileListModel::flags(const QModelIndex& index) const {
    const NativeFileEntry* entry = Entry(index);
    if (entry == nullptr) return Qt::NoItemFlags;
    // Without ItemIsEnabled and ItemIsSelectable, the row cannot be selected or activated.
    if (!entry->enterable) return Qt::ItemNeverHasChildren;  // shown, greyed
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void NativeFileListModel::sort(int column, Qt::SortOrder order) {
    sortColumn_ = column;
    sortOrder_ = order;
    emit layoutAboutToBeChanged();
    SortEntries();
    emit layoutChanged();
}

// Folders come first in either order, because the directory test returns before the descending
// flip. The name column and unknown columns fall straight through to the name comparison. Numeric
// mode puts "file2" before "file10". Comparing bytes last makes two distinct names never compare
// equal.
void NativeFileListModel::SortEntries() {
    // As Qt's own file model: folders first whatever the order, names compared as a reader
    // would (numbers by value, case ignored).
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const int column = sortColumn_;
    const bool descending = sortOrder_ == Qt::DescendingOrder;
    std::stable_sort(
        entries_.begin(), entries_.end(), [&](const NativeFileEntry& a, const NativeFileEntry& b) {
            if (a.directory != b.directory) return a.directory;
            int order = 0;
            if (column == kSize) {
                order = a.size < b.size ? -1 : (a.size > b.size ? 1 : 0);
            } else if (column == kType) {
                order = collator.compare(TypeText(a), TypeText(b));
            } else if (column == kModified) {
                order = a.modified < b.modified ? -1 : (b.modified < a.modified ? 1 : 0);
            }
            if (order == 0) order = collator.compare(a.text, b.text);
            if (order == 0) order = a.bytes < b.bytes ? -1 : (a.bytes > b.bytes ? 1 : 0);
            return descending ? order > 0 : order < 0;
        });
}

}  // namespace kalvona::platform
