#pragma once
// A window's place: where its frame (the title bar and borders the window manager draws around
// it) stands. The settings keep it in the window's element as "x" and "y" (and for a window
// the user sizes, "width" and "height"), read at the window's first showing and written back
// when it closes.
//
// Under a window manager the frame's extents are known only once the manager has framed the
// window, and Qt places a window it has already handed to the window system by its client
// area until then. So a window is placed before the window system has it, which lets the
// window manager put the frame at the place, and placed again at its next exposure, once the
// frame is known: where the frame stands elsewhere, or does not fit whole on the screen.

#include <QMargins>
#include <QPoint>
#include <QSize>

#include <functional>

#include <pugixml.hpp>

class QWidget;

// Puts the window's frame at the place, kept on the whole screen the window shows on (not
// only on the part that desktop panels leave free), so that its title bar can be reached. A
// window that the window system does not have yet gets its size first, as its showing would
// give it.
void PlaceWindow(QWidget* window, QPoint place);

// Where the window's frame stands; for a hidden window, where it stood when the window was
// last shown.
QPoint WindowFramePlace(const QWidget* window);

// The place the user chose for the window: the place it was last given while it stands where
// that put it (moved only as far as its frame must to stand on the screen), else, moved since,
// where it stands.
QPoint UserWindowPlace(const QWidget* window);

// The frame's extents as the window manager last drew them around the window; none before it
// has framed the window.
QMargins WindowFrame(const QWidget* window);

// The size of the window's frame: the window's size, as its showing gives it when it has not
// shown yet, grown by the frame's extents; until the window manager has framed the window, by
// the extents it drew around framedAlike, a window it frames the same way.
QSize WindowFrameSize(QWidget* window, const QWidget* framedAlike = nullptr);

// Calls done at the window's next exposure, once the window manager has framed it and the
// window has taken the place it was given, or at once when the window shows already.
void WhenFramed(QWidget* window, std::function<void()> done);

// Places the window where the element keeps it (0 for a missing value); the place it was
// given.
QPoint RestoreWindowPosition(QWidget* window, pugi::xml_node element);

// Writes the window's place into the element and saves the settings document; nothing
// without an element.
void StoreWindowPosition(const QWidget* window, pugi::xml_node element);

// The same with the window's size in "width" and "height".
void StoreWindowGeometry(const QWidget* window, pugi::xml_node element);
