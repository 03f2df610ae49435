/*
 * A Qt dialog that shows JoySetup's state and hands each user action to it. BuildControls creates
 * the widgets, lays them out and connects their signals to the handlers. Each handler calls the
 * matching JoySetup method and then ShowState, which reads the logic's Controls, key and device
 * selections, axes items, association names and Picture back into the widgets. JoySensitivityView
 * paints the Picture and turns mouse events into signals, and the mouse handlers refresh only the
 * picture. A 100 ms timer runs while the logic's live test runs, and programmatic show and hide
 * events call FormShow and FormHide.
 */
#include "TFormJoy.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/lang_text.h"

TFormJoy* FormJoy = nullptr;

namespace {

constexpr const char* kSection = "FormJoy";

// The length is passed explicitly, so the UTF-8 text is converted by its size rather than up to a
// null byte.
QString Q(const std::string& text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Used as the caption of an association button with no name. When the language table has no text
// for this key, the built-in caption is shown instead.
QString AssociateCaption()
{
    const std::string text = LangText(kSection, "text.Buttons.Associate");
    return text.empty() ? QStringLiteral("Priradiť") : Q(text);
}

template <typename T>
T* Named(T* widget, const char* name)
{
    // The same pointer is returned so that creating and naming a widget fits in one expression.
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Lays five controls out as the directions they stand for.
QGridLayout* Cross(QWidget* up, QWidget* left, QWidget* fire, QWidget* right, QWidget* down)
{
    auto* grid = new QGridLayout;
    grid->addWidget(up, 0, 1);
    grid->addWidget(left, 1, 0);
    grid->addWidget(fire, 1, 1);
    grid->addWidget(right, 1, 2);
    grid->addWidget(down, 2, 1);
    return grid;
}

}  // namespace

JoySensitivityView::JoySensitivityView(QWidget* parent) : QWidget(parent)
{
    // The fixed size keeps widget pixels equal to the logic's picture coordinates, so mouse
    // positions can go to JoySetup unchanged.
    setFixedSize(JoySetup::kPictureSize, JoySetup::kPictureSize);
}

void JoySensitivityView::SetPicture(const JoySetup::Picture& picture)
{
    picture_ = picture;
    // Only a copy is kept, and update() schedules a repaint instead of painting at once.
    update();
}

void JoySensitivityView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(Qt::blue);
    // The -1 adjustment keeps the outlined rectangle's right and bottom edges inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    const JoySetup::Picture& pic = picture_;
    p.setPen(Qt::black);
    // An 8-pixel cross marks the live position, and the circle around the centre is the dead zone.
    // It turns red when the logic reports the stick outside it.
    p.drawLine(pic.live.x - 4, pic.live.y, pic.live.x + 4, pic.live.y);
    p.drawLine(pic.live.x, pic.live.y - 4, pic.live.x, pic.live.y + 4);
    p.setPen(pic.outside ? Qt::red : Qt::black);
    p.drawEllipse(QPoint(pic.center.x, pic.center.y), pic.radius, pic.radius);
}

void JoySensitivityView::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // Presses of every button are reported with a flag, and JoySetup decides to drag only when the
    // left one was pressed.
    emit MouseDown(event->button() == Qt::LeftButton, at.x(), at.y());
}

void JoySensitivityView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // Mouse tracking is not switched on, so Qt delivers moves only while a button is held, that
    // is, during a drag.
    emit MouseMove(at.x(), at.y());
}

void JoySensitivityView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    emit MouseUp(at.x(), at.y());
}

TFormJoy::TFormJoy(QWidget* parent, pugi::xml_node settingsRoot) : QDialog(parent), logic_(settingsRoot)
{
    setObjectName(kSection);
    setWindowTitle(QStringLiteral("Joystick 4004/482"));
    BuildControls();
    ShowState();
}

TFormJoy::~TFormJoy() = default;

void TFormJoy::BuildControls()
{
    RbKeyMap = Named(new QRadioButton(QStringLiteral("Mapovať na klávesnicu"), this), "RbKeyMap");
    CbKeyUp = Named(new QComboBox(this), "CbKeyUp");
    CbKeyLeft = Named(new QComboBox(this), "CbKeyLeft");
    CbKeyFire = Named(new QComboBox(this), "CbKeyFire");
    CbKeyRight = Named(new QComboBox(this), "CbKeyRight");
    CbKeyDown = Named(new QComboBox(this), "CbKeyDown");

    GbJoy = Named(new QGroupBox(this), "GbJoy");
    RbJoyDev = Named(new QRadioButton(QStringLiteral("Joystick / Gamepad"), GbJoy), "RbJoyDev");
    CbDevice = Named(new QComboBox(GbJoy), "CbDevice");
    SBtnRefresh = Named(new QToolButton(GbJoy), "SBtnRefresh");
    SBtnRefresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    SBtnRefresh->setToolTip(QStringLiteral("Obnoviť zoznam zariadení"));
    RbAxes = Named(new QRadioButton(QStringLiteral("Osi X a Y alebo pozičné klobúčiky"), GbJoy), "RbAxes");
    CbAxes = Named(new QComboBox(GbJoy), "CbAxes");
    LblAxesBtnFire = Named(new QLabel(QStringLiteral("Fire:"), GbJoy), "LblAxesBtnFire");
    BtnAxesFire = Named(new QPushButton(GbJoy), "BtnAxesFire");
    BtnCalibrate = Named(new QPushButton(QStringLiteral("Kalibrovať"), GbJoy), "BtnCalibrate");
    LblSensitivity = Named(new QLabel(QStringLiteral("Citlivosť:"), GbJoy), "LblSensitivity");
    ImgSens = Named(new JoySensitivityView(GbJoy), "ImgSens");
    RbButtons = Named(new QRadioButton(QStringLiteral("Tlačidlá"), GbJoy), "RbButtons");
    BtnUp = Named(new QPushButton(GbJoy), "BtnUp");
    BtnLeft = Named(new QPushButton(GbJoy), "BtnLeft");
    BtnFire = Named(new QPushButton(GbJoy), "BtnFire");
    BtnRight = Named(new QPushButton(GbJoy), "BtnRight");
    BtnDown = Named(new QPushButton(GbJoy), "BtnDown");

    BtnOk = Named(new QPushButton(QStringLiteral("OK"), this), "BtnOk");
    BtnCancel = Named(new QPushButton(QStringLiteral("Zrušiť"), this), "BtnCancel");
    BtnOk->setDefault(true);
    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    // 100 ms is the polling period for the live cross, button association and blinking while the
    // live test runs.
    Timer->setInterval(100);

    // The options are coordinated by the logic, not by Qt's radio groups.
    for (QRadioButton* rb : {RbKeyMap, RbJoyDev, RbAxes, RbButtons})
        rb->setAutoExclusive(false);

    // Every list gets the whole key table in order, so a combo index is a key table index and goes
    // to KeySelect unchanged. The signal is connected only after filling, so adding items is not
    // sent as a choice.
    const auto& keys = JoyGetKeyTable();
    // This order gives each list its index in JoySetup, and ShowState uses the same order. Both
    // arrays must change together.
    QComboBox* keyLists[] = {CbKeyLeft, CbKeyRight, CbKeyUp, CbKeyDown, CbKeyFire};
    for (int list = 0; list < JoySetup::kKeyListCount; ++list) {
        QComboBox* cb = keyLists[list];
        for (const JoyKey& key : keys)
            cb->addItem(QString::fromLatin1(key.name));
        connect(cb, &QComboBox::currentIndexChanged, this, [this, list](int index) { logic_.KeySelect(list, index); });
    }

    auto* keyBox = new QVBoxLayout;
    keyBox->addWidget(RbKeyMap);
    keyBox->addLayout(Cross(CbKeyUp, CbKeyLeft, CbKeyFire, CbKeyRight, CbKeyDown));

    auto* deviceRow = new QHBoxLayout;
    deviceRow->addWidget(RbJoyDev);
    deviceRow->addWidget(CbDevice, 1);
    deviceRow->addWidget(SBtnRefresh);

    auto* axesGrid = new QGridLayout;
    axesGrid->addWidget(RbAxes, 0, 0, 1, 3);
    axesGrid->addWidget(CbAxes, 1, 0, 1, 3);
    axesGrid->addWidget(LblAxesBtnFire, 2, 0);
    axesGrid->addWidget(BtnAxesFire, 2, 1);
    axesGrid->addWidget(BtnCalibrate, 3, 1);
    axesGrid->addWidget(LblSensitivity, 0, 3);
    axesGrid->addWidget(ImgSens, 1, 3, 3, 1);

    auto* buttonsBox = new QVBoxLayout;
    buttonsBox->addWidget(RbButtons);
    buttonsBox->addLayout(Cross(BtnUp, BtnLeft, BtnFire, BtnRight, BtnDown));

    auto* modes = new QHBoxLayout;
    modes->addLayout(axesGrid);
    modes->addSpacing(12);
    modes->addLayout(buttonsBox);
    auto* joyBox = new QVBoxLayout(GbJoy);
    joyBox->addLayout(deviceRow);
    joyBox->addLayout(modes);

    auto* okRow = new QHBoxLayout;
    okRow->addStretch(1);
    okRow->addWidget(BtnOk);
    okRow->addWidget(BtnCancel);

    auto* main = new QVBoxLayout(this);
    main->addLayout(keyBox);
    main->addWidget(GbJoy);
    main->addLayout(okRow);
    main->setSizeConstraint(QLayout::SetFixedSize);

    connect(RbKeyMap, &QRadioButton::clicked, this, &TFormJoy::RbKeyMapClick);
    connect(RbJoyDev, &QRadioButton::clicked, this, &TFormJoy::RbJoyDevClick);
    connect(RbAxes, &QRadioButton::clicked, this, &TFormJoy::RbAxesClick);
    connect(RbButtons, &QRadioButton::clicked, this, &TFormJoy::RbButtonsClick);
    connect(CbDevice, &QComboBox::currentIndexChanged, this, &TFormJoy::CbDeviceChange);
    connect(CbAxes, &QComboBox::currentIndexChanged, this, &TFormJoy::CbAxesChange);
    connect(SBtnRefresh, &QToolButton::clicked, this, &TFormJoy::SBtnRefreshClick);
    // Index a is the association number passed to BtnAssociateClick. The order must match the
    // assocButtons array in ShowState.
    QPushButton* assocButtons[] = {BtnAxesFire, BtnUp, BtnLeft, BtnFire, BtnRight, BtnDown};
    for (int a = 0; a < JoySetup::kAssocCount; ++a)
        connect(assocButtons[a], &QPushButton::clicked, this, [this, a] { BtnAssociateClick(a); });
    connect(ImgSens, &JoySensitivityView::MouseDown, this, &TFormJoy::ImgSensMouseDown);
    connect(ImgSens, &JoySensitivityView::MouseMove, this, &TFormJoy::ImgSensMouseMove);
    connect(ImgSens, &JoySensitivityView::MouseUp, this, &TFormJoy::ImgSensMouseUp);
    connect(Timer, &QTimer::timeout, this, &TFormJoy::TimerTimer);
    connect(BtnOk, &QPushButton::clicked, this, &TFormJoy::BtnOkClick);
    // Cancel closes without OkClick, so nothing is written to the settings.
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TFormJoy::ConfigSummary(int connector) const
{
    return Q(logic_.ConfigSummary(connector));
}

void TFormJoy::RbKeyMapClick()
{
    logic_.KeyMapClick();
    ShowState();
}

void TFormJoy::RbJoyDevClick()
{
    logic_.JoyDevClick();
    ShowState();
}

void TFormJoy::RbAxesClick()
{
    logic_.AxesClick();
    ShowState();
}

void TFormJoy::RbButtonsClick()
{
    logic_.ButtonsClick();
    ShowState();
}

void TFormJoy::CbDeviceChange(int index)
{
    logic_.DeviceChange(index);
    ShowState();
}

void TFormJoy::CbAxesChange(int index)
{
    logic_.AxesChange(index);
    ShowState();
}

void TFormJoy::SBtnRefreshClick()
{
    logic_.RefreshClick();
    ShowState();
}

void TFormJoy::BtnAssociateClick(int assoc)
{
    logic_.AssociateClick(assoc);
    ShowState();
}

void TFormJoy::ImgSensMouseDown(bool leftButton, int x, int y)
{
    // Dragging changes only what the picture shows, so only the picture is refreshed, not the
    // whole window.
    logic_.SensMouseDown(leftButton, x, y);
    ImgSens->SetPicture(logic_.GetPicture());
}

void TFormJoy::ImgSensMouseMove(int x, int y)
{
    logic_.SensMouseMove(x, y);
    ImgSens->SetPicture(logic_.GetPicture());
}

void TFormJoy::ImgSensMouseUp(int x, int y)
{
    logic_.SensMouseUp(x, y);
    ImgSens->SetPicture(logic_.GetPicture());
}

void TFormJoy::TimerTimer()
{
    // Most ticks redraw nothing. The window is rebuilt only when TimerTick reports a change, for
    // example when a pressed button completes a waiting association.
    if (logic_.TimerTick())
        ShowState();
}

void TFormJoy::BtnOkClick()
{
    // The logic writes the records before accept() closes the dialog.
    logic_.OkClick();
    accept();
}

void TFormJoy::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example after minimising. Only the
    // program's own show restarts the logic's session.
    if (event->spontaneous())
        return;
    logic_.FormShow();
    ShowState();
}

void TFormJoy::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // A spontaneous hide, such as minimising, must not end the session. A real hide calls
    // FormHide, and ShowState then stops the timer if the live test has ended.
    if (event->spontaneous())
        return;
    logic_.FormHide();
    ShowState();
}

void TFormJoy::ShowState()
{
    const JoySetup::Controls& ctl = logic_.GetControls();
    // What is set here must not come back as the user's change.
    const QSignalBlocker blockDevice(CbDevice), blockAxes(CbAxes);
    const QSignalBlocker b0(CbKeyLeft), b1(CbKeyRight), b2(CbKeyUp), b3(CbKeyDown), b4(CbKeyFire);

    RbKeyMap->setChecked(ctl.keyMapChecked);
    RbJoyDev->setChecked(ctl.joyDevChecked);
    RbAxes->setChecked(ctl.axesChecked);
    RbButtons->setChecked(ctl.buttonsChecked);
    RbKeyMap->setEnabled(ctl.keyMapEnabled);
    RbJoyDev->setEnabled(ctl.joyDevEnabled);

    QComboBox* keyLists[] = {CbKeyLeft, CbKeyRight, CbKeyUp, CbKeyDown, CbKeyFire};
    for (int list = 0; list < JoySetup::kKeyListCount; ++list) {
        keyLists[list]->setCurrentIndex(logic_.KeySelection(list));
        keyLists[list]->setEnabled(ctl.keyListsEnabled);
    }

    // The device list is rebuilt only when the names differ, so an unchanged list keeps its items
    // while the selection is reapplied.
    QStringList devices;
    for (const JoyDevice& d : JoyGetDeviceList())
        devices << Q(d.name);
    QStringList shown;
    for (int i = 0; i < CbDevice->count(); ++i)
        shown << CbDevice->itemText(i);
    if (shown != devices) {
        CbDevice->clear();
        CbDevice->addItems(devices);
    }
    CbDevice->setCurrentIndex(logic_.SelectedDevice());
    CbDevice->setEnabled(ctl.deviceEnabled);
    SBtnRefresh->setEnabled(ctl.deviceEnabled);

    // The axes list depends on the selected controller and is rebuilt on every call.
    CbAxes->clear();
    for (const JoySetup::AxesItem& item : logic_.AxesItems())
        CbAxes->addItem(Q(item.text));
    CbAxes->setCurrentIndex(logic_.SelectedAxes());

    RbAxes->setEnabled(ctl.axesEnabled);
    RbButtons->setEnabled(ctl.buttonsEnabled);
    // BtnAxesFire is left out because it follows its own assocEnabled entry like the other
    // association buttons.
    for (QWidget* w : std::initializer_list<QWidget*>{CbAxes, LblSensitivity, ImgSens, LblAxesBtnFire})
        w->setEnabled(ctl.axesGroupEnabled);
    BtnCalibrate->setEnabled(ctl.calibrateEnabled);
    BtnOk->setEnabled(ctl.okCancelEnabled);
    BtnCancel->setEnabled(ctl.okCancelEnabled);

    QPushButton* assocButtons[] = {BtnAxesFire, BtnUp, BtnLeft, BtnFire, BtnRight, BtnDown};
    for (int a = 0; a < JoySetup::kAssocCount; ++a) {
        QPushButton* b = assocButtons[a];
        const std::string name = logic_.AssocName(a);
        b->setText(name.empty() ? AssociateCaption() : Q(name));
        b->setEnabled(ctl.assocEnabled[a]);
        QFont font = b->font();
        // assocBold switches on every third tick while a button waits, which makes the waiting
        // button blink.
        font.setBold(ctl.assocBold[a]);
        b->setFont(font);
    }

    ImgSens->SetPicture(logic_.GetPicture());
    // start() is called only when the timer is idle, because QTimer::start restarts a running
    // timer and would delay the next tick.
    if (logic_.LiveTestRunning() && !Timer->isActive())
        Timer->start();
    else if (!logic_.LiveTestRunning())
        Timer->stop();
}
