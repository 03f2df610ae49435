// Printers page and the page of other boards.

#include <QGridLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include <filesystem>

#include "common/file_helpers.h"
#include "common/settings_xml.h"
#include "settings/logic/settings_store.h"
#include "settings/window/TFormSettings.h"
#include "settings/window/settings_widgets.h"

void TFormSettings::BuildPrinterPage() {
    QWidget* page = NewPage(kPagePrinter, "TabPrinter", "Tlačiarne a plotre", "Nastavenie tlačiarní a plotrov");
    auto* layout = new QGridLayout(page);
    CbPrtDevice = List(page, "CbPrtDevice", {"Žiadne", "BT100", "GAMACENTRUM 01", "XY 41xx", "MINIGRAF 0507", "Zeta",
                                             "Tlačiareň Centronics"});
    CheckOnLpt = Captioned<QCheckBox>(page, "CheckOnLpt", "Výstup na paralelný port");
    CheckCentronicsInvData = Captioned<QCheckBox>(page, "CheckCentronicsInvData", "Invertovať dáta");
    RbCentronicsNorm = Captioned<QRadioButton>(page, "RbCentronicsNorm", "Normálny režim");
    RbCentronicsToFile = Captioned<QRadioButton>(page, "RbCentronicsToFile", "Výstup do súboru");
    RbCentronicsNorm->setChecked(true);
    CbCentronicsConn = List(page, "CbCentronicsConn", {"K3", "K4", "K5"});
    EditCentronicsFile = Named<QLineEdit>(page, "EditCentronicsFile");
    EditCentronicsFile->setReadOnly(true);
    EditCentronicsFile->setText("...");
    layout->addWidget(Captioned<QLabel>(page, "LblPrtDevice", "Zariadenie:"), 0, 0);
    layout->addWidget(CbPrtDevice, 0, 1);
    layout->addWidget(CheckOnLpt, 1, 0, 1, 2);
    layout->addWidget(CheckCentronicsInvData, 2, 0, 1, 2);
    layout->addWidget(RbCentronicsNorm, 3, 0);
    layout->addWidget(RbCentronicsToFile, 3, 1);
    layout->addWidget(CbCentronicsConn, 4, 0);
    layout->addWidget(EditCentronicsFile, 4, 1);
    layout->setRowStretch(5, 1);
}

void TFormSettings::TabPrinterShow() {
    if (pageSwitching) return;
    SettingsReader reader(SettingsNodes);
    const PrinterValues v = ReadPrinter(reader);
    SetItem(CbPrtDevice, v.device);
    CheckOnLpt->setChecked(v.onLpt);
    CheckCentronicsInvData->setChecked(v.invertData);
    (v.toFile ? RbCentronicsToFile : RbCentronicsNorm)->setChecked(true);
    SetItem(CbCentronicsConn, v.connector);
    std::error_code ec;
    SetPathEdit(EditCentronicsFile, v.file, !v.file.empty() && std::filesystem::exists(MakeAbsolutePath(v.file), ec));
}

void TFormSettings::BuildOthersPage() {
    QWidget* page = NewPage(kPageOthers, "TabOthers", "Ostatné", "Nastavenia neštandardného hardvéru");
    auto* layout = new QVBoxLayout(page);
    CheckMh102 = Captioned<QCheckBox>(page, "CheckMh102", "Násobička MH102");
    CheckApu8231 = Captioned<QCheckBox>(page, "CheckApu8231", "Aritmetická jednotka 8231");
    layout->addWidget(CheckMh102);
    layout->addWidget(CheckApu8231);
    layout->addStretch(1);
    connect(CheckMh102, &QCheckBox::toggled, this, [this] { CheckInsertRmClick(); });
    connect(CheckApu8231, &QCheckBox::toggled, this, [this] { CheckInsertRmClick(); });
}

void TFormSettings::TabOthersShow() {
    // every time, also when reached through the tree
    SettingsReader reader(SettingsNodes);
    const OtherValues v = ReadOther(reader);
    CheckMh102->setChecked(v.mh102);
    CheckApu8231->setChecked(v.apu8231);
}
