#pragma once
// An eye inside a masked edit that shows and hides its text.
class QAction;
class QLineEdit;

namespace pelq::qt {

// Masks the edit and adds the toggle at its trailing end, as a button that
// follows the edit in the Tab order.
QAction* AddRevealToggle(QLineEdit* edit);

}  // namespace pelq::qt
