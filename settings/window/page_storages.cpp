// Storage pages (1) and (2): the RAOM module, KZD-1, PMD 30 and the PMD 32 unit with its four
// drives and SD card. Filled from "Storages"; a stored file that is missing shows "..." and
// is kept until the user picks another.

#include <QGridLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include <filesystem>

#include "common/file_helpers.h"
#include "common/settings_xml.h"
#include "settings/logic/settings_store.h"
#include "settings/window/TFormSettings.h"
#include "settings/window/settings_widgets.h"

namespace {

QLineEdit* FileBox(QWidget* parent, const char* name) {
    auto* edit = Named<QLineEdit>(parent, name);
    edit->setReadOnly(true);
    edit->setText("...");
    return edit;
}

bool Exists(const std::string& stored) {
    if (stored.empty()) return false;
    std::error_code ec;
    return std::filesystem::exists(MakeAbsolutePath(stored), ec);
}

}  // namespace

void TFormSettings::BuildStoragesPages() {
    const char* hint = "Nastavenie kazetopaskových a disketových jednotiek...";
    QWidget* page1 = NewPage(kPageStorages1, "TabStorages1", "Záznamové zariadenia", hint);
    auto* layout1 = new QVBoxLayout(page1);

    CheckRaom = Captioned<QCheckBox>(page1, "CheckRaom", "RAOM Modul");
    layout1->addWidget(CheckRaom);
    GbRaom = Named<QGroupBox>(page1, "GbRaom");
    auto* raom = new QGridLayout(GbRaom);
    CbRaomVer = List(GbRaom, "CbRaomVer", {"QERN", "MOLV"});
    CbRaomPkg = Named<QComboBox>(GbRaom, "CbRaomPkg");
    EditRaom = FileBox(GbRaom, "EditRaom");
    raom->addWidget(CbRaomVer, 0, 0);
    raom->addWidget(CbRaomPkg, 0, 1);
    raom->addWidget(EditRaom, 1, 0, 1, 2);
    layout1->addWidget(GbRaom);

    auto* gbKzd = Captioned<QGroupBox>(page1, "GbKzd", "KZD-1 ");
    auto* kzd = new QGridLayout(gbKzd);
    CheckKzdEnable = Captioned<QCheckBox>(gbKzd, "CheckKzdEnable", "Pripojiť KZD-1");
    RadioKzdK3 = Captioned<QRadioButton>(gbKzd, "RadioKzdK3", "K3 (GPIO0)");
    RadioKzdK4 = Captioned<QRadioButton>(gbKzd, "RadioKzdK4", "K4 (GPIO1)");
    RadioKzdK4->setChecked(true);
    CheckKzdWp = Captioned<QCheckBox>(gbKzd, "CheckKzdWp", "Ochrana proti zápisu");
    EditKzd = FileBox(gbKzd, "EditKzd");
    kzd->addWidget(CheckKzdEnable, 0, 0);
    kzd->addWidget(RadioKzdK3, 0, 1);
    kzd->addWidget(RadioKzdK4, 0, 2);
    kzd->addWidget(EditKzd, 1, 0, 1, 2);
    kzd->addWidget(CheckKzdWp, 1, 2);
    layout1->addWidget(gbKzd);

    auto* gb30 = Captioned<QGroupBox>(page1, "Gb30", "PMD 30 ");
    auto* p30 = new QGridLayout(gb30);
    Check30Enable = Captioned<QCheckBox>(gb30, "Check30Enable", "Pripojiť PMD 30");
    Check30Wp = Captioned<QCheckBox>(gb30, "Check30Wp", "Ochrana proti zápisu");
    Edit30 = FileBox(gb30, "Edit30");
    p30->addWidget(Check30Enable, 0, 0);
    p30->addWidget(Edit30, 1, 0);
    p30->addWidget(Check30Wp, 1, 1);
    layout1->addWidget(gb30);
    layout1->addStretch(1);

    QWidget* page2 = NewPage(kPageStorages2, "TabStorages2", "Záznamové zariadenia", hint);
    auto* layout2 = new QVBoxLayout(page2);
    Check32Enable = Captioned<QCheckBox>(page2, "Check32Enable", "Disketová jednotka PMD 32");
    layout2->addWidget(Check32Enable);
    Gb32 = Named<QGroupBox>(page2, "Gb32");
    auto* p32 = new QGridLayout(Gb32);
    Check32SD = Captioned<QCheckBox>(Gb32, "Check32SD", "Rozšírenie o SD kartu");
    p32->addWidget(Check32SD, 0, 0, 1, 2);
    const char* const wpNames[] = {"Check32aWp", "Check32bWp", "Check32cWp", "Check32dWp"};
    const char* const editNames[] = {"Edit32A", "Edit32B", "Edit32C", "Edit32D"};
    for (int d = 0; d < 4; ++d) {
        drivesEdit[d] = FileBox(Gb32, editNames[d]);
        drivesWp[d] = Captioned<QCheckBox>(Gb32, wpNames[d], "Ochrana proti zápisu");
        p32->addWidget(drivesEdit[d], d + 1, 0);
        p32->addWidget(drivesWp[d], d + 1, 1);
    }
    EditRootPath = FileBox(Gb32, "EditRootPath");
    p32->addWidget(EditRootPath, 5, 0, 1, 2);
    layout2->addWidget(Gb32);
    layout2->addStretch(1);
}

void TFormSettings::TabStoragesShow() {
    if (pageSwitching) return;
    SettingsReader reader(SettingsNodes);
    const StorageValues v = ReadStorages(reader);
    CheckRaom->setChecked(v.raomInserted);
    if (v.raomVersion >= 0) SetItem(CbRaomVer, v.raomVersion);
    FillRomPackageCombo(CbRaomPkg, v.raomPackageName, false);
    SetPathEdit(EditRaom, v.raomImage, Exists(v.raomImage));
    CheckKzdEnable->setChecked(v.kzdConnected);
    (v.kzdOnK3 ? RadioKzdK3 : RadioKzdK4)->setChecked(true);
    CheckKzdWp->setChecked(v.kzdWriteProtect);
    SetPathEdit(EditKzd, v.kzdImage, Exists(v.kzdImage));
    Check30Enable->setChecked(v.pmd30Connected);
    Check30Wp->setChecked(v.pmd30WriteProtect);
    SetPathEdit(Edit30, v.pmd30Image, Exists(v.pmd30Image));
    Check32Enable->setChecked(v.pmd32Connected);
    Check32SD->setChecked(v.pmd32Sd);
    for (int d = 0; d < 4; ++d) {
        drivesWp[d]->setChecked(v.driveWriteProtect[d]);
        SetPathEdit(drivesEdit[d], v.driveImage[d], Exists(v.driveImage[d]));
    }
    SetPathEdit(EditRootPath, v.sdRoot, Exists(v.sdRoot));
}
