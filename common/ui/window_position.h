#pragma once
// A tool window's place in its settings element: "x" and "y" (and for a window the user sizes,
// "width" and "height"), read at its first showing and written back when it closes.

#include <QSize>

#include <pugixml.hpp>

class QWidget;

// Moves the window where the element keeps it (0 for a missing value), kept on the whole
// screen the window shows on, not only on the part that desktop panels leave free; size is
// the window's size as it will show.
void RestoreWindowPosition(QWidget* window, pugi::xml_node element, QSize size);

// Writes the window's place into the element and saves the settings document; nothing
// without an element.
void StoreWindowPosition(const QWidget* window, pugi::xml_node element);

// The same with the window's size in "width" and "height".
void StoreWindowGeometry(const QWidget* window, pugi::xml_node element);
