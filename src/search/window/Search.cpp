#include "search/window/Search.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <stdexcept>

#include "platform/DateTime.h"
#include "platform/FindFile.h"
#include "platform/FormatSettings.h"
#include "platform/StatePaths.h"
#include "platform/ShellInfo.h"
#include "platform/gui/Accessibility.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/FormMetrics.h"
#include "platform/gui/MessagePump.h"
#include "platform/gui/Placement.h"
#include "documents/TextCache.h"
#include "search/BuildMaskList.h"
#include "search/DocumentContent.h"
#include "search/window/FindAnimation.h"
#include "search/window/ShortenDirectory.h"

namespace trawler {

TTWSearch* TWSearch = nullptr;

namespace {

// Documents' text kept between the searches of this program and the next,
// opened when a search first reads a document.
TTextCacheOnDemand* ProgramTextCache() {
  static TTextCacheOnDemand cache(documents::DefaultTextCacheDirectory());
  return &cache;
}

QLabel* MakeLabel(QWidget* parent, const QString& text, int left, int top, int width, int height) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(left, top, width, height);
  return label;
}

QString ApplicationTitle() { return QGuiApplication::applicationDisplayName(); }

constexpr int kClientWidth = 293;
constexpr int kClientHeight = 73;

// The window's own title bar: its caption and nothing else. A window
// manager's frame would add minimise, maximise and close buttons whatever
// the window asks for (some honour no request to leave them out), and a
// minimised progress window takes the whole program with it. Dragging the
// bar moves the window, as a frame's title bar does.
class TCaptionBar : public QWidget {
 public:
  explicit TCaptionBar(QWidget* window) : QWidget(window) {
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    setFixedHeight(fontMetrics().height() + 6);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Active, QPalette::Highlight));
    painter.setPen(palette().color(QPalette::Active, QPalette::HighlightedText));
    painter.drawText(rect().adjusted(6, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter, window()->windowTitle());
  }
  // The window manager moves the window, as it moves a window by its own
  // title bar. Where the window system takes no such request the bar moves
  // the window itself, never past the edges of the screen's available area.
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    QWindow* handle = window()->windowHandle();
    if (handle && handle->startSystemMove()) return;
    FDragging = true;
    FGrip = event->globalPosition().toPoint() - window()->pos();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!FDragging) return;
    window()->move(PositionOnScreen(window(), event->globalPosition().toPoint() - FGrip));
  }
  void mouseReleaseEvent(QMouseEvent*) override { FDragging = false; }

 private:
  bool FDragging = false;
  QPoint FGrip;  // the pointer's place on the window when the drag began
};

}  // namespace

TTWSearch::TTWSearch(QWidget* owner, ISearchHost& host)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      FHost(host),
      FCodePage(CodePage::FromLocale()),
      FSession(DefaultShellInfo(), ExecutableDirectory(), FCodePage) {
  setWindowTitle(QStringLiteral("検索中..."));
  // A fixed-size window of unscaled geometry, so an unscaled font.
  setFont(FormFont(nullptr));
  // A single fixed border around the caption bar and the client area.
  FCaptionBar = new TCaptionBar(this);
  FCaptionBar->setGeometry(1, 1, kClientWidth, FCaptionBar->height());
  FClientArea = new QWidget(this);
  FClientArea->setGeometry(1, 1 + FCaptionBar->height(), kClientWidth, kClientHeight);
  setFixedSize(kClientWidth + 2, kClientHeight + FCaptionBar->height() + 2);

  QWidget* client = FClientArea;
  lblDirectory = MakeLabel(client, QStringLiteral("---------1---------2---------3--------"), 56, 8, 228, 12);
  // Named once: a label without a name of its own tells assistive technology
  // of every new text, here one per folder walked, a flood that keeps a
  // screen reader from saying anything else; the folder is told with the
  // count now and then instead (Timer1Timer).
  lblDirectory->setAccessibleName(QStringLiteral("検索中のフォルダ"));
  Label3 = MakeLabel(client, QStringLiteral("見つかったファイルの数："), 56, 24, 127, 12);
  lblCount = MakeLabel(client, QStringLiteral("0"), 184, 24, 73, 12);
  lblCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The counter word right after the count ("825,655個"), as the result
  // window writes its counts.
  Label2 = MakeLabel(client, QStringLiteral("個"), 257, 24, 12, 12);
  Animate1 = new TFindAnimation(client);
  Animate1->setGeometry(4, 6, 48, 50);
  btnCancel = new QPushButton(QStringLiteral("キャンセル"), client);
  btnCancel->setGeometry(96, 46, 100, 21);
  btnCancel->setAutoDefault(false);
  connect(btnCancel, &QPushButton::clicked, this, &TTWSearch::btnCancelClick);

  TW1.SetFileAttr(kAllAttrMask);
  TW1.SetRoot("/");
  TW1.SetSubFolders(true);
  TW1.SetProcessMessages(true);
  TW1.SetFileFilter("*.*");
  TW1.OnStop = [this](TTrawler& sender) { TW1Stop(sender); };
  TW1.MessagePump = [] { ProcessMessages(); };
  // The walk goes through the session (FWalk); the window skips what cannot
  // be read without a word, the session keeps the count of the folders.
  TW1.OnFileFound = [this](TTrawler& sender, const std::string& directory, TSearchRec& rec, bool& stop) {
    TW1FileFound(sender, directory, rec, stop);
  };
  // A file read for its content keeps Cancel and the count alive between its pieces.
  FSession.SetBetweenPieces([] { ProcessMessages(); });
  FSession.SetTextCache(ProgramTextCache());

  Timer1 = new QTimer(this);
  Timer1->setInterval(500);
  connect(Timer1, &QTimer::timeout, this, &TTWSearch::Timer1Timer);
}

void TTWSearch::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Dark));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

TTWSearch::~TTWSearch() {
  if (TWSearch == this) TWSearch = nullptr;
}

void TTWSearch::CentreOnScreen() {
  QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect frame = frameGeometry();
  frame.moveCenter(screen->geometry().center());
  move(frame.topLeft());
}

// Placed before the window system sees the window: a move of a window
// already mapped races with the window manager's own placement, and the
// toolkit may then keep a stale position for the window.
void TTWSearch::setVisible(bool visible) {
  if (visible && !isVisible()) CentreOnScreen();
  QDialog::setVisible(visible);
}

void TTWSearch::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  // The run starts once the window is on the screen and the modal loop is
  // running, so its close can be posted and handled by that loop.
  if (!FStartPending && !FRunning) {
    FStartPending = true;
    QMetaObject::invokeMethod(this, &TTWSearch::FormActivate, Qt::QueuedConnection);
  }
}

void TTWSearch::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (!event->spontaneous() && !FRunning) FStartPending = false;
}

void TTWSearch::closeEvent(QCloseEvent* event) {
  // Only the run ends the run: Cancel or the end of the walk.
  if (FRunning) {
    event->ignore();
    return;
  }
  FormClose();
  QDialog::closeEvent(event);
}

// Escape while walking asks the Cancel question, as キャンセル does; once
// the walk has ended there is nothing left to cancel.
void TTWSearch::reject() {
  if (FRunning) {
    if (btnCancel->isEnabled()) btnCancelClick();
    return;
  }
  QDialog::reject();
}

void TTWSearch::PostClose() { QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection); }

void TTWSearch::FormActivate() {
  if (!isVisible()) {
    FStartPending = false;
    return;
  }
  FRunning = true;
  try {
    BuildMaskList();
    TW1.SetRoot(FHost.RootPath());
    // Without a usable index the search walks live, as it always may.
    std::string problem;
    Enumeration.Choose(TW1.Root(), TIndexUse::Auto, 0, problem);
    FWalk.Start(FHost.ReadQuery(), FMaskList, SystemClock());
    FLastDirectory.clear();
    FDirectoryText = TW1.Root();
    lblDirectory->setText(FCodePage.ToQString(FDirectoryText));
    ShowCount();
    Animate1->SetActive(true);
    Timer1->start();
    FSinceAnnouncement.start();

    TW1.Execute();
  } catch (...) {
    // Qt cannot carry an exception through its event loop, so a failure of
    // the preparation is caught here as well as one of the walk.
    RunFailed();
  }
  FStartPending = false;
}

void TTWSearch::RunFailed() {
  FRunning = false;
  Dialogs().ShowMessage(this, QStringLiteral("エラーが発生しました。"));
  // The stop event did not run: the rows found before the failure still
  // form a usable list.
  if (OnResults)
    OnResults(FSession.TakeResults(), false);
  else
    FSession.Discard();
  PostClose();
}

void TTWSearch::FormClose() {
  FSession.Discard();
  FMaskList.clear();
}

void TTWSearch::BuildMaskList() {
  TMaskListResult result = trawler::BuildMaskList(FHost.ReadQuery().Masks, FHost.FilterHistory(), FCodePage);
  FHost.SetFilterHistory(result.History, result.Text);
  FMaskList = std::move(result.MaskList);
}

void TTWSearch::TW1FileFound(TTrawler& Sender, const std::string& Directory, TSearchRec& SearchRec, bool& Stop) {
  if (IsDotName(SearchRec.Name)) return;
  // The walker hands the same directory string to every entry of a folder,
  // so the label text is recomputed only when the folder changes.
  if (Directory != FLastDirectory) {
    FLastDirectory = Directory;
    std::string text = ShortenDirectory(Directory, FCodePage);
    if (text != FDirectoryText) {
      FDirectoryText = std::move(text);
      lblDirectory->setText(FCodePage.ToQString(FDirectoryText));
    }
  }
  FWalk.FileFound(Sender, Directory, SearchRec, Stop);
}

void TTWSearch::Timer1Timer() {
  ShowCount();
  if (FSinceAnnouncement.elapsed() < ProgressAnnouncementInterval) return;
  FSinceAnnouncement.restart();
  Announce(this, CountText() + QStringLiteral("、") + lblDirectory->text());
}

QString TTWSearch::CountText() const { return Label3->text() + lblCount->text() + Label2->text(); }

// Grouped as the result window's counts are ("825,655"), so that a count of
// a large tree can be read at a glance.
void TTWSearch::ShowCount() { lblCount->setText(FCodePage.ToQString(FormatGrouped(FSession.FileCount()))); }

void TTWSearch::btnCancelClick() {
  Animate1->SetActive(false);
  const TDialogAnswer answer = Dialogs().MessageBox(this, QStringLiteral("検索を中断してもよろしいですか？"),
                                                    ApplicationTitle(), {TDialogButtons::YesNo, TDialogIcon::Warning});
  if (answer == TDialogAnswer::Yes) {
    TW1.StopSearch();
    FSession.Cancel();
  } else
    Animate1->SetActive(true);
}

void TTWSearch::TW1Stop(TTrawler&) {
  Timer1->stop();
  btnCancel->setEnabled(false);
  ShowCount();
  // Told through the owner, which outlives this window: a reader asks about
  // the announcement after this window has closed.
  Announce(parentWidget() ? parentWidget()->window() : this, QStringLiteral("検索が終了しました。") + CountText());
  if (FSession.FileCount() == 0) {
    FRunning = false;
    hide();
    FSession.Discard();
    Dialogs().ShowMessage(parentWidget(), QStringLiteral("ファイルが見つかりませんでした。"));
  } else {
    lblDirectory->setText(QStringLiteral("検索結果リストを作成しています..."));
    repaint();
    if (OnResults)
      OnResults(FSession.TakeResults(), true);
    else
      FSession.Discard();
    FRunning = false;
  }
  PostClose();
}

}  // namespace trawler
