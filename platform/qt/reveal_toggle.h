#pragma once
// An eye inside a masked edit that shows and hides its text.
class QAction;
class QLineEdit;

namespace pelq::qt {

// Masks the edit and adds the toggle at its trailing end. The toggle keeps
// no focus of its own, so the edit's tab order and keys stay as they were.
QAction* AddRevealToggle(QLineEdit* edit);

}  // namespace pelq::qt
