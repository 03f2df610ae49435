#pragma once
// The buttons of a window's title bar. Dialogs (message boxes and file dialogs included) and
// the windows whose flags ask for only the close button (Qt::CustomizeWindowHint with
// Qt::WindowTitleHint and Qt::WindowCloseButtonHint, no minimise or maximise hint) get a title
// bar whose only button closes them, as the flags say.
//
// Qt hands the flags to the window manager as Motif hints, which a manager that draws the
// buttons by the window's type (openbox) does not follow for the minimise and maximise
// buttons: it gives a dialog or a utility window both, and a small dialog's title is cut
// short. Such a window asks for the type of a torn-off tool palette first (a toolbar), which
// gets only the close button, then a utility window for a manager that knows no palettes.

#include <QtCore/qnamespace.h>

class QWidget;

// A tool window with only the close button.
inline constexpr Qt::WindowFlags kToolWindowCloseOnly =
    Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

// Each desktop program's main window installs it when it is created, before any other window
// shows; later calls change nothing.
void InstallCloseButtonFrames();

// Whether the window gets the title bar with only the close button.
bool HasOnlyCloseButton(const QWidget* window);
