/*
 * Builds the About dialog as a fixed-size frameless box whose two full-size pictures are painted
 * with QPainter at run time and stacked under white labels. Only the front picture shows at first.
 * The constructor installs the dialog as event filter on the pictures and labels. eventFilter
 * sends a double click on the name to LblNameClick and any mouse release elsewhere to ImageClick,
 * which closes the box through the hidden OK button. showEvent runs FormShow on every show: it
 * re-centres the box, refreshes the version text and undoes the gesture.
 */
#include "TFormAbout.h"

#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>

#include "InputCommands.h"
#include "common/app_paths.h"

namespace {

// White text on a transparent background, so the picture under the label shows through.
QLabel* NewLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    return label;
}

}  // namespace

QPixmap DrawAboutPicture()
{
    // Drawn at the box size, so the label that holds it fills the dialog exactly.
    QPixmap pixmap(TFormAbout::kWidth, TFormAbout::kHeight);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, TFormAbout::kHeight);
    sky.setColorAt(0, QColor(8, 12, 40));
    sky.setColorAt(1, QColor(0, 0, 0));
    p.fillRect(pixmap.rect(), sky);
    // A PMD 85 screen of 288 x 256 dots, drawn as a tilted monitor with its scan lines.
    p.translate(214, 46);
    p.rotate(-6);
    p.setPen(QPen(QColor(150, 150, 160), 2));
    p.setBrush(QColor(40, 40, 48));
    p.drawRoundedRect(-4, -4, 96, 84, 6, 6);
    p.setBrush(QColor(0, 40, 0));
    p.drawRect(4, 4, 80, 68);
    p.setPen(QColor(60, 220, 60));
    // Line lengths vary with y. For y=10, 370 % 70 = 20, so the line runs from 8 to 28; for y=16
    // it ends at 40. An end never passes 77, so every line stays inside the screen rectangle,
    // which runs from 4 to 84.
    for (int y = 10; y < 70; y += 6)
        p.drawLine(8, y, 8 + ((y * 37) % 70), y);
    p.resetTransform();
    // The keyboard below it.
    p.setPen(Qt::NoPen);
    // Three rows of nine keys, each row shifted 4 px right, with the first five keys of the top
    // row red. The last key of row 2 ends at 312, inside the 324-wide picture.
    for (int row = 0; row < 3; ++row)
        for (int key = 0; key < 9; ++key) {
            p.setBrush(row == 0 && key < 5 ? QColor(200, 60, 40) : QColor(90, 90, 100));
            p.drawRoundedRect(190 + key * 13 + row * 4, 136 + row * 13, 10, 10, 2, 2);
        }
    return pixmap;
}

QPixmap DrawAboutSecondPicture()
{
    QPixmap pixmap(TFormAbout::kWidth, TFormAbout::kHeight);
    // Filled first because a new QPixmap's contents are undefined and this picture has no gradient
    // to cover them.
    pixmap.fill(Qt::black);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // An 8080 chip: the processor every model runs on.
    p.setBrush(QColor(30, 30, 30));
    p.setPen(QPen(QColor(180, 180, 180), 2));
    p.drawRect(62, 70, 200, 70);
    p.setPen(QPen(QColor(200, 200, 200), 3));
    // Twenty pins on each long side, 10 px apart from x=68 to 258, all within the chip's 62–262
    // span.
    for (int pin = 0; pin < 20; ++pin) {
        const int x = 68 + pin * 10;
        p.drawLine(x, 62, x, 70);
        p.drawLine(x, 140, x, 148);
    }
    p.setPen(QColor(230, 230, 230));
    QFont font = p.font();
    font.setPixelSize(17);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(62, 70, 200, 70), Qt::AlignCenter, QStringLiteral("8080 @ 2.048 MHz"));
    return pixmap;
}

TFormAbout::TFormAbout(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormAbout"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(kWidth, kHeight);

    BackPanel = new QFrame(this);
    BackPanel->setObjectName(QStringLiteral("BackPanel"));
    BackPanel->setGeometry(0, 0, kWidth, kHeight);
    BackPanel->setFrameShape(QFrame::Panel);
    BackPanel->setFrameShadow(QFrame::Sunken);

    OkButton = new QPushButton(QStringLiteral("OK"), BackPanel);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setDefault(true);
    // Zero-sized but still the default button, so Enter clicks it. Its click rejects the dialog,
    // so every way of closing the box leaves the result Rejected.
    OkButton->setGeometry(0, 0, 0, 0);   // Enter and Escape close the box; nothing shows it
    connect(OkButton, &QPushButton::clicked, this, &QDialog::reject);

    ImageBack = new QLabel(BackPanel);
    ImageBack->setObjectName(QStringLiteral("ImageBack"));
    ImageBack->setGeometry(0, 0, kWidth, kHeight);
    ImageBack->setPixmap(DrawAboutPicture());
    // Lies exactly over ImageBack and stays hidden until the name gesture shows it.
    ImageTesla = new QLabel(BackPanel);
    ImageTesla->setObjectName(QStringLiteral("ImageTesla"));
    ImageTesla->setGeometry(0, 0, kWidth, kHeight);
    ImageTesla->setPixmap(DrawAboutSecondPicture());
    ImageTesla->hide();

    LblName = NewLabel(BackPanel, "LblName", QStringLiteral("Zoravex3"));
    QFont big = LblName->font();
    big.setPixelSize(30);
    big.setBold(true);
    LblName->setFont(big);
    LblName->setGeometry(14, 16, 170, 40);
    LblVersionNum = NewLabel(BackPanel, "LblVersionNum", QString());
    LblVersionNum->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LblVersionNum->setGeometry(14, 60, 170, 18);
    LblCopyright = NewLabel(BackPanel, "LblCopyright", QStringLiteral("Copyright © the Zoravex3 authors"));
    LblCopyright->setGeometry(14, 176, 296, 16);
    LblAuthors = NewLabel(BackPanel, "LblAuthors", QStringLiteral("The Zoravex3 team"));
    LblAuthors->setGeometry(14, 192, 296, 16);

    // The name is filtered too, but eventFilter handles it apart from the others. BackPanel and
    // OkButton are not filtered.
    for (QWidget* w : {static_cast<QWidget*>(ImageBack), static_cast<QWidget*>(ImageTesla),
                       static_cast<QWidget*>(LblVersionNum), static_cast<QWidget*>(LblCopyright),
                       static_cast<QWidget*>(LblAuthors), static_cast<QWidget*>(LblName)})
        w->installEventFilter(this);
}

void TFormAbout::showEvent(QShowEvent* event)
{
    // Runs before the base handler, so the position and text are set before the box appears.
    FormShow();
    QDialog::showEvent(event);
}

void TFormAbout::FormShow()
{
    // Centres only when there is a parent. parentWidget()->window() is the parent's top-level
    // window, so the box centres on the whole main window.
    if (const QWidget* main = parentWidget() ? parentWidget()->window() : nullptr) {
        const QRect g = main->frameGeometry();
        const BoxPlace place = CentreOnWindow(g.left(), g.top(), g.width(), g.height(), width(), height());
        move(place.left, place.top);
    }
    // Rebuilt on each show, so a change to AppVersion or AppVersionFlags appears the next time the
    // box opens.
    LblVersionNum->setText(QString::fromStdString(AboutVersionText(AppVersion, AppVersionFlags)));
    for (QWidget* w : {static_cast<QWidget*>(LblVersionNum), static_cast<QWidget*>(LblCopyright),
                       static_cast<QWidget*>(LblAuthors), static_cast<QWidget*>(ImageBack)})
        w->show();
    // Hiding the second picture here, and showing the others above, undoes a gesture from an
    // earlier showing.
    ImageTesla->hide();
}

void TFormAbout::ImageClick() { OkButton->click(); }

void TFormAbout::LblNameClick(Qt::KeyboardModifiers shift, bool doubleClick)
{
    const Qt::KeyboardModifiers all = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier;
    // All three keys must be held; extra modifiers do not block the gesture.
    if (!doubleClick || (shift & all) != all)
        return;
    for (QWidget* w : {static_cast<QWidget*>(LblVersionNum), static_cast<QWidget*>(LblCopyright),
                       static_cast<QWidget*>(LblAuthors), static_cast<QWidget*>(ImageBack)})
        w->hide();
    ImageTesla->show();
    // Sent to the bottom so that LblName, which is never hidden, stays drawn above it.
    ImageTesla->lower();
}

bool TFormAbout::eventFilter(QObject* watched, QEvent* event)
{
    // A double click on the name is consumed. Its other events return false, so releasing the
    // mouse over the name does not close the box.
    if (watched == LblName) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            LblNameClick(static_cast<QMouseEvent*>(event)->modifiers(), true);
            return true;
        }
        return false;
    }
    // A release over any other filtered widget closes the box.
    if (event->type() == QEvent::MouseButtonRelease) {
        ImageClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
