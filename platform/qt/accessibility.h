#pragma once
// What a screen reader is told of controls whose Qt defaults mislead it.
#include <QAccessible>

class QLineEdit;
class QWidget;

namespace pelq::qt {

// The widget is exposed with `role` (a top-level QWidget is otherwise a
// "filler", and a panel a nameless one).
void SetAccessibleRole(QWidget* widget, QAccessible::Role role);

// A read-only edit is exposed as text that can be read and selected, not as
// editable text that is also read-only.
void ExposeAsReadOnlyText(QLineEdit* edit);

}  // namespace pelq::qt
