// The settings panel as the form lays it out: every control at its place in
// form pixels (scaled to the screen's resolution), with its caption, items
// and initial value, and the tab order.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "platform/gui/Accessibility.h"
#include "platform/gui/FormMetrics.h"
#include "main/DatePicker.h"
#include "main/Main.h"
#include "main/SpinEdit.h"
#include "main/UiText.h"
#include "platform/gui/FolderTreeView.h"

namespace trawler {

namespace {

void Place(QWidget* widget, int left, int top, int width, int height) {
  const QWidget* form = widget->window();
  widget->setGeometry(ScalePixels(form, left), ScalePixels(form, top), ScalePixels(form, width),
                      ScalePixels(form, height));
}

// Captions are never cut: a box or label is widened to what its caption
// needs, as far as its parent allows, and a label is as high as its font.
void PlaceCaption(QWidget* widget, int left, int top, int width, int height, bool growHeight = false) {
  const QWidget* form = widget->window();
  const int x = ScalePixels(form, left);
  const int room = widget->parentWidget()->width() - x;
  const int w = std::min(std::max(ScalePixels(form, width), widget->sizeHint().width()), std::max(room, 0));
  int h = ScalePixels(form, height);
  if (growHeight) h = std::max(h, widget->sizeHint().height());
  widget->setGeometry(x, ScalePixels(form, top), w, h);
}

QFrame* MakeGroup(QWidget* parent) {
  auto* frame = new TGroupPanel(parent);
  frame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  frame->setLineWidth(1);
  return frame;
}

TSpinEdit* MakeSpinEdit(QWidget* parent) {
  auto* edit = new TSpinEdit(parent);
  edit->SetRange(1, 999);
  edit->SetIncrement(1);
  edit->SetValue(1);
  return edit;
}

// The two pickers and the range sign between them, as wide as the date
// needs when the group has the room, never narrower than the form's 73 and 74.
void PlaceDateRange(QWidget* date1, QLabel* sign, QWidget* date2) {
  const QWidget* form = date1->window();
  const int left = ScalePixels(form, 76);
  const int signWidth = std::max(ScalePixels(form, 12), sign->sizeHint().width());
  const int room = date1->parentWidget()->width() - ScalePixels(form, 2) - left - signWidth;
  const int want = std::max(date1->sizeHint().width(), date2->sizeHint().width());
  const int width = std::max(ScalePixels(form, 74), std::min(want, room / 2));
  const int top = ScalePixels(form, 35);
  const int height = ScalePixels(form, 20);
  date1->setGeometry(left, top, width, height);
  sign->setGeometry(left + width, ScalePixels(form, 39), signWidth,
                    std::max(ScalePixels(form, 12), sign->sizeHint().height()));
  date2->setGeometry(left + width + signWidth, top, width, height);
}

// A caption as it is read out: "過去(&T)" is "過去".
QString Spoken(const QString& caption) {
  QString text = caption;
  const qsizetype mark = text.indexOf(u"(&");
  if (mark >= 0 && text.indexOf(u')', mark) == mark + 3) text.remove(mark, 4);
  return text.remove(u'&');
}

QString Spoken(const QWidget* left, const QLabel* right) {
  const auto* button = qobject_cast<const QAbstractButton*>(left);
  return Spoken(button ? button->text() : qobject_cast<const QLabel*>(left)->text()) + u' ' + right->text();
}

}  // namespace

// Every field is named for assistive technology from the captions it stands
// between (the caption before it and its unit after it); the filter box's
// label is its buddy, and the caption over a group names the group.
void TTWMain::NameSettingsPanel() {
  Label5->setBuddy(edtFileFilter);
  edtFileFilter->setAccessibleName(Label5->text());
  edtFileFilter->lineEdit()->setAccessibleName(Label5->text());
  Panel2->setAccessibleName(Spoken(chkUseDateFilter->text()));
  StaticText1->setBuddy(Panel3);
  Panel3->setAccessibleName(StaticText1->text());
  edtDate1->setAccessibleName(Spoken(chkDateToDate->text()) + U(" 開始日"));
  edtDate2->setAccessibleName(Spoken(chkDateToDate->text()) + U(" 終了日"));
  const std::pair<QWidget*, QLabel*> units[] = {
      {edtDateCount, Label2}, {edtMonthCount, Label3}, {edtSizeFilter, Label7}, {edtMaxCount, Label6}};
  const QWidget* captions[] = {chkDate, chkMonth, chkUseSizeFilter, chkUseMaxCount};
  // Not the unit's buddy: a screen reader reads a field's label before its
  // name, and "KB サイズ KB" says the unit twice.
  for (size_t i = 0; i < std::size(units); ++i) units[i].first->setAccessibleName(Spoken(captions[i], units[i].second));
  // The two radio buttons that both read 過去 carry their unit.
  chkDate->setAccessibleName(chkDate->text().remove(u'&') + u' ' + Label2->text());
  chkMonth->setAccessibleName(chkMonth->text().remove(u'&') + u' ' + Label3->text());
  edtContains->setAccessibleName(Spoken(chkUseContains->text()));
  edtExcludeFolders->setAccessibleName(Spoken(chkUseExcludeFolders->text()));
}

void TTWMain::CreateSettingsPanel() {
  QWidget* p = zzBaseRight;
  p->setFixedWidth(ScalePixels(this, 264));
  p->resize(ScalePixels(this, 264), ScalePixels(this, 370));

  Label5 = new QLabel(U("ファイル名フィルタ（ワイルドカード・複数指定可）"), p);
  PlaceCaption(Label5, 5, 0, 241, 12, true);

  edtFileFilter = new QComboBox(p);
  edtFileFilter->setEditable(true);
  edtFileFilter->setInsertPolicy(QComboBox::NoInsert);
  edtFileFilter->setMaxVisibleItems(10);
  edtFileFilter->setDuplicatesEnabled(true);
  // The search takes exactly what was typed: the toolkit's completer would
  // finish "*" into the last "*.md" and match another case on leaving the
  // box. The history drops down on request only.
  edtFileFilter->setCompleter(nullptr);
  Place(edtFileFilter, 5, 14, 256, 20);

  chkNegativeFilter = new QCheckBox(U("ファイル名フィルタの反転(&R)"), p);
  PlaceCaption(chkNegativeFilter, 5, 37, 169, 16);
  chkNoExtention = new QCheckBox(U("拡張子を持たないファイルのみ検索する(&N)"), p);
  PlaceCaption(chkNoExtention, 5, 52, 249, 16);
  chkAttrDirectory = new QCheckBox(U("ディレクトリもカウントする(&F)"), p);
  PlaceCaption(chkAttrDirectory, 5, 67, 173, 16);
  chkUseDateFilter = new QCheckBox(U("日付フィルタ(&D)"), p);
  PlaceCaption(chkUseDateFilter, 5, 82, 100, 16);
  chkUseDateFilter->resize(chkUseDateFilter->sizeHint().width(), chkUseDateFilter->height());

  // The date group.
  Panel2 = MakeGroup(p);
  Place(Panel2, 10, 90, 251, 131);
  edtDateFilterType = new QComboBox(Panel2);
  edtDateFilterType->addItems({U("最後に更新された日"), U("ファイルが作成された日"), U("最後にアクセスされた日")});
  edtDateFilterType->setCurrentIndex(-1);
  Place(edtDateFilterType, 12, 11, 225, 20);
  chkDateToDate = new QRadioButton(U("日付(&B)"), Panel2);
  chkDateToDate->setChecked(true);
  PlaceCaption(chkDateToDate, 12, 37, 61, 17);
  edtDate1 = new TDatePicker(Panel2);
  edtDate1->setAttribute(Qt::WA_InputMethodEnabled, false);
  Label1 = new QLabel(U("～"), Panel2);
  edtDate2 = new TDatePicker(Panel2);
  PlaceDateRange(edtDate1, Label1, edtDate2);
  chkDate = new QRadioButton(U("過去(&T)"), Panel2);
  PlaceCaption(chkDate, 12, 60, 61, 17);
  edtDateCount = MakeSpinEdit(Panel2);
  Place(edtDateCount, 76, 59, 73, 21);
  Label2 = new QLabel(U("日間"), Panel2);
  PlaceCaption(Label2, 156, 63, 24, 12, true);
  chkMonth = new QRadioButton(U("過去(&M)"), Panel2);
  PlaceCaption(chkMonth, 12, 84, 61, 17);
  edtMonthCount = MakeSpinEdit(Panel2);
  Place(edtMonthCount, 76, 83, 73, 21);
  Label3 = new QLabel(U("ヶ月間"), Panel2);
  PlaceCaption(Label3, 156, 86, 33, 12, true);
  chkCountNoDate = new QRadioButton(U("日付情報が不明のファイルを検索(&H)"), Panel2);
  PlaceCaption(chkCountNoDate, 12, 108, 233, 16);

  // The attribute group, with its caption over the group's top edge.
  Panel3 = MakeGroup(p);
  Place(Panel3, 10, 230, 251, 45);
  chkAttrAnyFile = new QCheckBox(U("属性なし"), Panel3);
  PlaceCaption(chkAttrAnyFile, 12, 10, 73, 16);
  chkAttrHidden = new QCheckBox(U("非表示"), Panel3);
  PlaceCaption(chkAttrHidden, 88, 10, 53, 16);
  chkAttrArchive = new QCheckBox(U("アーカイブ"), Panel3);
  PlaceCaption(chkAttrArchive, 164, 10, 81, 16);
  chkAttrSystem = new QCheckBox(U("システム"), Panel3);
  PlaceCaption(chkAttrSystem, 12, 26, 69, 16);
  chkAttrReadOnly = new QCheckBox(U("書込禁止"), Panel3);
  PlaceCaption(chkAttrReadOnly, 88, 26, 73, 16);
  for (QCheckBox* box : {chkAttrAnyFile, chkAttrHidden, chkAttrArchive, chkAttrSystem, chkAttrReadOnly})
    box->setChecked(true);
  StaticText1 = new QLabel(U("属性フィルタ"), p);
  StaticText1->setAutoFillBackground(true);
  PlaceCaption(StaticText1, 5, 225, 67, 16);
  StaticText1->resize(StaticText1->sizeHint().width(), StaticText1->height());
  StaticText1->raise();
  // The date filter's box is the caption of the date group.
  chkUseDateFilter->setAutoFillBackground(true);
  chkUseDateFilter->raise();

  chkUseSizeFilter = new QCheckBox(U("サイズ(&S)"), p);
  PlaceCaption(chkUseSizeFilter, 5, 284, 69, 16);
  edtSizeFilterType = new QComboBox(p);
  edtSizeFilterType->addItems({U("最低"), U("最高")});
  edtSizeFilterType->setCurrentIndex(-1);
  Place(edtSizeFilterType, 80, 281, 73, 20);
  edtSizeFilter = MakeSpinEdit(p);
  Place(edtSizeFilter, 160, 281, 73, 21);
  Label7 = new QLabel(QStringLiteral("KB"), p);
  PlaceCaption(Label7, 239, 287, 15, 12, true);

  chkUseMaxCount = new QCheckBox(U("検索ファイル数の上限(&C)"), p);
  PlaceCaption(chkUseMaxCount, 5, 311, 148, 16);
  edtMaxCount = MakeSpinEdit(p);
  Place(edtMaxCount, 160, 305, 73, 21);
  Label6 = new QLabel(U("個"), p);
  PlaceCaption(Label6, 239, 307, 12, 12, true);

  btnExecute = new QPushButton(U("検索実行(&E)"), p);
  Place(btnExecute, 8, 336, 253, 25);

  // The rows in the room under the Execute button, each box enabling its text.
  chkUseContains = new QCheckBox(U("文字列を含む(&I)"), p);
  PlaceCaption(chkUseContains, 5, 367, 112, 16);
  edtContains = new QLineEdit(p);
  Place(edtContains, 124, 365, 137, 20);
  // The folder masks run long (node_modules|.git|build*): their text has a
  // line of its own under its box, as wide as the file name filter. The rows
  // keep the form's 15-pixel pitch of check boxes, so that the window still
  // holds the whole panel at 200 % on a 1600 x 1000 screen.
  chkUseExcludeFolders = new QCheckBox(U("除外するフォルダ(&X)"), p);
  PlaceCaption(chkUseExcludeFolders, 5, 388, 112, 16);
  edtExcludeFolders = new QLineEdit(p);
  Place(edtExcludeFolders, 5, 405, 256, 20);
  chkOneFileSystem = new QCheckBox(U("同じファイルシステムのみ(&O)"), p);
  PlaceCaption(chkOneFileSystem, 5, 427, 200, 16);
  // The content text starts after its caption, so that neither is covered.
  const int textLeft = chkUseContains->geometry().right() + ScalePixels(this, 4);
  const int textWidth = std::max(ScalePixels(this, 60), p->width() - textLeft - ScalePixels(this, 3));
  edtContains->setGeometry(textLeft, edtContains->y(), textWidth, edtContains->height());
  // The window opens at least this tall where the screen has the room: no
  // row of the panel is cut off. Where it has not, the panel scrolls.
  p->resize(p->width(), ScalePixels(this, 445));
  p->setMinimumHeight(p->height());

  // Tab order among siblings, each group's controls at the group's place.
  QWidget* order[] = {Tree1,
                      chkNegativeFilter,
                      chkNoExtention,
                      chkAttrDirectory,
                      chkUseDateFilter,
                      edtDateFilterType,
                      chkDateToDate,
                      edtDate1,
                      edtDate2,
                      chkMonth,
                      chkDate,
                      chkCountNoDate,
                      edtDateCount,
                      edtMonthCount,
                      chkAttrAnyFile,
                      chkAttrHidden,
                      chkAttrArchive,
                      chkAttrSystem,
                      chkAttrReadOnly,
                      chkUseSizeFilter,
                      edtSizeFilterType,
                      chkUseMaxCount,
                      edtFileFilter,
                      btnExecute,
                      edtSizeFilter,
                      edtMaxCount,
                      chkUseContains,
                      edtContains,
                      chkUseExcludeFolders,
                      edtExcludeFolders,
                      chkOneFileSystem};
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
  NameSettingsPanel();
}

}  // namespace trawler
