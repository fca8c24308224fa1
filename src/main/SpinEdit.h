#pragma once

#include <QAbstractSpinBox>

namespace trawler {

// A whole-number field with up and down buttons. Typed keys other than the
// digits, "+", "-", the decimal separator and control keys are refused with
// a beep, and so is Enter; pasted text is taken unchanged. The buttons and
// arrow keys step within MinValue..MaxValue; leaving the field brings a
// number outside the range back into it. A text that is not a whole number
// reads as MinValue and stays in the field.
// Assistive technology reads and sets the number through the properties
// below, and hears every change of it.
class TSpinEdit : public QAbstractSpinBox {
  Q_OBJECT
  Q_PROPERTY(int value READ Value WRITE SetValue)
  Q_PROPERTY(int minimum READ MinValue)
  Q_PROPERTY(int maximum READ MaxValue)
  Q_PROPERTY(int stepSize READ Increment)

 public:
  explicit TSpinEdit(QWidget* parent = nullptr);
  // The edit field, for reading and setting the raw text.
  using QAbstractSpinBox::lineEdit;

  int MinValue() const { return FMinValue; }
  int MaxValue() const { return FMaxValue; }
  void SetRange(int minValue, int maxValue);
  int Increment() const { return FIncrement; }
  void SetIncrement(int increment) { FIncrement = increment; }

  int Value() const;
  void SetValue(int value);  // held within the range

  void stepBy(int steps) override;
  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;

 protected:
  StepEnabled stepEnabled() const override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  int CheckValue(int value) const;
  void TextChanged();

  int FMinValue = 1;
  int FMaxValue = 999;
  int FIncrement = 1;
  int FReportedValue = 1;  // the value assistive technology last heard
};

}  // namespace trawler
