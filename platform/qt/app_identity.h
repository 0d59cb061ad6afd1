#pragma once
// What the desktop knows the program by. Docks and task switchers match a
// window to its menu entry by the window's class (X11's WM_CLASS) or its app
// ID (Wayland), and show the entry's name and icon; the window's own icon
// comes in the icon theme's sizes so that each place picks a sharp one.
#include <QIcon>

namespace pelq::qt {

// The desktop entry's ID (io.github.pelq.pelqpg), without ".desktop".
QString DesktopEntryId();

// Sets the application's name to the desktop entry's ID (Qt's xcb platform
// makes it the class part of WM_CLASS), the desktop file name (the Wayland
// app ID) to the same, and the icon of every window. Call right after the
// application is made.
void SetApplicationIdentity();

// The program's icon: 16 to 256 pixels as the package installs them into the
// hicolor theme, and the drawing itself where Qt can render SVG.
QIcon ApplicationIcon();

}  // namespace pelq::qt
