// Printers page and the page of other boards. A printer takes its connectors through the
// connector question; the BT100's pass-through to the real parallel port is tried when it is
// switched on.

#include <QGridLayout>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "LptPort.h"
#include "common/file_helpers.h"
#include "common/lang_text.h"
#include "common/settings_xml.h"
#include "common/ui/file_dialogs.h"
#include "common/ui/message_box.h"
#include "settings/logic/connector_claims.h"
#include "settings/logic/settings_store.h"
#include "settings/window/TFormSettings.h"
#include "settings/window/settings_widgets.h"

namespace {

constexpr const char* kSection = "FormSettings";
constexpr const char* kTag = "tag";  // a list's last accepted item

// The signals of the Centronics printer on each connector.
const char* const kCentronicsSignals[] = {"PA=Data, PC7=/STB, PC6=/ACK", "PB=Data, PC1=/STB, PC2=/ACK",
                                          "PA=Data, PC7=/STB, PB1=BUSY"};

// A combo with no tag property reads as 0.
int Tag(const QComboBox* combo) { return combo->property(kTag).toInt(); }
void SetTag(QComboBox* combo, int item) { combo->setProperty(kTag, item); }

}  // namespace

void TFormSettings::BuildPrinterPage() {
    QWidget* page = NewPage(kPagePrinter, "TabPrinter", "Tlačiarne a plotre", "Nastavenie tlačiarní a plotrov");
    auto* layout = new QVBoxLayout(page);

    auto* gbDevice = Captioned<QGroupBox>(page, "GbPrtDevice", "Tlačové zariadenie");
    auto* device = new QVBoxLayout(gbDevice);
    CbPrtDevice = List(gbDevice, "CbPrtDevice",
                       {"Žiadne", "Tlačiareň BT100", "Tlačiareň GAMACENTRUM 01", "Grafická jednotka XY 41xx",
                        "Súradnicový zapisovač MINIGRAF 0507", "Súradnicový zapisovač Didaktik Zeta",
                        "Tlačiareň s rozhraním CENTRONICS"});
    // a device without emulation is written in grey
    for (int i = 0; i < CbPrtDevice->count(); ++i)
        if (!printerImplemented[i])
            CbPrtDevice->setItemData(i, palette().color(QPalette::Disabled, QPalette::Text), Qt::ForegroundRole);
    // The last accepted device is 0 until the settings are read, and a refused choice returns to
    // it.
    SetTag(CbPrtDevice, 0);
    CheckOnLpt = Captioned<QCheckBox>(gbDevice, "CheckOnLpt", "Pripojené na LPT");
    CheckOnLpt->setToolTip(QString::fromUtf8("Označuje, že BT100 alebo XY 41xx je pripojená priamo na LPT port"));
    // The box stays disabled until the BT100 is the chosen device.
    CheckOnLpt->setEnabled(false);
    device->addWidget(CbPrtDevice);
    device->addWidget(CheckOnLpt);
    layout->addWidget(gbDevice);

    auto* gbCentronics = Captioned<QGroupBox>(page, "GbCentronics", "Tlačiareň s rozhraním CENTRONICS");
    auto* grid = new QGridLayout(gbCentronics);
    auto* connLabel = Captioned<QLabel>(gbCentronics, "LblCentronicsConn", "Konektor:");
    CbCentronicsConn = List(gbCentronics, "CbCentronicsConn", {"K3 - GPIO0", "K4 - GPIO1", "K5 - IMS-2"});
    SetTag(CbCentronicsConn, 0);
    ImgCentronicsConnInfo = Named<QLabel>(gbCentronics, "ImgCentronicsConnInfo");
    ImgCentronicsConnInfo->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    ImgCentronicsConnInfo->setToolTip(QString::fromLatin1(kCentronicsSignals[0]));
    RbCentronicsNorm = Captioned<QRadioButton>(gbCentronics, "RbCentronicsNorm", "Normálny režim");
    auto* directLpt = Captioned<QRadioButton>(gbCentronics, "RbCentronicsDirectLpt", "Posielať priamo na LPT");
    directLpt->setEnabled(false);  // no setting selects it
    RbCentronicsToFile = Captioned<QRadioButton>(gbCentronics, "RbCentronicsToFile", "Zachytávať do súboru");
    RbCentronicsNorm->setChecked(true);
    EditCentronicsFile = Named<QLineEdit>(gbCentronics, "EditCentronicsFile");
    EditCentronicsFile->setReadOnly(true);
    EditCentronicsFile->setText("...");
    QPalette grey = EditCentronicsFile->palette();
    // The file name is drawn in the disabled text colour even while the edit is enabled.
    grey.setColor(QPalette::Text, grey.color(QPalette::Disabled, QPalette::Text));
    EditCentronicsFile->setPalette(grey);
    auto* fileButton = Named<QToolButton>(gbCentronics, "BtnCentronicsFile");
    fileButton->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    fileButton->setToolTip(QString::fromUtf8("Vybrať..."));
    CheckCentronicsInvData = Captioned<QCheckBox>(gbCentronics, "CheckCentronicsInvData", "Negované data");
    CheckCentronicsInvData->setVisible(false);
    grid->addWidget(connLabel, 0, 0);
    grid->addWidget(CbCentronicsConn, 0, 1);
    grid->addWidget(ImgCentronicsConnInfo, 0, 2);
    grid->addWidget(RbCentronicsNorm, 1, 0, 1, 3);
    grid->addWidget(directLpt, 2, 0, 1, 3);
    grid->addWidget(RbCentronicsToFile, 3, 0, 1, 3);
    grid->addWidget(EditCentronicsFile, 4, 0, 1, 2);
    grid->addWidget(fileButton, 4, 2);
    grid->addWidget(CheckCentronicsInvData, 5, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    layout->addWidget(gbCentronics);
    layout->addStretch(1);
    // The Centronics and file controls take their enabled state from the initial "none" device.
    EnablePrinterControls();

    connect(CbPrtDevice, &QComboBox::activated, this, [this] { CbPrtDeviceSelect(CbPrtDevice); });
    connect(CheckOnLpt, &QCheckBox::toggled, this, [this] { CheckOnLptClick(); });
    connect(CbCentronicsConn, &QComboBox::activated, this, [this] { CbCentronicsConnSelect(CbCentronicsConn); });
    // Each selection change fires for both the button turned off and the one turned on, so
    // RbCentronicsTypeClick can run twice.
    for (QRadioButton* radio : {RbCentronicsNorm, directLpt, RbCentronicsToFile})
        connect(radio, &QRadioButton::toggled, this, [this] { RbCentronicsTypeClick(); });
    connect(fileButton, &QToolButton::clicked, this, [this] { BtnCentronicsFileClick(); });
}

void TFormSettings::TabPrinterShow() {
    if (pageSwitching) return;
    SettingsReader reader(SettingsNodes);
    const PrinterValues v = ReadPrinter(reader);
    SetItem(CbPrtDevice, v.device);
    // The tag keeps the loaded device as the one to go back to when a later choice is refused.
    SetTag(CbPrtDevice, v.device);
    CheckOnLpt->setEnabled(v.device == CdBt100);
    CheckOnLpt->setChecked(v.onLpt);  // a stored pass-through is tried at once
    CheckCentronicsInvData->setChecked(v.invertData);
    // the capture file is appended to, so it need not exist yet
    ChangePathEdit(EditCentronicsFile, v.file);
    SetItem(CbCentronicsConn, v.connector);
    // The connector list's tag is the connector the Centronics printer last held.
    SetTag(CbCentronicsConn, v.connector);
    (v.toFile ? RbCentronicsToFile : RbCentronicsNorm)->setChecked(true);
    // The device is claimed again with its connectors. With a nullptr sender, the connector
    // handler only updates the signal hint.
    CbPrtDeviceSelect(nullptr);
    CbCentronicsConnSelect(nullptr);
}

// The guard makes calls during a message box or connector question return at once. A negative
// index is treated as item 0, and a device without emulation gets a warning and a return to the
// last accepted device.
void TFormSettings::CbPrtDeviceSelect(QObject*) {
    if (printerGuard_) return;
    printerGuard_ = true;
    int item = std::max(CbPrtDevice->currentIndex(), 0);
    if (!printerImplemented[item]) {
        ShowLangMessage(this, kSection, "err.PrtDeviceUnimplemented.Title", "err.PrtDeviceUnimplemented.Message",
                        BoxIcon::Warning, BoxButtons::Ok, Std(CbPrtDevice->itemText(item)));
        SetItem(CbPrtDevice, Tag(CbPrtDevice));
        printerGuard_ = false;
        return;
    }
    // The printer's own earlier connectors are freed first, so they do not conflict with its new
    // claim.
    FreePrinterConnectors(connectorDevices);
    const std::vector<int> connectors = PrinterConnectors(item, CbCentronicsConn->currentIndex());
    // ClaimConnectors is given CheckConnectors as the question to ask about a connector.
    if (!ClaimConnectors(connectorDevices, connectors, item, [this](int c) { return CheckConnectors(c); })) {
        // the user kept the other device: no printer, and the page says so
        item = 0;
        SetItem(CbPrtDevice, item);
    }
    // For the Centronics printer, the first claimed connector becomes the connector list's tag.
    if (item == kPrinterCentronics) SetTag(CbCentronicsConn, connectors.front());
    SetTag(CbPrtDevice, item);
    EnablePrinterControls();
    printerGuard_ = false;
}

void TFormSettings::EnablePrinterControls() {
    const int item = CbPrtDevice->currentIndex();
    // The list index is compared directly with CdBt100, so the list order must follow the device
    // values.
    CheckOnLpt->setEnabled(item == CdBt100);
    const bool centronics = item == kPrinterCentronics;
    // The connector label is looked up by its object name.
    for (QWidget* w : std::initializer_list<QWidget*>{findChild<QLabel*>("LblCentronicsConn"), CbCentronicsConn,
                                                      RbCentronicsNorm, RbCentronicsToFile, CheckCentronicsInvData})
        w->setEnabled(centronics);
    RbCentronicsTypeClick();
}

void TFormSettings::PrinterSwitchedOff() {
    // The printer returns to "none" without asking anything and without touching connectorDevices
    // here.
    SetItem(CbPrtDevice, 0);
    SetTag(CbPrtDevice, 0);
    EnablePrinterControls();
}

void TFormSettings::CheckOnLptClick() {
    // Nothing is done when the box is unchecked or the port is already ready.
    if (!CheckOnLpt->isChecked() || LptIsReady()) return;
    if (LptOpenConfigured()) {
        LptClose();  // the port can be had; the printer opens it when the settings apply
        return;
    }
    ShowLangMessage(this, kSection, "err.CheckOnLpt.Title", "err.CheckOnLpt.Message", BoxIcon::Warning,
                    BoxButtons::Ok, std::to_string(LptGetBase()));
    // Unchecking runs this handler again through toggled, and it returns at the first test. The
    // refusal is written to the settings at once.
    CheckOnLpt->setChecked(false);
    XmlWriteBool(XmlFindNode(SettingsNodes, "Printer"), "on-lpt", false);
}

void TFormSettings::CbCentronicsConnSelect(QObject* sender) {
    if (sender != nullptr) {
        // A non-null sender means the user chose a connector. The list index is used directly as
        // the index into connectorDevices.
        const int chosen = CbCentronicsConn->currentIndex();
        const int held = Tag(CbCentronicsConn);
        if (chosen < 0 || chosen > kConnectorK5) return;
        // Choosing the connector already held by the Centronics printer changes nothing.
        if (chosen == held && connectorDevices[chosen] == CdCentronics) return;
        if (CheckConnectors(chosen)) {
            // The old connector is freed only if the Centronics printer still holds it.
            if (connectorDevices[held] == CdCentronics) connectorDevices[held] = CdNone;
            connectorDevices[chosen] = CdCentronics;
            SetTag(CbCentronicsConn, chosen);
        } else {
            // When the user keeps the other device, the list goes back to the held connector.
            SetItem(CbCentronicsConn, held);
        }
    }
    // Clamping makes an index of -1 show the first connector's signals.
    const int shown = std::clamp(CbCentronicsConn->currentIndex(), 0, 2);
    ImgCentronicsConnInfo->setToolTip(QString::fromLatin1(kCentronicsSignals[shown]));
}

void TFormSettings::RbCentronicsTypeClick() {
    // The file controls are enabled only for the Centronics printer in capture mode.
    const bool file = CbPrtDevice->currentIndex() == kPrinterCentronics && RbCentronicsToFile->isChecked();
    EditCentronicsFile->setEnabled(file);
    findChild<QToolButton*>("BtnCentronicsFile")->setEnabled(file);
}

void TFormSettings::BtnCentronicsFileClick() {
    std::string path = PathEditValue(EditCentronicsFile);
    // The save dialog starts from the current path. Cancelling leaves the edit unchanged, and an
    // accepted path is stored relative.
    if (!ExecuteSaveDialog(this, LangText(kSection, "text.SelectPrtFile.Title"),
                           LangText(kSection, "text.SelectPrtFile.Filter"), "TXT", path, false))
        return;
    ChangePathEdit(EditCentronicsFile, MakeRelativePath(path));
}

void TFormSettings::BuildOthersPage() {
    QWidget* page = NewPage(kPageOthers, "TabOthers", "Ostatné", "Nastavenia neštandardného hardvéru");
    auto* layout = new QVBoxLayout(page);
    CheckMh102 = Captioned<QCheckBox>(page, "CheckMh102", "Hardvérová násobička MH 102");
    CheckMh102->setToolTip(QString::fromUtf8("Násobička používa porty #2C-#2F"));
    CheckApu8231 = Captioned<QCheckBox>(page, "CheckApu8231", "Aritmetický koprocesor APU i8231A/Am9511A");
    CheckApu8231->setToolTip(QString::fromUtf8("APU používa porty #3C-#3F"));
    layout->addWidget(CheckMh102);
    layout->addWidget(CheckApu8231);
    layout->addStretch(1);
}

void TFormSettings::TabOthersShow() {
    // every time, also when reached through the tree
    SettingsReader reader(SettingsNodes);
    // Both boxes are loaded from the stored values of the other boards.
    const OtherValues v = ReadOther(reader);
    CheckMh102->setChecked(v.mh102);
    CheckApu8231->setChecked(v.apu8231);
}
