#pragma once

#include <QAbstractTableModel>
#include <functional>
#include <vector>

#include "platform/CodePage.h"
#include "results/ResultRow.h"

namespace trawler {

class TImageList;

// The result rows as a table for ListView1. The rows live in a TResultList
// that the search appends to directly; the model shows the first
// ShownCount() of them and takes in the rest at SyncRows(), in one insert.
class TResultModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // Column indices are TColumn values.
  TResultModel(TResultList& results, const TImageList& images, CodePage codePage, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // The name column of a file row takes an edited name, which goes to
  // RenameRequested; the row changes only through RowChanged.
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  std::function<void(int row, const QString& name)> RenameRequested;
  // The texts and picture of one row have changed.
  void RowChanged(int row);

  // Takes in the rows appended to the list since the last call; dropped rows
  // (a cleared list) are taken out.
  void SyncRows();
  // Re-sorts every row; persistent indices follow their rows. Returns the
  // order applied: entry i is the old position of the row now at i.
  std::vector<uint32_t> SortRows(int column, bool ascending);
  // Takes the rows flagged in `remove` (one flag per shown row) out of the
  // list and the view in one pass and one layout change, whatever their
  // number and spread; the other rows keep their order. Persistent indices
  // follow their rows; those of rows taken out become invalid. Returns the
  // number of rows taken out.
  int RemoveRows(const std::vector<bool>& remove);

  const TResultRow& Row(int row) const { return FResults.Rows[static_cast<size_t>(row)]; }
  const TResultList& Results() const { return FResults; }

  static const char* Caption(int column);
  // A cell as a screen reader reads it (Qt::AccessibleTextRole): the shown
  // text where it speaks for itself; the column's caption before a size, a
  // time or the attributes, which read alike across columns; the attribute
  // letters and "<DIR>" in words; a byte that does not decode as <E9>.
  QString AccessibleText(const TResultRow& row, int column) const;
  static Qt::Alignment Alignment(int column);

 private:
  TResultList& FResults;
  const TImageList& FImages;
  CodePage FCodePage;
  int FShown = 0;
};

}  // namespace trawler
