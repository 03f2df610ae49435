/*
 * A tool window that shows a printer device's sheet in a scroll area, with a panel of buttons, pen
 * position readouts and lamps. The constructor builds the widgets, filters the events of the
 * window and of every child then present, and starts a timer; each tick asks output_ for what
 * changed and updates the readouts, lamps, scroll position, beep and picture. Which controls are
 * visible follows the device's flags, set when the window is shown; the first showing also takes
 * its size and place from the "Printer" settings element, and the destructor stores them there.
 * Printable keys go to the parent window, and Alt+O hides this one.
 */
#include "TFormPrinter.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "KeyCodes.h"
#include "PrinterDevice.h"
#include "common/file_helpers.h"
#include "common/lang_text.h"
#include "common/settings_xml.h"
#include "common/ui/file_dialogs.h"
#include "common/ui/form_translation.h"
#include "common/ui/message_box.h"
#include "common/ui/named_label.h"
#include "common/ui/window_position.h"

namespace {

// kSection names the language texts; kElement the settings element for the window's geometry.
constexpr const char* kSection = "FormPrinter";
constexpr const char* kElement = "Printer";
constexpr int kLampSize = 16;

// The lamp pictures by PrinterLampImage: grey, yellow, red, green.
const QColor kLampColours[] = {QColor(0x80, 0x80, 0x80), QColor(0xFF, 0xE0, 0x00), QColor(0xFF, 0x20, 0x20),
                               QColor(0x20, 0xD0, 0x20)};

// The sheet, one screen pixel per dot.
class PaperView : public QWidget {
public:
    PaperView(const TFormPrinter& window, QWidget* parent) : QWidget(parent), window_(window)
    {
        setObjectName(QStringLiteral("ImgPaper"));
        // paintEvent paints the whole exposed area itself, so Qt need not clear it first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        // PaperImage wraps the sheet's own pixels, so it is used at once and not kept.
        const QImage paper = window_.PaperImage();
        // White first, so any part of the view beyond the sheet, or all of it when the image is
        // null, shows as paper.
        painter.fillRect(event->rect(), Qt::white);
        // Only the exposed rectangle is copied, from the same rectangle of the sheet: one dot per
        // screen pixel.
        painter.drawImage(event->rect().topLeft(), paper, event->rect());
    }

private:
    const TFormPrinter& window_;
};

// Hints are given as UTF-8 text.
void SetHint(QWidget* widget, const char* hint) { widget->setToolTip(QString::fromUtf8(hint)); }

}  // namespace

TFormPrinter::TFormPrinter(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("FormPrinter"));
    setWindowTitle(QStringLiteral("Printer"));
    BuildWindow();
    TranslateWindow(this);
    // Every key passes the window's shortcuts before the control that has the focus.
    installEventFilter(this);
    // findChildren is recursive and runs after BuildWindow, so it reaches every panel control; a
    // widget made later gets no filter.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    // TimerPrintTimer does nothing until a device is set, so the timer may start before SetDevice.
    TimerPrint = Named(new QTimer(this), "TimerPrint");
    TimerPrint->setInterval(kTimerMs);
    connect(TimerPrint, &QTimer::timeout, this, &TFormPrinter::TimerPrintTimer);
    TimerPrint->start();
}

TFormPrinter::~TFormPrinter()
{
    // Stopped first, so that no tick comes while the window is being destroyed.
    TimerPrint->stop();
    // The position goes into "Printer" only here, once the window has been shown.
    if (firstShow_)
        return;
    StoreWindowGeometry(this, XmlFindNode(SettingsNodes, kElement));
}

void TFormPrinter::BuildWindow()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The window may be made smaller than the panel wants: only the 200-dot sides count.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    setMinimumSize(kMinSide, kMinSide);

    ScrollBox = Named(new QScrollArea(this), "ScrollBox");
    ScrollBox->setBackgroundRole(QPalette::Base);
    QPalette white = ScrollBox->palette();
    white.setColor(QPalette::Base, Qt::white);
    white.setColor(QPalette::Window, Qt::white);
    ScrollBox->setPalette(white);
    // ImgPaper keeps the sheet's own size and the area scrolls over it instead of stretching it;
    // SetDevice sets that size.
    ScrollBox->setWidgetResizable(false);
    ImgPaper = new PaperView(*this, ScrollBox);
    // 1×1 until a device gives the sheet's size.
    ImgPaper->resize(1, 1);
    ScrollBox->setWidget(ImgPaper);
    // Wheel events over the sheet reach eventFilter and go to FormMouseWheel.
    ScrollBox->viewport()->installEventFilter(this);
    // Only the user's own scrolling stops the view from following the pen.
    for (QScrollBar* bar : {ScrollBox->horizontalScrollBar(), ScrollBox->verticalScrollBar()})
        connect(bar, &QScrollBar::actionTriggered, this, [this] { CheckFollowPen->setChecked(false); });
    layout->addWidget(ScrollBox, 1);

    PanelTool = Named(new QFrame(this), "PanelTool");
    auto* row = new QHBoxLayout(PanelTool);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    // The panel's other buttons are as wide as their texts, so that all fits at the window's
    // first width.
    auto textButton = [this](const char* name, const QString& text) {
        auto* b = Named(new QToolButton(PanelTool), name);
        b->setText(text);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        return b;
    };
    auto label = [this](const char* name, const QString& text) { return Named(new QLabel(text, PanelTool), name); };
    auto lamp = [this](const char* name) {
        auto* l = Named(new QLabel(PanelTool), name);
        l->setFixedSize(kLampSize, kLampSize);
        l->setAutoFillBackground(true);
        return l;
    };
    BtnClear = textButton("BtnClear", QString::fromUtf8("Nový papier"));
    BtnPen = textButton("BtnPen", QStringLiteral("Pero"));
    BtnPen->setCheckable(true);
    BtnPen->setChecked(true);
    // 1 means the pen is on; BtnPenClick flips it.
    BtnPen->setProperty("Tag", 1);
    BtnUp = Named(new QPushButton(QString::fromUtf8("▲"), PanelTool), "BtnUp");
    // The Tag is the signed step passed to Feed: negative feeds up, positive down; each press on
    // the button may replace it.
    BtnUp->setProperty("Tag", -1);
    BtnDown = Named(new QPushButton(QString::fromUtf8("▼"), PanelTool), "BtnDown");
    BtnDown->setProperty("Tag", 1);
    SetHint(BtnPen, "Pero zapnuté / vypnuté");
    SetHint(BtnUp, "Posunúť papier nahor (so Shift o 8, s Ctrl o 16 bodov)");
    SetHint(BtnDown, "Posunúť papier nadol (so Shift o 8, s Ctrl o 16 bodov)");
    for (QPushButton* b : {BtnUp, BtnDown}) {
        // Enter clicks them by keyboard, with the step they had last.
        b->setAutoDefault(true);
        // Presses reach eventFilter before the button's click, so the step is set before
        // BtnUpDownClick reads it.
        b->installEventFilter(this);
        // Square arrows leave the panel room for its texts at the window's first width.
        b->setFixedWidth(b->sizeHint().height() + 6);
    }
    LblPosX = label("LblPosX", QStringLiteral("X:"));
    LblValPosX = label("LblValPosX", QStringLiteral("----"));
    LbLPosY = label("LbLPosY", QStringLiteral("Y:"));
    LblValPosY = label("LblValPosY", QStringLiteral("----"));
    for (QLabel* l : {LblValPosX, LblValPosY}) {
        // The Tag holds the number shown; "----" stays until the first tick that reports a
        // position.
        l->setProperty("Tag", 0);
        // Room for five digits, so the panel does not shift as the numbers grow.
        l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("00000")));
    }
    CheckFollowPen = Named(new QCheckBox(QStringLiteral("Sleduj pero"), PanelTool), "CheckFollowPen");
    SetHint(CheckFollowPen, "Papier sa automaticky nascroluje tak, aby bolo vidieť kreslenie pera");
    LblReady = label("LblReady", QStringLiteral("READY"));
    ImageLedReady = lamp("ImageLedReady");
    LblPen = label("LblPen", QStringLiteral("PEN"));
    ImageLedPenDown = lamp("ImageLedPenDown");
    LblPaper = label("LblPaper", QStringLiteral("PAPER OUT"));
    ImageLedPaper = lamp("ImageLedPaper");
    BtnCopy = textButton("BtnCopy", QString::fromUtf8("Kopírovať"));
    SetHint(BtnCopy, "Skopíruj tlačový výstup do schránky");
    BtnSave = textButton("BtnSave", QString::fromUtf8("Uložiť..."));
    SetHint(BtnSave, "Uložiť tlačový výstup...");
    for (QWidget* w : std::initializer_list<QWidget*>{BtnClear, BtnPen, BtnUp, BtnDown, LblPosX, LblValPosX, LbLPosY,
                                                      LblValPosY, CheckFollowPen})
        row->addWidget(w);
    // The stretch keeps the lamps and the copy and save buttons at the panel's right end.
    row->addStretch(1);
    for (QWidget* w : std::initializer_list<QWidget*>{LblReady, ImageLedReady, LblPen, ImageLedPenDown, LblPaper,
                                                      ImageLedPaper, BtnCopy, BtnSave})
        row->addWidget(w);
    layout->addWidget(PanelTool);
    for (QLabel* l : {ImageLedReady, ImageLedPenDown, ImageLedPaper})
        ShowLamp(l, kLampOff);
    // Shown by the device's flags when the window is shown.
    for (QWidget* w : std::initializer_list<QWidget*>{BtnPen, BtnUp, BtnDown, LblPosX, LblValPosX, LbLPosY, LblValPosY,
                                                      CheckFollowPen, LblReady, ImageLedReady, LblPen, ImageLedPenDown,
                                                      LblPaper, ImageLedPaper})
        w->hide();
    resize(kClientWidth, kClientHeight);

    connect(BtnClear, &QToolButton::clicked, this, &TFormPrinter::BtnClearClick);
    connect(BtnPen, &QToolButton::clicked, this, &TFormPrinter::BtnPenClick);
    // Each lambda passes its own button, so one handler reads the step from that button's Tag.
    connect(BtnUp, &QPushButton::clicked, this, [this] { BtnUpDownClick(BtnUp); });
    connect(BtnDown, &QPushButton::clicked, this, [this] { BtnUpDownClick(BtnDown); });
    connect(BtnCopy, &QToolButton::clicked, this, &TFormPrinter::BtnCopyClick);
    connect(BtnSave, &QToolButton::clicked, this, &TFormPrinter::BtnSaveClick);
}

QImage TFormPrinter::PaperImage() const
{
    const PrinterPaper& paper = output_.Paper();
    if (paper.Width() == 0 || paper.Height() == 0)
        return QImage();
    // Grayscale8 with the sheet's stride wraps the pixel buffer as it is; a sheet with no width or
    // height gives a null image, which the copy and save handlers check for.
    return QImage(paper.Pixels(), paper.Width(), paper.Height(), paper.Stride(), QImage::Format_Grayscale8);
}

// ---------------------------------------------------------------- the device

void TFormPrinter::ShowCaption()
{
    // Falls back to "Printer" when the language has no caption.
    std::string caption = LangText(kSection, "form.FormPrinter.Caption");
    if (caption.empty())
        caption = "Printer";
    // Called only with a device set: SetDevice returns before this on null, and FormShow calls
    // ShowDeviceControls only when there is a device.
    setWindowTitle(QString::fromStdString(caption + " " + output_.Device()->GetName()));
}

void TFormPrinter::SetDevice(PrinterDevice* device)
{
    // A null device is passed on too, but the view is left as it was; ticks then do nothing.
    output_.SetDevice(device);
    if (!device)
        return;
    ShowCaption();
    // The view takes the sheet's size, so the scroll area can reach every dot.
    ImgPaper->resize(output_.Paper().Width(), output_.Paper().Height());
    ImgPaper->update();
}

// ---------------------------------------------------------------- showing

void TFormPrinter::setVisible(bool visible)
{
    // Shown before the window system has the window, so that the window manager gets its place
    // with it; a window coming back from the task bar is no new showing.
    if (visible && isHidden())
        FormShow();
    QWidget::setVisible(visible);
}

void TFormPrinter::FormShow()
{
    // Kept apart because firstShow_ is cleared before the position is restored.
    const bool firstShow = firstShow_;
    const pugi::xml_node element = XmlFindNode(SettingsNodes, kElement);
    if (firstShow_) {
        // A side below 200 is refused, as when the user drags it.
        const int width = XmlReadInt(element, "width", 0), height = XmlReadInt(element, "height", 0);
        // A stored width of 150 or a missing one (read as 0) keeps the current width; 300 is
        // taken.
        resize(width >= kMinSide ? width : this->width(), height >= kMinSide ? height : this->height());
        firstShow_ = false;
    }
    if (output_.Device())
        ShowDeviceControls();
    // With its controls as it shows them, the window has the size it shows with.
    if (firstShow)
        RestoreWindowPosition(this, element);
}

void TFormPrinter::ShowDeviceControls()
{
    ShowCaption();
    // The device's flags decide which controls appear; the controls it lacks are hidden.
    const PrinterControls c = output_.ShowControls();
    for (QWidget* w : {static_cast<QWidget*>(LblPosX), static_cast<QWidget*>(LblValPosX),
                       static_cast<QWidget*>(LbLPosY), static_cast<QWidget*>(LblValPosY),
                       static_cast<QWidget*>(CheckFollowPen)})
        w->setVisible(c.penPosition);
    LblPaper->setVisible(c.paperOutLamp);
    ImageLedPaper->setVisible(c.paperOutLamp);
    LblReady->setVisible(c.readyLamp);
    ImageLedReady->setVisible(c.readyLamp);
    LblPen->setVisible(c.penLamp);
    ImageLedPenDown->setVisible(c.penLamp);
    BtnPen->setVisible(c.penButton);
    BtnUp->setVisible(c.upButton);
    BtnDown->setVisible(c.downButton);
    // The lamps start off on each showing; later ticks report changes only.
    for (QLabel* l : {ImageLedReady, ImageLedPenDown, ImageLedPaper})
        ShowLamp(l, kLampOff);
}

// The Tag records the picture shown; the Window colour is painted because each lamp fills its
// background.
void TFormPrinter::ShowLamp(QLabel* lamp, int image)
{
    lamp->setProperty("Tag", image);
    QPalette palette = lamp->palette();
    palette.setColor(QPalette::Window, kLampColours[image]);
    lamp->setPalette(palette);
}

// ---------------------------------------------------------------- the tick

void TFormPrinter::TimerPrintTimer()
{
    if (!output_.Device())
        return;
    // Each optional field is set only when that thing changed in this tick.
    const PrinterOutput::TickChanges changes = output_.Tick();
    if (changes.penX) {
        LblValPosX->setText(QString::number(*changes.penX));
        LblValPosX->setProperty("Tag", *changes.penX);
    }
    if (changes.penY) {
        LblValPosY->setText(QString::number(*changes.penY));
        LblValPosY->setProperty("Tag", *changes.penY);
    }
    // FollowAxis takes the current scroll value, the view's extent and the pen's paper position,
    // and gives the new scroll value for that axis.
    if (output_.Shown().penPosition && CheckFollowPen->isChecked()) {
        const QSize view = ScrollBox->viewport()->size();
        ScrollTo(PrinterOutput::FollowAxis(ScrollBox->horizontalScrollBar()->value(), view.width(), output_.PenPaperX()),
                 PrinterOutput::FollowAxis(ScrollBox->verticalScrollBar()->value(), view.height(), output_.PenPaperY()));
    }
    // Ordered as changes.lamps: entry 0 is the paper lamp, 1 the pen lamp, 2 the ready lamp.
    QLabel* lamps[PrinterOutput::kLamps] = {ImageLedPaper, ImageLedPenDown, ImageLedReady};
    for (int lamp = 0; lamp < PrinterOutput::kLamps; ++lamp)
        if (changes.lamps[lamp])
            ShowLamp(lamps[lamp], *changes.lamps[lamp]);
    if (changes.beep) {
        // A beeper_ hook, when set, takes the place of the system beep.
        if (beeper_)
            beeper_();
        else
            QApplication::beep();
    }
    // Repainted only when something was drawn.
    if (changes.drawn)
        ImgPaper->update();
}

void TFormPrinter::ScrollTo(int x, int y)
{
    // setValue keeps each value within its bar's range.
    ScrollBox->horizontalScrollBar()->setValue(x);
    ScrollBox->verticalScrollBar()->setValue(y);
}

// ---------------------------------------------------------------- buttons

void TFormPrinter::BtnClearClick()
{
    if (output_.Device()) {
        output_.NewPaper();
        ImgPaper->update();
    }
    // Scrolls back to the top left even with no device.
    ScrollTo(0, 0);
}

void TFormPrinter::BtnPenClick()
{
    // XOR flips the Tag: 1 gives 0, the pen off; 0 gives 1.
    const int tag = BtnPen->property("Tag").toInt() ^ 1;
    BtnPen->setProperty("Tag", tag);
    // The button's check follows the Tag, whatever state the click left it in.
    BtnPen->setChecked(tag == 1);
    output_.SwitchPen(tag == 1);
}

void TFormPrinter::BtnUpDownMouseDown(QPushButton* button, Qt::MouseButton mouseButton, bool doubleClick,
                                      Qt::KeyboardModifiers modifiers)
{
    // FeedStepAfterPress takes the old step, the button, whether it is a double click and Shift
    // and Ctrl, and gives the step kept for the click; Enter clicks with the step from the last
    // press.
    button->setProperty("Tag", PrinterOutput::FeedStepAfterPress(
                                   button->property("Tag").toInt(), mouseButton == Qt::LeftButton, doubleClick,
                                   modifiers.testFlag(Qt::ShiftModifier), modifiers.testFlag(Qt::ControlModifier)));
}

void TFormPrinter::BtnUpDownClick(QPushButton* button) { output_.Feed(button->property("Tag").toInt()); }

void TFormPrinter::BtnCopyClick()
{
    const QImage paper = PaperImage();
    // copy() gives the clipboard its own pixels instead of the sheet's buffer.
    if (!paper.isNull())
        QGuiApplication::clipboard()->setImage(paper.copy(), QClipboard::Clipboard);
}

void TFormPrinter::BtnSaveClick()
{
    auto save = [this] {
        std::string path;
        if (!ExecuteSaveDialog(this, LangText(kSection, "text.SavePrintOutputDlg.Title"),
                               LangText(kSection, "text.SavePrintOutputDlg.Filter"), "bmp", path, true))
            return;
        if (!SavePaper(path))
            ShowLangMessage(this, kSection, "err.SavePrintOutput.Title", "err.SavePrintOutput.Message",
                            BoxIcon::Warning, BoxButtons::Ok, path);
    };
    // When a runPaused_ hook is set, the save dialog and the writing run through it; otherwise
    // they run directly.
    if (runPaused_)
        runPaused_(save);
    else
        save();
}

bool TFormPrinter::SavePaper(const std::string& path)
{
    const QImage paper = PaperImage();
    // No sheet saves nothing; BtnSaveClick then shows the warning.
    if (paper.isNull())
        return false;
    // Made in memory first, so a picture that cannot be written leaves the old file whole. The
    // sheet holds black and white only: one bit per dot.
    const QImage picture = paper.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // PictureFormat chooses the format from the path.
    if (!picture.save(&buffer, PrinterOutput::PictureFormat(path)))
        return false;
    return WriteReplacingFile(path, std::string_view(bytes.constData(), size_t(bytes.size())));
}

// ---------------------------------------------------------------- keys and wheel

bool TFormPrinter::FormShortCut(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // With Alt, only the press of Alt+O is handled; every other Alt key, the release of Alt+O
    // among them, goes on to normal handling.
    if (modifiers.testFlag(Qt::AltModifier)) {
        if (event->type() == QEvent::KeyPress && event->key() == Qt::Key_O) {
            hide();
            return true;
        }
        return false;
    }
    const int vk =
        VirtualKeyFromEvent(event->nativeScanCode(), event->key(), modifiers.testFlag(Qt::KeypadModifier));
    QWidget* main = parentWidget();
    // Only codes 20h..7Eh are passed on, and only with a parent window; the others stay with this
    // window's controls.
    if (!main || vk < 0x20 || vk > 0x7E)
        return false;
    if (event->type() == QEvent::KeyPress) {
        // Only a press moves the focus; a release is just passed on.
        main->activateWindow();
        main->setFocus();
    }
    // The release too, so that the key never stays down in the emulated keyboard.
    QCoreApplication::sendEvent(main, event);
    return true;
}

bool TFormPrinter::FormMouseWheel(QWheelEvent* event)
{
    const QPoint angle = event->angleDelta();
    // The vertical turn is taken first, the horizontal only when there is none.
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    if (delta == 0)
        return false;
    QScrollBar* bar = event->modifiers().testFlag(Qt::ShiftModifier) ? ScrollBox->horizontalScrollBar()
                                                                     : ScrollBox->verticalScrollBar();
    // One notch of 120 moves the bar back by 120 pixels, towards the top or the left.
    bar->setValue(bar->value() - delta);
    // Wheel scrolling is the user's own, so the view stops following the pen.
    CheckFollowPen->setChecked(false);
    return true;
}

void TFormPrinter::wheelEvent(QWheelEvent* event)
{
    if (FormMouseWheel(event))
        event->accept();
    else
        QWidget::wheelEvent(event);
}

bool TFormPrinter::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (FormShortCut(static_cast<QKeyEvent*>(event)))
            return true;
        break;
    case QEvent::Wheel:
        // Only wheel events over the sheet's viewport are taken here.
        if (watched == ScrollBox->viewport() && FormMouseWheel(static_cast<QWheelEvent*>(event)))
            return true;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (watched == BtnUp || watched == BtnDown) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // The step is set and the event still goes on, so the button handles its press and
            // click as usual.
            BtnUpDownMouseDown(static_cast<QPushButton*>(watched), mouse->button(),
                               event->type() == QEvent::MouseButtonDblClick, mouse->modifiers());
        }
        break;
    default:
        break;
    }
    // Events not handled above go to QWidget's filter.
    return QWidget::eventFilter(watched, event);
}
