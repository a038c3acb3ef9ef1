/*
 * Shows a list of export names as a two-column Qt table. The first column shows each name as text,
 * or the user's rename of it. The second shows the row number counted from 1. Renames live only in
 * edits_, keyed by row, and never alter names_. Assign and Clear swap the list and drop all
 * renames inside a model reset, so views fetch everything again. FindPrefix serves type-ahead:
 * renamed rows are compared by their new text, other rows by their raw bytes against the prefix in
 * its UTF-8 and Windows-1252 spellings.
 */
#include "NameModel.h"

#include "Rules.h"

void TNameModel::Assign(const kestrove::TNameList& names) {
  // The copy and the dropping of renames both sit inside the reset. Views then discard cached
  // rows, and renames keyed by old row numbers cannot attach to the new names.
  beginResetModel();
  names_ = names;
  edits_.clear();
  endResetModel();
}

void TNameModel::Clear() {
  beginResetModel();
  names_.Clear();
  edits_.clear();
  endResetModel();
}

QString TNameModel::Caption(int row) const {
  // Rows out of range, negative ones included, give an empty string instead of indexing names_.
  if (row < 0 || static_cast<std::size_t>(row) >= names_.Count()) return {};
  // A rename overrides the stored bytes.
  if (const auto it = edits_.constFind(row); it != edits_.constEnd()) return *it;
  // The stored bytes go through NameText first, so a name that is not valid UTF-8 still becomes
  // UTF-8 before QString sees it.
  const std::string text = kestrove::rules::NameText(names_[static_cast<std::size_t>(row)]);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

int TNameModel::rowCount(const QModelIndex& parent) const {
  // Only the invisible root has children, since table rows have none.
  return parent.isValid() ? 0 : static_cast<int>(names_.Count());
}

int TNameModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant TNameModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::DisplayRole || role == Qt::EditRole) {
    if (index.column() == 0) return Caption(index.row());
    // The second column is computed from the row alone, so row 0 shows "1".
    return QString::number(index.row() + 1);
  }
  if (role == Qt::TextAlignmentRole) {
    return index.column() == 0 ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                               : QVariant(Qt::AlignCenter);
  }
  return {};
}

bool TNameModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // Only the name column accepts edits, and only through EditRole. Anything else returns false and
  // the view keeps its old value.
  if (!index.isValid() || index.column() != 0 || role != Qt::EditRole) return false;
  // Inserting replaces an earlier rename of the same row. names_ stays as read.
  edits_.insert(index.row(), value.toString());
  // Both roles are reported because data serves the same text for each.
  emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
  return true;
}

QVariant TNameModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::DisplayRole) {
    return section == 0 ? QStringLiteral("Name:") : QStringLiteral("Ordinal:");
  }
  if (role == Qt::TextAlignmentRole) {
    return section == 0 ? QVariant(Qt::AlignLeft | Qt::AlignVCenter) : QVariant(Qt::AlignCenter);
  }
  return {};
}

Qt::ItemFlags TNameModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Editable only where setData accepts a value.
  if (index.column() == 0) f |= Qt::ItemIsEditable;
  return f;
}

namespace {

// Whether `name` starts with `prefix`, ASCII letters matching whatever
// their case.
bool StartsWithFolded(std::string_view name, std::string_view prefix) {
  if (name.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = name[i];
    char b = prefix[i];
    if (a == b) continue;
    // Only A to Z are folded, so bytes above 0x7F must match exactly.
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

}  // namespace

int TNameModel::FindPrefix(const QString& prefix, int from) const {
  const int rows = rowCount();
  // An empty prefix finds nothing. This check also keeps utf8[0] below in range.
  if (rows == 0 || prefix.isEmpty()) return -1;
  // A start outside the rows falls back to the first row.
  if (from < 0 || from >= rows) from = 0;
  // A name shows as UTF-8 or as Windows-1252: the prefix is looked for in
  // both spellings.
  const std::string utf8 = prefix.toStdString();
  std::string cp1252;
  // The flag is false when the prefix has no Windows-1252 bytes or they equal its UTF-8, as for
  // ASCII. The second comparison then runs only when it can differ; for example "é" is C3 A9 in
  // UTF-8 but E9 in Windows-1252.
  const bool hasCp1252 = kestrove::rules::Cp1252Bytes(utf8, cp1252) && cp1252 != utf8;
  // Most rows fail on their first byte: that is looked at before anything.
  const auto fold = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  const char first = fold(utf8[0]);
  const char firstCp1252 = hasCp1252 ? fold(cp1252[0]) : first;
  // Checked once, so the lookup is skipped for every row when nothing was renamed.
  const bool edited = !edits_.isEmpty();
  const auto matches = [&](int row) {
    if (edited) {
      if (const auto it = edits_.constFind(row); it != edits_.constEnd()) {
        // A renamed row is judged only by its new text, never by its old bytes.
        return it->startsWith(prefix, Qt::CaseInsensitive);
      }
    }
    const std::string_view name = names_[static_cast<std::size_t>(row)];
    // The prefix is not empty here, so an empty name cannot match.
    if (name.empty()) return false;
    const char c = fold(name[0]);
    if (c != first && c != firstCp1252) return false;
    return StartsWithFolded(name, utf8) || (hasCp1252 && StartsWithFolded(name, cp1252));
  };
  // Rows from `from` to the end come first, then the rows before it. With 10 rows and from 7, rows
  // 7 to 9 are tried, then 0 to 6.
  for (int row = from; row < rows; ++row) {
    if (matches(row)) return row;
  }
  for (int row = 0; row < from; ++row) {
    if (matches(row)) return row;
  }
  return -1;
}
