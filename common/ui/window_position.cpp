#include "common/ui/window_position.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <optional>
#include <utility>
#include <vector>

#include "common/settings_xml.h"

namespace {

const char* const kWatchName = "zvFrameWatch";

// The whole screen the window shows on, a desktop panel's strip included: a window the user
// put beside the panel comes back there.
QRect ScreenArea(const QWidget* window)
{
    const QScreen* screen = window->screen() ? window->screen() : QApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

// The place where a frame of that size lies on the window's screen.
QPoint OnScreen(const QWidget* window, QPoint place, QSize frame)
{
    const QRect screen = ScreenArea(window);
    int x = place.x() - screen.x(), y = place.y() - screen.y();
    KeepOnScreen(x, y, {frame.width(), frame.height()}, {screen.width(), screen.height()});
    return QPoint(x, y) + screen.topLeft();
}

// A window the window system does not have yet takes the size its showing would give it: a
// showing that changed the size would hand the window over by its client area.
void SizeAsShown(QWidget* window)
{
    if (window->testAttribute(Qt::WA_WState_Created))
        return;
    window->ensurePolished();
    if (QLayout* layout = window->layout())
        layout->activate();
    if (!window->testAttribute(Qt::WA_Resized))
        window->adjustSize();
}

QPoint FrameCorner(const QWidget* window, QMargins frame)
{
    return window->geometry().topLeft() - QPoint(frame.left(), frame.top());
}

// Follows one window's frame: whether the window shows framed since it was last shown, the
// frame's extents and place while it did, the place it is to take once framed and what else
// waits for the frame.
class FrameWatch : public QObject {
public:
    explicit FrameWatch(QWidget* window) : QObject(window), window_(window)
    {
        setObjectName(QLatin1String(kWatchName));
        window->installEventFilter(this);
        WatchHandle();
        framed_ = window->isVisible() && handle_ && handle_->isExposed();
        Remember();
    }

    static FrameWatch* Find(const QWidget* window)
    {
        return static_cast<FrameWatch*>(window->findChild<QObject*>(QLatin1String(kWatchName), Qt::FindDirectChildrenOnly));
    }
    static FrameWatch* Of(QWidget* window)
    {
        FrameWatch* watch = Find(window);
        return watch ? watch : new FrameWatch(window);
    }

    void Place(QPoint place)
    {
        given_ = place;
        if (!window_->testAttribute(Qt::WA_WState_Created)) {
            SizeAsShown(window_);
            // Moved before it exists in the window system, the window asks the window manager to
            // put its frame here.
            placed_ = OnScreen(window_, place, window_->size().grownBy(frame_));
            window_->move(*placed_);
            pending_ = place;
        } else if (ShowsFramed()) {
            pending_.reset();
            PlaceFramed(place);
        } else {
            // Where the frame stood last time, if the window showed before; right once framed.
            placed_ = OnScreen(window_, place, window_->size().grownBy(frame_));
            window_->setGeometry(QRect(*placed_ + QPoint(frame_.left(), frame_.top()), window_->size()));
            pending_ = place;
        }
    }

    QPoint UserPlace() const
    {
        const QPoint where = Where();
        return given_ && placed_ && where == *placed_ ? *given_ : where;
    }

    void WhenFramed(std::function<void()> done)
    {
        if (ShowsFramed())
            done();
        else
            waiting_.push_back(std::move(done));
    }

    QPoint Where() const
    {
        if (ShowsFramed())
            return FrameCorner(window_, handle_->frameMargins());
        if (last_)
            return *last_;
        return pending_ ? *pending_ : window_->pos();
    }

    QMargins Frame() const { return ShowsFramed() ? handle_->frameMargins() : frame_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_) {
            switch (event->type()) {
            case QEvent::Show:
                WatchHandle();
                break;
            case QEvent::Move:
            case QEvent::Resize:
                Remember();
                break;
            case QEvent::Hide:
                // The place it had is kept from its last move.
                framed_ = false;
                break;
            default:
                break;
            }
        } else if (watched == handle_ && event->type() == QEvent::Expose && !framed_ && handle_->isExposed()) {
            framed_ = true;
            Remember();
            if (pending_ || !waiting_.empty())
                QTimer::singleShot(0, this, [this] { Framed(); });
        }
        return false;
    }

private:
    void WatchHandle()
    {
        QWindow* handle = window_->windowHandle();
        if (!handle || handle == handle_)
            return;
        handle_ = handle;
        handle->installEventFilter(this);
    }

    // Full screen, maximised and minimised windows stand where the window manager puts them.
    bool ShowsFramed() const
    {
        return framed_ && handle_ && window_->isVisible() && window_->windowState() == Qt::WindowNoState;
    }

    void Remember()
    {
        if (!ShowsFramed())
            return;
        frame_ = handle_->frameMargins();
        last_ = FrameCorner(window_, frame_);
    }

    void PlaceFramed(QPoint place)
    {
        frame_ = handle_->frameMargins();
        const QPoint corner = OnScreen(window_, place, window_->size().grownBy(frame_));
        placed_ = corner;
        const QPoint client = corner + QPoint(frame_.left(), frame_.top());
        if (window_->geometry().topLeft() != client)
            window_->setGeometry(QRect(client, window_->size()));
    }

    // The place the window is to take goes first: what waits for the frame finds the window
    // where it stands.
    void Framed()
    {
        if (pending_ && ShowsFramed())
            PlaceFramed(*std::exchange(pending_, std::nullopt));
        std::vector<std::function<void()>> waiting = std::exchange(waiting_, {});
        for (const std::function<void()>& done : waiting)
            done();
    }

    QWidget* window_;
    QPointer<QWindow> handle_;
    bool framed_ = false;
    QMargins frame_;
    std::optional<QPoint> last_;
    std::optional<QPoint> pending_;
    // The place the window was last given, and where that put its frame.
    std::optional<QPoint> given_;
    std::optional<QPoint> placed_;
    std::vector<std::function<void()>> waiting_;
};

}  // namespace

void PlaceWindow(QWidget* window, QPoint place) { FrameWatch::Of(window)->Place(place); }

QPoint WindowFramePlace(const QWidget* window)
{
    if (const FrameWatch* watch = FrameWatch::Find(window))
        return watch->Where();
    const QWindow* handle = window->windowHandle();
    if (handle && window->isVisible() && handle->isExposed() && window->windowState() == Qt::WindowNoState)
        return FrameCorner(window, handle->frameMargins());
    return window->pos();
}

QPoint UserWindowPlace(const QWidget* window)
{
    const FrameWatch* watch = FrameWatch::Find(window);
    return watch ? watch->UserPlace() : WindowFramePlace(window);
}

QMargins WindowFrame(const QWidget* window)
{
    const FrameWatch* watch = FrameWatch::Find(window);
    return watch ? watch->Frame() : QMargins();
}

QSize WindowFrameSize(QWidget* window, const QWidget* framedAlike)
{
    SizeAsShown(window);
    QMargins frame = WindowFrame(window);
    if (frame.isNull() && framedAlike)
        frame = WindowFrame(framedAlike);
    return window->size().grownBy(frame);
}

void WhenFramed(QWidget* window, std::function<void()> done) { FrameWatch::Of(window)->WhenFramed(std::move(done)); }

QPoint RestoreWindowPosition(QWidget* window, pugi::xml_node element)
{
    const QSize frame = WindowFrameSize(window);
    const QSize screen = ScreenArea(window).size();
    int x = 0, y = 0;
    RestoreFormPosition(element, x, y, {frame.width(), frame.height()}, {screen.width(), screen.height()});
    PlaceWindow(window, QPoint(x, y));
    return {x, y};
}

void StoreWindowPosition(const QWidget* window, pugi::xml_node element)
{
    if (!element)
        return;
    const QPoint place = WindowFramePlace(window);
    XmlWriteInt(element, "x", place.x());
    XmlWriteInt(element, "y", place.y());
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
