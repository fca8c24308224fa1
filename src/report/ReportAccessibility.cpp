// What the result window tells assistive technology beyond its controls:
// the selection as it changes, what a delete or trash question is about,
// and the totals after files have left the list.
#include <QItemSelectionModel>
#include <QTimer>

#include "platform/gui/Accessibility.h"
#include "report/Report.h"
#include "report/ReportListView.h"
#include "report/ResultModel.h"
#include "report/RowRuns.h"

namespace trawler {

namespace {

// How many names a question's description reads out before "ほか".
constexpr int kNamesInSummary = 3;

}  // namespace

void TTWReport::ConnectAnnouncements() {
  FListView1->setAccessibleName(QStringLiteral("検索結果"));
  // One announcement per change the user makes: select-all and a range
  // change the selection in many steps, which are told as one.
  FSelectionAnnouncement = new QTimer(this);
  FSelectionAnnouncement->setSingleShot(true);
  FSelectionAnnouncement->setInterval(0);
  connect(FSelectionAnnouncement, &QTimer::timeout, this, [this] { Announce(this, SelectionStatusText()); });
  connect(FListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (!FRemovingRows) FSelectionAnnouncement->start();
  });
}

QString TTWReport::SelectionSummary(const TRowRuns& runs) const {
  QString names;
  int listed = 0;
  for (const auto& [first, last] : runs) {
    for (int row = first; row <= last && listed < kNamesInSummary; ++row, ++listed) {
      if (listed > 0) names += QStringLiteral("、");
      names += FCodePage.ToQString(FModel->Row(row).Name);
    }
  }
  const int count = runs.Count();
  QString text = QString::number(count) + QStringLiteral("個: ") + names;
  if (count > listed) text += QStringLiteral(" ほか") + QString::number(count - listed) + QStringLiteral("個");
  return text;
}

}  // namespace trawler
