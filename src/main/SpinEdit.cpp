/*
 * Keeps the number as the text of the edit field: Value() parses it on each call, and SetValue()
 * clamps a number and writes it back. Typing and stepping both change that text, and its
 * textChanged signal leads to TextChanged(), which reports a new number. The range is enforced in
 * SetValue() and on leaving the field, not while typing.
 */
#include "main/SpinEdit.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

#include "platform/gui/Accessibility.h"

namespace trawler {

TSpinEdit::TSpinEdit(QWidget* parent) : QAbstractSpinBox(parent) {
  setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  setAccelerated(false);
  lineEdit()->setText(QString::number(FMinValue));
  // Set before the signal is connected, so the initial text is not announced.
  FReportedValue = Value();
  connect(lineEdit(), &QLineEdit::textChanged, this, &TSpinEdit::TextChanged);
}

void TSpinEdit::TextChanged() {
  const int value = Value();
  // The text can change while the number does not: "5" to "05" sends no event.
  if (value == FReportedValue) return;
  FReportedValue = value;
  QAccessibleValueChangeEvent event(this, value);
  SendAccessibilityEvent(event);
}

void TSpinEdit::SetRange(int minValue, int maxValue) {
  FMinValue = minValue;
  FMaxValue = maxValue;
}

int TSpinEdit::CheckValue(int value) const {
  if (value < FMinValue) return FMinValue;
  if (value > FMaxValue) return FMaxValue;
  return value;
}

int TSpinEdit::Value() const {
  bool ok = false;
  const int value = text().toInt(&ok, 10);
  return ok ? value : FMinValue;
}

void TSpinEdit::SetValue(int value) { lineEdit()->setText(QString::number(CheckValue(value))); }

void TSpinEdit::stepBy(int steps) {
  if (isReadOnly()) {
    QApplication::beep();
    return;
  }
  // At 999 with an increment of 1, a step up asks for 1000 and CheckValue() returns 999.
  SetValue(Value() + steps * FIncrement);
  selectAll();
}

// Whatever the field holds is kept; Value() decides what it means.
QValidator::State TSpinEdit::validate(QString&, int&) const { return QValidator::Acceptable; }

void TSpinEdit::fixup(QString&) const {}

QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const {
  return isReadOnly() ? StepNone : (StepUpEnabled | StepDownEnabled);
}

void TSpinEdit::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Up || key == Qt::Key_Down) {
    QAbstractSpinBox::keyPressEvent(event);
    return;
  }
  if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
    // An ignored key event goes on to the parent widget.
    event->ignore();
    return;
  }
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    QApplication::beep();
    event->accept();
    return;
  }
  const QString text = event->text();
  if (!text.isEmpty() && text.at(0).unicode() >= 0x20 && !(event->modifiers() & Qt::ControlModifier)) {
    const QChar c = text.at(0);
    const QString decimal = QLocale().decimalPoint();
    const bool valid = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || (!decimal.isEmpty() && c == decimal.at(0));
    if (!valid || text.size() > 1) {
      QApplication::beep();
      event->accept();
      return;
    }
  }
  QAbstractSpinBox::keyPressEvent(event);
}

void TSpinEdit::focusOutEvent(QFocusEvent* event) {
  const int value = Value();
  // Text that is not a number reads as FMinValue, which is in range, so it stays; "1200" with a
  // maximum of 999 becomes "999".
  if (CheckValue(value) != value) SetValue(value);
  QAbstractSpinBox::focusOutEvent(event);
}

}  // namespace trawler
