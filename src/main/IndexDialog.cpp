/*
 * Shows the indexed folders in a list and lets the user add, remove and rebuild their indexes.
 * Reload fills the list and FRoots in step, so that a row number finds its root. Add and Rebuild
 * both end in StartBuild, which hands the work to a TIndexBuild; a timer shows its progress until
 * BuildFinished takes the result, reloads the list and reports. ApplyEnabling derives the state of
 * the buttons from Building() and the selection, so it has to run after either changes. Closing
 * during a build is put off until the build has ended.
 */
#include "main/IndexDialog.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>

#include "Version.h"
#include "index/IndexStore.h"
#include "main/FolderChooser.h"
#include "main/IndexBuild.h"
#include "main/UiText.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "platform/gui/Accessibility.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/FormMetrics.h"
#include "platform/gui/Placement.h"
#include "results/ResultRow.h"
#include "results/Timestamps.h"

namespace trawler {

namespace {

// How often the progress of a build is shown.
constexpr int kProgressInterval = 100;  // milliseconds

QString Title() { return U("インデックスの設定"); }

QString EntriesText(uint64_t entries) { return QString::fromStdString(FormatGrouped(static_cast<int64_t>(entries))); }

// Sizes on disk in whole kilobytes, rounded up, as the panel's size filter counts them.
QString SizeOnDiskText(uint64_t bytes) {
  // Adding 1023 before the division rounds up: 1 byte gives 1 KB, 1025 bytes give 2 KB, and 0
  // stays 0.
  return QString::fromStdString(FormatGrouped(static_cast<int64_t>((bytes + 1023) / 1024))) + QStringLiteral(" KB");
}

QString UpdatedText(int64_t unixNs) {
  if (unixNs <= 0) return U("<不明>");
  // Splits the time into whole seconds and the nanoseconds left over: 1500000000 gives 1 and
  // 500000000. The check above keeps the remainder from being negative.
  const int64_t seconds = unixNs / 1000000000;
  const TStamp stamp = FileTimeToStamp(UnixTimeToFileTime(seconds, static_cast<uint32_t>(unixNs % 1000000000)));
  return stamp == kUnknownStamp ? U("<不明>") : QString::fromStdString(StampDisplayText(stamp));
}

// The indexed folders' roots end with "/"; the chooser's paths do not.
std::string IndexRoot(std::string folder) {
  // "/home" becomes "/home/", while "/" stays as it is; an empty name also becomes "/", so callers
  // rule that out first.
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  return folder;
}

// Why a build failed, in the window's words where the reason is a common
// one; the store's own words otherwise.
QString BuildFailureText(int errorNumber, const QString& detail) {
  // An error number of 0, meaning the failure has none, falls to the default and shows the detail.
  switch (errorNumber) {
    case ENOENT:
    case ENOTDIR:
      return U("フォルダがありません。");
    case ENOSPC:
    case EDQUOT:
      return U("ディスクに空きがありません。");
    case EACCES:
    case EPERM:
    case EROFS:
      return U("書き込みが許されていません。");
    default:
      return detail;
  }
}

}  // namespace

QString IndexProblemText(const TIndexedFolder& folder) {
  switch (folder.ProblemKind) {
    case TIndexProblem::FolderGone:
      return U("フォルダがありません");
    case TIndexProblem::Corrupt:
      return U("インデックスが壊れています");
    case TIndexProblem::ForeignVersion:
      return U("別のバージョンのインデックスです");
    case TIndexProblem::OtherMachine:
      return U("別のコンピュータのインデックスです");
    case TIndexProblem::Unreadable:
      return U("インデックスを読めません");
    case TIndexProblem::Missing:
      return U("インデックスのファイルがありません");
    case TIndexProblem::None:
      break;
  }
  // A problem text without a known kind still marks the index as unusable; the folder counts as
  // normal only when both are absent.
  return folder.Problem.empty() ? U("正常") : U("使用できません");
}

// ChooseFolder and UpdateIndexFunction are members that btnAddClick and StartBuild read at the
// moment of use, so a replacement set after construction takes effect from the next click.
TIndexDialog::TIndexDialog(QWidget* owner, std::string start)
    : QDialog(owner), UpdateIndexFunction(&UpdateIndex), FCodePage(CodePage::FromLocale()), FStart(std::move(start)) {
  setObjectName(QStringLiteral("IndexDialog"));
  setWindowTitle(Title());
  setFont(FormFont(this));
  ChooseFolder = [](QWidget* parent, const std::string& from) {
    return ChooseFolderIn(parent, U("フォルダの追加"), U("インデックスを作るフォルダを選んでください(&F):"), from);
  };

  auto* layout = new QGridLayout(this);
  lblFolders = new QLabel(U("インデックスを作るフォルダ(&L):"), this);
  lblFolders->setObjectName(QStringLiteral("lblFolders"));
  layout->addWidget(lblFolders, 0, 0);

  lstFolders = new QTreeWidget(this);
  lstFolders->setObjectName(QStringLiteral("lstFolders"));
  lstFolders->setAccessibleName(U("インデックスを作るフォルダ"));
  lstFolders->setRootIsDecorated(false);
  lstFolders->setUniformRowHeights(true);
  lstFolders->setAllColumnsShowFocus(true);
  lstFolders->setSelectionMode(QAbstractItemView::SingleSelection);
  lstFolders->setColumnCount(colCount);
  lstFolders->setHeaderLabels({U("フォルダ"), U("エントリ数"), U("ディスク上のサイズ"), U("最終更新"), U("状態")});
  lstFolders->headerItem()->setTextAlignment(colEntries, Qt::AlignRight | Qt::AlignVCenter);
  lstFolders->headerItem()->setTextAlignment(colSize, Qt::AlignRight | Qt::AlignVCenter);
  // The folder takes the room the figures leave it; a path cut short shows whole in its tip.
  lstFolders->header()->setStretchLastSection(false);
  lstFolders->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // Has to follow the call that sets the mode of all columns, which would otherwise undo the
  // stretch.
  lstFolders->header()->setSectionResizeMode(colFolder, QHeaderView::Stretch);
  lblFolders->setBuddy(lstFolders);
  layout->addWidget(lstFolders, 1, 0);

  auto* commands = new QVBoxLayout();
  btnAdd = new QPushButton(U("追加(&A)..."), this);
  btnAdd->setObjectName(QStringLiteral("btnAdd"));
  btnRemove = new QPushButton(U("削除(&D)"), this);
  btnRemove->setObjectName(QStringLiteral("btnRemove"));
  btnRebuild = new QPushButton(U("再作成(&R)"), this);
  btnRebuild->setObjectName(QStringLiteral("btnRebuild"));
  btnClose = new QPushButton(U("閉じる"), this);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  for (QPushButton* button : {btnAdd, btnRemove, btnRebuild}) {
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter pressed in the
    // list would then click one of them.
    button->setAutoDefault(false);
    commands->addWidget(button);
  }
  commands->addStretch(1);
  btnClose->setAutoDefault(false);
  commands->addWidget(btnClose);
  layout->addLayout(commands, 1, 1);

  auto* progress = new QHBoxLayout();
  lblProgress = new QLabel(this);
  lblProgress->setObjectName(QStringLiteral("lblProgress"));
  // Named once: a label that names itself by its text tells assistive
  // technology of every new folder walked.
  lblProgress->setAccessibleName(U("インデックスの作成"));
  lblProgress->setTextFormat(Qt::PlainText);
  // A long path is cut in its middle (ShowProgress), never widening the window.
  lblProgress->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  barProgress = new QProgressBar(this);
  barProgress->setObjectName(QStringLiteral("barProgress"));
  barProgress->setAccessibleName(U("インデックスの作成"));
  barProgress->setRange(0, 0);  // the number of entries is not known before the walk
  barProgress->setTextVisible(false);
  btnCancel = new QPushButton(U("キャンセル"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setAutoDefault(false);
  progress->addWidget(lblProgress, 1);
  progress->addWidget(barProgress);
  progress->addWidget(btnCancel);
  layout->addLayout(progress, 2, 0, 1, 2);

  lblNote = new QLabel(U("「追加」で選んだフォルダのインデックスを作ります。ここに挙げたフォルダの中の検索は、インデッ"
                         "クスから答えます。\n"
                         "答えは表示する前にファイルシステムで確かめるので、インデックスが古くても結果は正確です。"),
                       this);
  lblNote->setObjectName(QStringLiteral("lblNote"));
  lblNote->setWordWrap(true);
  layout->addWidget(lblNote, 3, 0, 1, 2);
  layout->setColumnStretch(0, 1);
  layout->setRowStretch(1, 1);

  FProgressTimer = new QTimer(this);
  FProgressTimer->setInterval(kProgressInterval);
  connect(FProgressTimer, &QTimer::timeout, this, &TIndexDialog::ShowProgress);

  connect(btnAdd, &QPushButton::clicked, this, &TIndexDialog::btnAddClick);
  connect(btnRemove, &QPushButton::clicked, this, &TIndexDialog::btnRemoveClick);
  connect(btnRebuild, &QPushButton::clicked, this, &TIndexDialog::btnRebuildClick);
  connect(btnCancel, &QPushButton::clicked, this, &TIndexDialog::btnCancelClick);
  connect(btnClose, &QPushButton::clicked, this, &TIndexDialog::reject);
  connect(lstFolders, &QTreeWidget::itemSelectionChanged, this, &TIndexDialog::ApplyEnabling);

  setTabOrder(lstFolders, btnAdd);
  setTabOrder(btnAdd, btnRemove);
  setTabOrder(btnRemove, btnRebuild);
  setTabOrder(btnRebuild, btnClose);
  setTabOrder(btnClose, btnCancel);

  // Needs every widget above, since it ends in ApplyEnabling. It comes before the resize because
  // it hides the progress row, which then adds nothing to the size hint.
  Reload();
  resize(std::max(ScalePixels(this, 720), sizeHint().width()), std::max(ScalePixels(this, 300), sizeHint().height()));
  FitToScreen(this);
  lstFolders->setFocus();
}

// Defined where TIndexBuild is a complete type, as deleting it through FBuild requires. A build
// still running is stopped and waited for, so closing down can take until its next step.
TIndexDialog::~TIndexDialog() = default;

// FBuild is empty before the first build and again after BuildFinished, so the pointer is tested
// first.
bool TIndexDialog::Building() const { return FBuild && FBuild->Running(); }

std::string TIndexDialog::SelectedRoot() const {
  const QList<QTreeWidgetItem*> selected = lstFolders->selectedItems();
  if (selected.isEmpty()) return std::string();
  const int row = lstFolders->indexOfTopLevelItem(selected.front());
  // Rows and FRoots are changed one after the other in Reload; the range check keeps a lookup made
  // between the two from reading past the end.
  return row >= 0 && row < static_cast<int>(FRoots.size()) ? FRoots[row] : std::string();
}

void TIndexDialog::Reload() {
  // Read before the clearing, which empties both the selection and FRoots. The root is kept rather
  // than the row number, because rows can shift when a folder is added or removed.
  const std::string selected = SelectedRoot();
  lstFolders->clear();
  FRoots.clear();
  for (const TIndexedFolder& folder : ListIndexedFolders()) {
    auto* item = new QTreeWidgetItem(lstFolders);
    item->setText(colFolder, FCodePage.ToQString(folder.Root));
    item->setToolTip(colFolder, item->text(colFolder));
    // A file that cannot be read whole has no count to believe.
    const bool fileRead = folder.ProblemKind == TIndexProblem::None || folder.ProblemKind == TIndexProblem::FolderGone;
    item->setText(colEntries, fileRead ? EntriesText(folder.Entries) : QString());
    item->setText(colSize, SizeOnDiskText(folder.BytesOnDisk));
    item->setText(colUpdated, UpdatedText(folder.UpdatedUnixNs));
    item->setText(colProblem, IndexProblemText(folder));
    // What to do about it, and the store's own words for whoever needs the detail.
    if (!folder.Problem.empty()) {
      const QString hint = folder.ProblemKind == TIndexProblem::FolderGone
                               ? U("フォルダが削除されたか、名前が変わったか、マウントされていません。")
                               : U("「再作成」で作り直せます。");
      item->setToolTip(colProblem, hint + QStringLiteral("\n") + FCodePage.ToQString(folder.Problem));
    }
    item->setTextAlignment(colEntries, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(colSize, Qt::AlignRight | Qt::AlignVCenter);
    FRoots.push_back(folder.Root);
    // Selecting comes after the push into FRoots, because the selection signal runs ApplyEnabling,
    // which looks this row up there.
    if (folder.Root == selected) item->setSelected(true);
  }
  // The earlier root may be gone, for instance after a removal; the first row then takes its
  // place. An empty list leaves nothing selected, which disables Remove and Rebuild.
  if (lstFolders->selectedItems().isEmpty() && lstFolders->topLevelItemCount() > 0) {
    lstFolders->topLevelItem(0)->setSelected(true);
  }
  // Selection and current item are separate in Qt; making them agree lets the arrow keys start
  // from the selected row.
  if (!lstFolders->selectedItems().isEmpty()) lstFolders->setCurrentItem(lstFolders->selectedItems().front());
  ApplyEnabling();
}

// Only one build runs at a time, so all three commands are off during it. Remove and Rebuild also
// need a selected root, while Add does not.
void TIndexDialog::ApplyEnabling() {
  const bool building = Building();
  const bool selected = !SelectedRoot().empty();
  btnAdd->setEnabled(!building);
  btnRemove->setEnabled(!building && selected);
  btnRebuild->setEnabled(!building && selected);
  lblProgress->setVisible(building);
  barProgress->setVisible(building);
  btnCancel->setVisible(building);
  btnCancel->setEnabled(building);
}

void TIndexDialog::ShowError(const QString& text) {
  Dialogs().MessageBox(this, text, Title(), {TDialogButtons::Ok, TDialogIcon::Error});
}

void TIndexDialog::btnAddClick() {
  if (Building()) return;
  const std::string folder = ChooseFolder(this, FStart);
  if (folder.empty()) return;
  StartBuild(folder);
}

void TIndexDialog::btnRemoveClick() {
  const std::string root = SelectedRoot();
  // The root is copied before the question is asked, so the removal acts on the folder the
  // question named.
  if (Building() || root.empty()) return;
  const QString question =
      FCodePage.ToQString(root) + U(" のインデックスを削除します。\nフォルダとその中のファイルはそのままです。\n"
                                    "削除してもよろしいですか？");
  const TDialogStyle confirm{TDialogButtons::YesNo, TDialogIcon::Warning, TDialogDefault::Second};
  if (Dialogs().MessageBox(this, question, Title(), confirm) != TDialogAnswer::Yes) return;
  std::string error;
  if (!RemoveIndex(root, error)) {
    ShowError(FCodePage.ToQString(root) + U(" のインデックスを削除できませんでした。\n") + FCodePage.ToQString(error));
  }
  // Runs after a failure too, so that the list shows what the store now holds rather than what was
  // asked for.
  Reload();
}

void TIndexDialog::btnRebuildClick() {
  const std::string root = SelectedRoot();
  if (Building() || root.empty()) return;
  StartBuild(root);
}

void TIndexDialog::btnCancelClick() {
  // Stop only makes a request: the build counts as running until Finished arrives, and the buttons
  // come back in BuildFinished. The disabled button shows that the request was taken.
  if (FBuild) FBuild->Stop();
  btnCancel->setEnabled(false);
}

void TIndexDialog::StartBuild(const std::string& root) {
  // Compared in the form with the trailing "/", so choosing "/home" through Add is recognised as a
  // rebuild of "/home/". It is settled before the build, since BuildFinished reloads FRoots before
  // it words the failure message.
  FBuildReplaces = std::find(FRoots.begin(), FRoots.end(), IndexRoot(root)) != FRoots.end();
  FBuild = std::make_unique<TIndexBuild>(root, UpdateIndexFunction);
  connect(FBuild.get(), &TIndexBuild::Finished, this, &TIndexDialog::BuildFinished);
  // Finished is delivered through the event loop, so the lines below run before BuildFinished even
  // when the build ends at once. Otherwise the timer could be started after the build had already
  // been put away.
  FBuild->Start();
  ShowProgress();
  FProgressTimer->start();
  ApplyEnabling();
  btnCancel->setFocus();
}

// Runs once from StartBuild and then on each timer tick. The count and the folder are read
// separately while the worker goes on, so they may belong to neighbouring steps.
void TIndexDialog::ShowProgress() {
  if (!FBuild) return;
  std::string folder = FBuild->Folder();
  // The worker has named no folder until its first progress report; the root stands in until then.
  if (folder.empty()) folder = FBuild->Root();
  const QString count = U("  (") + EntriesText(FBuild->Entries()) + U(" エントリ)");
  const QString lead = U("作成中: ");
  const QFontMetrics metrics = lblProgress->fontMetrics();
  // The path gets what the fixed words leave: with a label 400 wide and 150 for lead and count,
  // 250 remain. In a label 100 wide the result is -50, which is raised to 0 below.
  const int room = lblProgress->width() - metrics.horizontalAdvance(lead + count);
  lblProgress->setText(lead + metrics.elidedText(FCodePage.ToQString(folder), Qt::ElideMiddle, std::max(room, 0)) +
                       count);
}

void TIndexDialog::BuildFinished() {
  FProgressTimer->stop();
  // Freed once its signal has returned (or with the window, should that go first).
  TIndexBuild* build = FBuild.release();
  // This slot runs inside the build's own signal, so the object must survive until the emit has
  // returned. Releasing it from FBuild also makes Building() false for the ApplyEnabling call that
  // follows.
  build->setParent(this);
  build->deleteLater();
  ApplyEnabling();
  // Done for every outcome, because a stopped or failed build can leave the list different from
  // what it showed before.
  Reload();
  // The folder just built is the one selected.
  for (int row = 0; row < static_cast<int>(FRoots.size()); ++row) {
    // The build keeps the path as it was given, without a "/" when it came from the chooser, so it
    // is brought to the form of the list first.
    if (FRoots[row] == IndexRoot(build->Root())) {
      lstFolders->setCurrentItem(lstFolders->topLevelItem(row));
    }
  }
  lstFolders->setFocus();
  // The label is named once (it changes too often to be read out); the end is told.
  if (build->Succeeded()) {
    Announce(this, FCodePage.ToQString(IndexRoot(build->Root())) + U(" のインデックスを作成しました。"));
  } else if (build->Stopped()) {
    Announce(this, U("インデックスの作成を中止しました。"));
  }
  if (!build->Succeeded() && !build->Stopped()) {
    // Everything needed from the build is copied into the text before the modal message box starts
    // its own event loop.
    QString text = FCodePage.ToQString(build->Root()) + U(" のインデックスを作成できませんでした。\n") +
                   BuildFailureText(build->ErrorNumber(), FCodePage.ToQString(build->Error()));
    if (FBuildReplaces) text += U("\n前のインデックスはそのまま残っています。");
    ShowError(text);
  }
  // Comes after the error box, so a user who closed the window during the build still learns that
  // it failed. The flag is cleared first, or a later build in the same dialog would close it
  // unasked.
  if (FCloseWhenBuilt) {
    FCloseWhenBuilt = false;
    QDialog::reject();
  }
}

// Esc and the close box during a build stop it first; the window closes
// once the build has ended.
void TIndexDialog::reject() {
  // The Close button is connected here as well, so it waits for the build in the same way.
  // BuildFinished sees the flag and does the closing.
  if (Building()) {
    FCloseWhenBuilt = true;
    btnCancelClick();
    return;
  }
  QDialog::reject();
}

}  // namespace trawler
