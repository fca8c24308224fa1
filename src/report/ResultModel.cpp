/*
 * Presents the result list to the view as a flat table and keeps the view in step when rows are
 * added, sorted or removed. FShown is the number of rows the view has been told of; it may lag
 * behind FResults.Rows until SyncRows announces the difference. Sorting and removing call SyncRows
 * first, then move the rows inside one layout change and map the persistent indices to the new
 * places. A rename is only passed on to RenameRequested, and RowChanged announces a changed row.
 */
#include "report/ResultModel.h"

#include <QIcon>

#include "platform/gui/ImageList.h"
#include "results/Sort.h"

namespace trawler {

TResultModel::TResultModel(TResultList& results, const TImageList& images, CodePage codePage, QObject* parent)
    : QAbstractTableModel(parent), FResults(results), FImages(images), FCodePage(codePage) {}

// A valid parent is a cell, and cells have no children in a flat table. The count is FShown, not
// the size of the list, since rows may be appended before the view hears of them.
int TResultModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FShown; }

int TResultModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant TResultModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return QVariant();
  const TResultRow& row = Row(index.row());
  switch (role) {
    // Editing starts from the same text as is shown, and the tool tip gives in full what a narrow
    // column cuts off.
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
    case Qt::EditRole:
      return FCodePage.ToQString(FResults.Text(row, index.column()));
    case Qt::DecorationRole:
      if (index.column() == colName) return FImages.Icon(row.ImageIndex);
      return QVariant();
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Alignment(index.column()));
    case Qt::AccessibleTextRole:
      return AccessibleText(row, index.column());
    default:
      return QVariant();
  }
}

QVariant TResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) return QVariant();
  if (role == Qt::DisplayRole) return QString::fromUtf8(Caption(section));
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Alignment(section));
  return QVariant();
}

Qt::ItemFlags TResultModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
  // The view opens no editor by itself; only the rename command does.
  if (RenameRequested && index.column() == colName && !Row(index.row()).IsDirectory) flags |= Qt::ItemIsEditable;
  return flags;
}

// The result is false even when the request is passed on, because the model stores nothing here
// itself.
bool TResultModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid) || index.column() != colName ||
      !RenameRequested) {
    return false;
  }
  RenameRequested(index.row(), value.toString());
  return false;
}

void TResultModel::RowChanged(int row) {
  if (row < 0 || row >= FShown) return;
  emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
}

// Growth is announced as an insertion, which keeps the selection: with 300 rows shown and 450
// stored, rows 300 to 449 are inserted. A shrunken list resets the model, which drops the
// selection. An equal count announces nothing, even if the contents differ.
void TResultModel::SyncRows() {
  const int total = static_cast<int>(FResults.Rows.size());
  if (total > FShown) {
    beginInsertRows(QModelIndex(), FShown, total - 1);
    FShown = total;
    endInsertRows();
  } else if (total < FShown) {
    beginResetModel();
    FShown = total;
    endResetModel();
  }
}

// Returns the order used, where order[new row] is the old row; ApplySort needs it to carry its
// selection flags across.
std::vector<uint32_t> TResultModel::SortRows(int column, bool ascending) {
  SyncRows();
  if (FShown == 0) return {};
  std::vector<uint32_t> order = SortOrder(FResults, column, ascending);
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  ApplyOrder(FResults, order);
  // Persistent indices need the inverse of the order.
  std::vector<int> newRowOf(order.size());
  // For the order {2, 0, 1} the inverse is {1, 2, 0}: old row 0 is now row 1.
  for (size_t i = 0; i < order.size(); ++i) newRowOf[order[i]] = static_cast<int>(i);
  // Read after layoutAboutToBeChanged, because listeners may create persistent indices in answer
  // to that signal.
  const QModelIndexList from = persistentIndexList();
  QModelIndexList to;
  to.reserve(from.size());
  for (const QModelIndex& index : from)
    to.push_back(this->index(newRowOf[static_cast<size_t>(index.row())], index.column()));
  changePersistentIndexList(from, to);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  return order;
}

// Removes the flagged rows and returns how many went; rows beyond the end of the flags are kept.
// With five rows and flags on 1 and 3, row 2 moves to 1 and row 4 to 2, newRowOf becomes {0, -1,
// 1, -1, 2}, and the result is 2.
int TResultModel::RemoveRows(const std::vector<bool>& remove) {
  SyncRows();
  const size_t shown = static_cast<size_t>(FShown);
  // Rows above the first removed one stay where they are. Below it kept is less than row, so no
  // row is moved onto itself.
  size_t first = 0;
  while (first < shown && first < remove.size() && !remove[first]) ++first;
  if (first >= shown || first >= remove.size()) return 0;
  // A removal per run of rows would cost the view and the persistent indices
  // a pass over every row below it, once per run: one layout change costs
  // one pass in all.
  emit layoutAboutToBeChanged({}, QAbstractItemModel::NoLayoutChangeHint);
  std::vector<int> newRowOf(shown, -1);
  for (size_t row = 0; row < first; ++row) newRowOf[row] = static_cast<int>(row);
  size_t kept = first;
  for (size_t row = first; row < shown; ++row) {
    if (row < remove.size() && remove[row]) continue;
    FResults.Rows[kept] = std::move(FResults.Rows[row]);
    newRowOf[row] = static_cast<int>(kept++);
  }
  // Rows appended after the shown ones (none once the window is open) move
  // up behind them.
  const size_t total = FResults.Rows.size();
  // With 5 rows shown, 3 kept and 7 stored, rows 5 and 6 move to 3 and 4.
  for (size_t row = shown; row < total; ++row) FResults.Rows[kept + row - shown] = std::move(FResults.Rows[row]);
  const int removed = static_cast<int>(shown - kept);
  FResults.Rows.erase(FResults.Rows.begin() + static_cast<std::ptrdiff_t>(total - static_cast<size_t>(removed)),
                      FResults.Rows.end());
  // Only the kept rows count as shown; appended ones still wait for SyncRows to announce them.
  FShown = static_cast<int>(kept);
  const QModelIndexList from = persistentIndexList();
  QModelIndexList to;
  to.reserve(from.size());
  for (const QModelIndex& index : from) {
    const int row = newRowOf[static_cast<size_t>(index.row())];
    // An invalid target ends the persistent index of a removed row, so it cannot end up pointing
    // at the row that took its place.
    to.push_back(row < 0 ? QModelIndex() : this->index(row, index.column()));
  }
  changePersistentIndexList(from, to);
  emit layoutChanged({}, QAbstractItemModel::NoLayoutChangeHint);
  return removed;
}

// The captions are UTF-8 and headerData decodes them as such, unlike the cell texts, which go
// through FCodePage.
const char* TResultModel::Caption(int column) {
  static const char* const captions[kColumnCount] = {
      "ファイル名", "種類", "サイズ", "更新日時", "作成日時", "アクセス日", "属性", "格納先",
  };
  return column >= 0 && column < kColumnCount ? captions[column] : "";
}

Qt::Alignment TResultModel::Alignment(int column) {
  const bool right = column == colSize || column == colAttributes;
  return (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

}  // namespace trawler
