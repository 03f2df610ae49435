#include "common/ui/window_position.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include "common/settings_xml.h"

void RestoreWindowPosition(QWidget* window, pugi::xml_node element, QSize size)
{
    const QScreen* screen = window->screen() ? window->screen() : QApplication::primaryScreen();
    // The whole screen, a desktop panel's strip included: a window the user put beside the
    // panel comes back there.
    const QSize screenSize = screen ? screen->size() : QSize(1024, 768);
    int x = 0, y = 0;
    RestoreFormPosition(element, x, y, {size.width(), size.height()}, {screenSize.width(), screenSize.height()});
    window->move(x, y);
}

void StoreWindowPosition(const QWidget* window, pugi::xml_node element)
{
    if (!element)
        return;
    XmlWriteInt(element, "x", window->x());
    XmlWriteInt(element, "y", window->y());
    SaveSettings();
}

void StoreWindowGeometry(const QWidget* window, pugi::xml_node element)
{
    if (!element)
        return;
    XmlWriteInt(element, "width", window->width());
    XmlWriteInt(element, "height", window->height());
    StoreWindowPosition(window, element);
}
