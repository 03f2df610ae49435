#pragma once
// The joystick set-up window: what drives the 4004/482 joystick on connector K3 or K4. A thin
// layer over JoySetup, which holds the records and decides the state of every control.
//
// The settings window sets the connector, shows the window modally and, after OK, shows
// ConfigSummary beside the connector; the shell hands Configs() to the joystick interface.

#include <QDialog>

#include <pugixml.hpp>

#include "JoySetup.h"
#include "common/settings_xml.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolButton;

// The dead-zone picture: the live cross and the circle the user resizes by dragging.
class JoySensitivityView : public QWidget {
    Q_OBJECT
public:
    explicit JoySensitivityView(QWidget* parent);
    void SetPicture(const JoySetup::Picture& picture);

signals:
    void MouseDown(bool leftButton, int x, int y);
    void MouseMove(int x, int y);
    void MouseUp(int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    JoySetup::Picture picture_;
};

class TFormJoy : public QDialog {
    Q_OBJECT
public:
    // Reads both connectors' records from the settings document once.
    explicit TFormJoy(QWidget* parent = nullptr, pugi::xml_node settingsRoot = SettingsNodes);
    ~TFormJoy() override;

    void SetConnector(int connector) { logic_.SetConnector(connector); }
    QString ConfigSummary(int connector) const;
    const JoyConfig* Configs() const { return logic_.Configs(); }
    const JoySetup& Logic() const { return logic_; }

    // Event handlers, named after their controls
    void RbKeyMapClick();
    void RbJoyDevClick();
    void RbAxesClick();
    void RbButtonsClick();
    void CbDeviceChange(int index);
    void CbAxesChange(int index);
    void SBtnRefreshClick();
    void BtnAssociateClick(int assoc);
    void ImgSensMouseDown(bool leftButton, int x, int y);
    void ImgSensMouseMove(int x, int y);
    void ImgSensMouseUp(int x, int y);
    void TimerTimer();
    void BtnOkClick();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void BuildControls();
    void ShowState();   // every control from the logic's state

    JoySetup logic_;

    QRadioButton* RbKeyMap;
    QComboBox* CbKeyUp;
    QComboBox* CbKeyLeft;
    QComboBox* CbKeyFire;
    QComboBox* CbKeyRight;
    QComboBox* CbKeyDown;
    QGroupBox* GbJoy;
    QRadioButton* RbJoyDev;
    QComboBox* CbDevice;
    QToolButton* SBtnRefresh;
    QRadioButton* RbAxes;
    QComboBox* CbAxes;
    QLabel* LblAxesBtnFire;
    QPushButton* BtnAxesFire;
    QPushButton* BtnCalibrate;
    QLabel* LblSensitivity;
    JoySensitivityView* ImgSens;
    QRadioButton* RbButtons;
    QPushButton* BtnUp;
    QPushButton* BtnLeft;
    QPushButton* BtnFire;
    QPushButton* BtnRight;
    QPushButton* BtnDown;
    QPushButton* BtnOk;
    QPushButton* BtnCancel;
    QTimer* Timer;
};

// The window created at start-up.
extern TFormJoy* FormJoy;
