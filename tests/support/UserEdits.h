// A user's edits through the widgets the run-time draws, and what those
// widgets show: a text typed into a field and left, a number entered, a
// ring item picked from its drop-down, a box clicked, a text box typed into
// and left, a tree item clicked (Qt's highlight moves first, as under the
// mouse). A dimmed control's widget takes none of it, as under a user's
// hands. Header-only: the test folders link the user-interface run-time,
// which brings Qt.
#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include <string>

#include "platform/core/CLocale.h"
#include "window/toolkit/TestDriver.h"

namespace cz::test {

template <class W>
W* WidgetOf(int panel, int control) {
  return qobject_cast<W*>(UiTest_Widget(panel, control));
}
// The widget when the user can reach it (not dimmed), else null.
template <class W>
W* Enabled(int panel, int control) {
  W* w = WidgetOf<W>(panel, control);
  return w && w->isEnabled() ? w : nullptr;
}

inline void TypeIntoField(int panel, int control, const char* text) {
  if (QLineEdit* e = Enabled<QLineEdit>(panel, control)) {
    e->setText(QString::fromUtf8(text));
    Q_EMIT e->editingFinished();
  }
}
// Typed into a field (or a numeric's line) that keeps the keyboard, no
// Return: the program holds what it held.
inline void TypeWithoutConfirming(int panel, int control, const char* text) {
  QWidget* w = Enabled<QWidget>(panel, control);
  QLineEdit* line = qobject_cast<QLineEdit*>(w);
  if (qobject_cast<QDoubleSpinBox*>(w)) line = w->findChild<QLineEdit*>();
  if (!line) return;
  w->setFocus();
  line->setText(QString::fromUtf8(text));
}
inline void EnterNumber(int panel, int control, double value) {
  if (QDoubleSpinBox* s = Enabled<QDoubleSpinBox>(panel, control)) s->setValue(value);
}
inline void PickRingItem(int panel, int control, int index) {
  if (QComboBox* c = Enabled<QComboBox>(panel, control)) {
    c->setCurrentIndex(index);
    Q_EMIT c->activated(index);
  }
}
inline void ClickBox(int panel, int control) {
  if (QAbstractButton* b = Enabled<QAbstractButton>(panel, control)) b->click();
}
// The box shows the typed text; leaving it hands the text to the run-time.
inline int TypeIntoTextBox(int panel, int control, const char* text) {
  QPlainTextEdit* t = Enabled<QPlainTextEdit>(panel, control);
  if (!t) return 0;
  t->setPlainText(QString::fromUtf8(text));
  return UiTest_EnterValue(panel, control, text);
}
inline int PickTreeItem(int panel, int control, int index) {
  QTreeWidget* w = Enabled<QTreeWidget>(panel, control);
  if (!w) return 0;
  {
    for (QTreeWidgetItemIterator it(w); *it; ++it)
      if ((*it)->data(0, Qt::UserRole + 1).toInt() == index) w->setCurrentItem(*it);
  }
  return UiTest_ClickTreeItem(panel, control, index, false);
}

// What the control's widget shows: a field's or text box's text, a
// number ("%.12g"), a ring's item label, "1"/"0" for a box, a tree's
// highlighted item index.
inline std::string Shown(int panel, int control) {
  if (QLineEdit* e = WidgetOf<QLineEdit>(panel, control)) return e->text().toStdString();
  if (QDoubleSpinBox* s = WidgetOf<QDoubleSpinBox>(panel, control)) return cz::FormatC("%.12g", s->value());
  if (QComboBox* c = WidgetOf<QComboBox>(panel, control)) return c->currentText().toStdString();
  if (QPlainTextEdit* t = WidgetOf<QPlainTextEdit>(panel, control)) return t->toPlainText().toStdString();
  if (QAbstractButton* b = WidgetOf<QAbstractButton>(panel, control)) return b->isChecked() ? "1" : "0";
  if (QTreeWidget* w = WidgetOf<QTreeWidget>(panel, control))
    return w->currentItem() ? std::to_string(w->currentItem()->data(0, Qt::UserRole + 1).toInt()) : "-1";
  return "?";
}

}  // namespace cz::test
