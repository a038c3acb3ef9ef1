/*
 * Presents a TNameList as a flat table whose columns come from kNameColumns, with in-place renames
 * held in edits_, a map from row to typed caption. Caption, data and FindPrefix read an edited row
 * from edits_ in preference to the list's own text, while setData writes only to edits_, leaving
 * names_ as assigned. Assign and Clear replace names_ and empty edits_ inside one model reset, so
 * attached views reload everything at once.
 */
#include "app/qt/NameModel.h"

#include "app/common/NameColumns.h"
#include "app/common/NameText.h"

void TNameModel::Assign(const kestrove::TNameList& names) {
  beginResetModel();
  names_ = names;
  // Edits are keyed by row number, so they must go with the list they were typed against; keeping
  // them would rename rows of the new list.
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
  // A row outside the list yields an empty caption instead of indexing past the end.
  if (row < 0 || static_cast<std::size_t>(row) >= names_.Count()) return {};
  if (const auto it = edits_.constFind(row); it != edits_.constEnd()) return *it;
  const std::string text = kestrove::common::NameText(names_[static_cast<std::size_t>(row)]);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

int TNameModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(names_.Count());
}

namespace {

using kestrove::common::kNameColumns;

bool IsColumn(int column) {
  return column >= 0 && static_cast<std::size_t>(column) < kNameColumns.size();
}

QVariant Alignment(int column) {
  if (!IsColumn(column)) return {};
  return kNameColumns[static_cast<std::size_t>(column)].alignment ==
                 kestrove::common::Alignment::Center
             ? QVariant(Qt::AlignCenter)
             : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
}

}  // namespace

int TNameModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(kNameColumns.size());
}

QVariant TNameModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::DisplayRole || role == Qt::EditRole) {
    if (!IsColumn(index.column())) return {};
    switch (kNameColumns[static_cast<std::size_t>(index.column())].shows) {
      case kestrove::common::Shows::Name:
        return Caption(index.row());
      case kestrove::common::Shows::RowNumber:
        // Row numbers count from 1: row 0 shows "1".
        return QString::number(index.row() + 1);
    }
    return {};
  }
  if (role == Qt::TextAlignmentRole) return Alignment(index.column());
  return {};
}

bool TNameModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.column() != kestrove::common::kNameColumn || role != Qt::EditRole) {
    return false;
  }
  // A second edit of the same row replaces the first; the name list itself is not changed here.
  edits_.insert(index.row(), value.toString());
  emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
  return true;
}

QVariant TNameModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::DisplayRole && IsColumn(section)) {
    const std::string_view caption = kNameColumns[static_cast<std::size_t>(section)].caption;
    return QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
  }
  if (role == Qt::TextAlignmentRole) return Alignment(section);
  return {};
}

Qt::ItemFlags TNameModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() == 0) f |= Qt::ItemIsEditable;
  return f;
}

int TNameModel::FindPrefix(const QString& prefix, int from) const {
  std::vector<std::size_t> edited;  // in ascending order, as the map keeps them
  edited.reserve(static_cast<std::size_t>(edits_.size()));
  for (auto it = edits_.keyBegin(); it != edits_.keyEnd(); ++it) {
    edited.push_back(static_cast<std::size_t>(*it));
  }
  // A negative start is treated as row 0; for each row listed in edited, the callback checks its
  // typed caption, ignoring case, in place of the list's text.
  const long row = kestrove::common::FindNamePrefix(
      names_, prefix.toStdString(), from < 0 ? 0 : static_cast<std::size_t>(from), edited,
      [&](std::size_t r) {
        return edits_.value(static_cast<int>(r)).startsWith(prefix, Qt::CaseInsensitive);
      });
  return static_cast<int>(row);
}
