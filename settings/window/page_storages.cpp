// Storage pages (1) and (2): the PMD 32 unit with its four drives and SD card and the PMD 30
// on the first, the RAOM module and the KZD-1 on the second. Filled from "Storages"; a stored
// file that is missing at the moment or cannot serve (a pipe, a device, another size) shows
// "..." and is kept until the user picks another.
// The KZD-1 and the PMD 30 are only stored: their boxes stay disabled, a stored connection
// alone switches them on.

#include <QAbstractButton>
#include <QFileDialog>
#include <QGridLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>

#include "common/app_paths.h"
#include "common/file_helpers.h"
#include "common/lang_text.h"
#include "common/settings_xml.h"
#include "common/text_encoding.h"
#include "common/ui/file_dialogs.h"
#include "common/ui/message_box.h"
#include "settings/logic/settings_store.h"
#include "settings/window/TFormSettings.h"
#include "settings/window/settings_widgets.h"

namespace {

// Language section for every dialog title, filter and message on these pages.
constexpr const char* kSection = "FormSettings";
// Drives treats a box whose text is exactly this as showing nothing.
constexpr const char* kNoFile = "...";

QLineEdit* FileBox(QWidget* parent, const char* name) {
    auto* edit = Named<QLineEdit>(parent, name);
    // Read-only, so only the page's buttons and TabStoragesShow change the text.
    edit->setReadOnly(true);
    edit->setText(kNoFile);
    return edit;
}

QToolButton* ImageButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon, const char* hint) {
    auto* b = Named<QToolButton>(parent, name);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setToolTip(QString::fromUtf8(hint));
    b->setAutoRaise(true);
    return b;
}

// Captioned "WP", with its meaning as tooltip.
QCheckBox* WriteProtectBox(QWidget* parent, const char* name) {
    auto* box = Captioned<QCheckBox>(parent, name, "WP");
    box->setToolTip(QString::fromUtf8("Ochrana proti zápisu"));
    return box;
}

// The three buttons of one medium row, returned together so the caller places and connects each.
struct MediumButtons {
    QToolButton* open;
    QToolButton* create;
    QToolButton* eject;
};

MediumButtons MediumButtonsFor(QWidget* parent, const char* open, const char* create, const char* eject) {
    return {ImageButton(parent, open, QStyle::SP_DialogOpenButton, "Otvoriť..."),
            ImageButton(parent, create, QStyle::SP_FileIcon, "Vytvoriť nový obraz..."),
            ImageButton(parent, eject, QStyle::SP_DialogCloseButton, "Vysunúť...")};
}

// Passes the stored path and whether it is shown to SetPathEdit.
void SetBox(QLineEdit* edit, const MediumBox& box) { TFormSettings::SetPathEdit(edit, box.image, box.shown); }

bool DefaultFolderChooser(QWidget* owner, const QString& title, const QString& start, QString& chosen) {
    // A cancelled dialog returns an empty string, so false means nothing was picked.
    chosen = QFileDialog::getExistingDirectory(owner, title, start, QFileDialog::ShowDirsOnly);
    return !chosen.isEmpty();
}

}  // namespace

void TFormSettings::BuildStoragesPages() {
    const char* hint = "Nastavenie kazetopaskových a disketových jednotiek...";

    // ---- page 1: PMD 32 and PMD 30
    QWidget* page1 = NewPage(kPageStorages1, "TabStorages1", "Záznamové zariadenia", hint);
    auto* layout1 = new QVBoxLayout(page1);
    Gb32 = Named<QGroupBox>(page1, "Gb32");
    auto* p32 = new QGridLayout(Gb32);
    Check32Enable = Captioned<QCheckBox>(Gb32, "Check32Enable", "Disketová jednotka PMD 32");
    p32->addWidget(Check32Enable, 0, 0, 1, 8);
    auto* lbl32 = Captioned<QLabel>(Gb32, "Lbl32", "Obrazy diskiet:");
    p32->addWidget(lbl32, 1, 0, 1, 8);
    // Starts with the heading label; each drive's six widgets, the exchange buttons and Check32SD
    // are appended, so Check32EnableClick switches them together.
    p32Controls_ = {lbl32};
    const char* const letters[] = {"a", "b", "c", "d"};
    const char* const captions[] = {"A:", "B:", "C:", "D:"};
    for (int d = 0; d < kPmd32Drives; ++d) {
        // Names are built per drive: d = 1 gives "Lbl32B", "Edit32B", "Check32bWp" and
        // "Sb32bOpen".
        const std::string up(1, char('A' + d));
        const std::string low = letters[d];
        auto* label = Captioned<QLabel>(Gb32, ("Lbl32" + up).c_str(), captions[d]);
        drivesEdit[d] = FileBox(Gb32, ("Edit32" + up).c_str());
        drivesWp[d] = WriteProtectBox(Gb32, ("Check32" + low + "Wp").c_str());
        const MediumButtons b = MediumButtonsFor(Gb32, ("Sb32" + low + "Open").c_str(), ("Sb32" + low + "New").c_str(),
                                                 ("Sb32" + low + "Eject").c_str());
        drivesOpen_[d] = b.open;
        drivesNew_[d] = b.create;
        drivesEject_[d] = b.eject;
        // Drive A sits in grid row 2, D in row 5.
        const int row = 2 + d;
        p32->addWidget(label, row, 0);
        p32->addWidget(drivesEdit[d], row, 1);
        p32->addWidget(drivesWp[d], row, 2);
        p32->addWidget(b.eject, row, 3);
        p32->addWidget(b.open, row, 4);
        p32->addWidget(b.create, row, 5);
        // The drive number travels with each button, so one handler per action serves all four
        // drives through DriveOf.
        for (QToolButton* button : {b.open, b.create, b.eject}) button->setProperty("tag", d);
        // Each lambda captures its button and passes it as sender.
        connect(b.open, &QToolButton::clicked, this, [this, button = b.open] { Sb32OpenClick(button); });
        connect(b.create, &QToolButton::clicked, this, [this, button = b.create] { Sb32NewClick(button); });
        connect(b.eject, &QToolButton::clicked, this, [this, button = b.eject] { Sb32EjectClick(button); });
        p32Controls_.insert(p32Controls_.end(), {label, drivesEdit[d], drivesWp[d], b.open, b.create, b.eject});
    }
    const char* const exchanges[][2] = {{"Sb32ExchAB", "Zameniť A<->B"}, {"Sb32ExchBC", "Zameniť B<->C"},
                                        {"Sb32ExchCD", "Zameniť C<->D"}};
    for (int e = 0; e < 3; ++e) {
        // The tag e reaches ExchangeDrives: 0 for A and B, 1 for B and C, 2 for C and D.
        QToolButton* exchange = ImageButton(Gb32, exchanges[e][0], QStyle::SP_BrowserReload, exchanges[e][1]);
        exchange->setProperty("tag", e);
        // Each spans two rows from its first drive's row, so the A and B button sits between those
        // rows.
        p32->addWidget(exchange, 2 + e, 6, 2, 1, Qt::AlignVCenter);
        connect(exchange, &QToolButton::clicked, this, [this, exchange] { Sb32ExchClick(exchange); });
        p32Controls_.push_back(exchange);
    }
    Check32SD = Captioned<QCheckBox>(Gb32, "Check32SD", "Emulovať rozšírené povely PMD 32-SD");
    p32->addWidget(Check32SD, 6, 0, 1, 8);
    p32Controls_.push_back(Check32SD);
    auto* lblRoot = Captioned<QLabel>(Gb32, "LblRootPath", "Adresár virtuálnej SD karty:");
    EditRootPath = FileBox(Gb32, "EditRootPath");
    auto* sbRoot = ImageButton(Gb32, "SbRootPath", QStyle::SP_DirOpenIcon, "Zvoliť adresár...");
    p32->addWidget(lblRoot, 7, 0, 1, 8);
    p32->addWidget(EditRootPath, 8, 0, 1, 5);
    p32->addWidget(sbRoot, 8, 5);
    p32->setColumnStretch(1, 1);
    // Kept apart from p32Controls_ because they need both Check32Enable and Check32SD on.
    sdControls_ = {lblRoot, EditRootPath, sbRoot};
    layout1->addWidget(Gb32);

    Gb30 = Named<QGroupBox>(page1, "Gb30");
    auto* p30 = new QGridLayout(Gb30);
    Check30Enable = Captioned<QCheckBox>(Gb30, "Check30Enable", "Disketová jednotka PMD 30 alebo MFD 85");
    Check30Enable->setEnabled(false);
    auto* lbl30 = Captioned<QLabel>(Gb30, "Lbl30", "Obraz diskety:");
    Edit30 = FileBox(Gb30, "Edit30");
    Check30Wp = WriteProtectBox(Gb30, "Check30Wp");
    const MediumButtons b30 = MediumButtonsFor(Gb30, "Sb30Open", "Sb30New", "Sb30Eject");
    auto* lblAddr = Captioned<QLabel>(Gb30, "Lbl30Addr", "IMS-2 adresa:");
    auto* cbAddr = Named<QComboBox>(Gb30, "Cb30Adr");
    // Addresses 0 to 14, with 1 shown at start.
    for (int a = 0; a <= 14; ++a) cbAddr->addItem(QString::number(a));
    cbAddr->setCurrentIndex(1);
    auto* lblRam = Captioned<QLabel>(Gb30, "LblRamSize", "RAM:");
    QComboBox* cbRam = List(Gb30, "Cb30RAM", {"2 kB", "4 kB"});
    auto* master = Captioned<QCheckBox>(Gb30, "Check30Master", "Režim MASTER");
    // Disabled for good and left out of p30Controls_, so enabling the group never turns them on.
    for (QWidget* w : std::initializer_list<QWidget*>{lblAddr, cbAddr, lblRam, cbRam, master}) w->setEnabled(false);
    p30->addWidget(Check30Enable, 0, 0, 1, 6);
    p30->addWidget(lbl30, 1, 0, 1, 6);
    p30->addWidget(Edit30, 2, 0, 1, 2);
    p30->addWidget(Check30Wp, 2, 2);
    p30->addWidget(b30.eject, 2, 3);
    p30->addWidget(b30.open, 2, 4);
    p30->addWidget(b30.create, 2, 5);
    p30->addWidget(lblAddr, 3, 0);
    p30->addWidget(cbAddr, 3, 1);
    p30->addWidget(lblRam, 4, 0);
    p30->addWidget(cbRam, 4, 1);
    p30->addWidget(master, 5, 0, 1, 3);
    p30->setColumnStretch(1, 1);
    p30Controls_ = {lbl30, Edit30, Check30Wp, b30.eject, b30.open, b30.create};
    layout1->addWidget(Gb30);
    layout1->addStretch(1);

    // ---- page 2: RAOM module and KZD-1
    QWidget* page2 = NewPage(kPageStorages2, "TabStorages2", "Záznamové zariadenia", hint);
    auto* layout2 = new QVBoxLayout(page2);
    GbRaom = Named<QGroupBox>(page2, "GbRaom");
    auto* raom = new QGridLayout(GbRaom);
    CheckRaom = Captioned<QCheckBox>(GbRaom, "CheckRaom", "RAOM Modul");
    auto* lblVer = Captioned<QLabel>(GbRaom, "LblRaomVer", "HW Verzia:");
    CbRaomVer = List(GbRaom, "CbRaomVer", {"QERN", "MOLV"});
    // No version is chosen until TabStoragesShow sets a stored one; the sizes label keeps its
    // question marks meanwhile.
    SetItem(CbRaomVer, -1);
    auto* lblSizes = Captioned<QLabel>(GbRaom, "LblRaomSizes", "ROM / RAM:");
    LblRaomSizesVal = Captioned<QLabel>(GbRaom, "LblRaomSizesVal", "? kB / ? kB");
    auto* lblImage = Captioned<QLabel>(GbRaom, "LblRaom", "Obraz RAM disku:");
    EditRaom = FileBox(GbRaom, "EditRaom");
    const MediumButtons bRaom = MediumButtonsFor(GbRaom, "SbRaomOpen", "SbRaomNew", "SbRaomEject");
    auto* lblPkg = Captioned<QLabel>(GbRaom, "LblRaomPkg", "ROM balíček:");
    CbRaomPkg = Named<QComboBox>(GbRaom, "CbRaomPkg");
    raom->addWidget(CheckRaom, 0, 0, 1, 5);
    raom->addWidget(lblVer, 1, 0);
    raom->addWidget(CbRaomVer, 1, 1);
    raom->addWidget(lblSizes, 1, 2);
    raom->addWidget(LblRaomSizesVal, 1, 3, 1, 2);
    raom->addWidget(lblImage, 2, 0, 1, 5);
    raom->addWidget(EditRaom, 3, 0, 1, 2);
    raom->addWidget(bRaom.eject, 3, 2);
    raom->addWidget(bRaom.open, 3, 3);
    raom->addWidget(bRaom.create, 3, 4);
    raom->addWidget(lblPkg, 4, 0);
    raom->addWidget(CbRaomPkg, 4, 1, 1, 4);
    raom->setColumnStretch(1, 1);
    // Everything but CheckRaom itself, so the box stays usable while its group is off.
    raomControls_ = {lblVer, CbRaomVer, lblSizes, LblRaomSizesVal, lblImage, EditRaom,
                     bRaom.eject, bRaom.open, bRaom.create, lblPkg, CbRaomPkg};
    layout2->addWidget(GbRaom);

    GbKzd = Named<QGroupBox>(page2, "GbKzd");
    auto* kzd = new QGridLayout(GbKzd);
    CheckKzdEnable = Captioned<QCheckBox>(GbKzd, "CheckKzdEnable", "Kazetopáskový záznamník dát KZD-1");
    CheckKzdEnable->setEnabled(false);
    auto* lblKzd = Captioned<QLabel>(GbKzd, "LblKzd", "Obraz obsahu pásky:");
    EditKzd = FileBox(GbKzd, "EditKzd");
    CheckKzdWp = WriteProtectBox(GbKzd, "CheckKzdWp");
    const MediumButtons bKzd = MediumButtonsFor(GbKzd, "SbKzdOpen", "SbKzdNew", "SbKzdEject");
    auto* lblConn = Captioned<QLabel>(GbKzd, "LblKzdConn", "Konektor:");
    RadioKzdK4 = Captioned<QRadioButton>(GbKzd, "RadioKzdK4", "K4 - GPIO/1");
    RadioKzdK4->setToolTip("Port B");
    RadioKzdK3 = Captioned<QRadioButton>(GbKzd, "RadioKzdK3", "K3 - GPIO/0");
    RadioKzdK3->setToolTip("Port A");
    // Default connector until a stored one is read.
    RadioKzdK4->setChecked(true);
    kzd->addWidget(CheckKzdEnable, 0, 0, 1, 6);
    kzd->addWidget(lblKzd, 1, 0, 1, 6);
    kzd->addWidget(EditKzd, 2, 0, 1, 2);
    kzd->addWidget(CheckKzdWp, 2, 2);
    kzd->addWidget(bKzd.eject, 2, 3);
    kzd->addWidget(bKzd.open, 2, 4);
    kzd->addWidget(bKzd.create, 2, 5);
    kzd->addWidget(lblConn, 3, 0);
    kzd->addWidget(RadioKzdK4, 3, 1);
    kzd->addWidget(RadioKzdK3, 3, 2, 1, 4);
    kzd->setColumnStretch(1, 1);
    kzdControls_ = {lblKzd, EditKzd, CheckKzdWp, bKzd.eject, bKzd.open, bKzd.create, lblConn, RadioKzdK4, RadioKzdK3};
    layout2->addWidget(GbKzd);
    layout2->addStretch(1);

    // SetFolderChooser can replace this.
    folderChooser_ = DefaultFolderChooser;
    // the groups start as their boxes say
    Check32EnableClick();
    Check30EnableClick();
    CheckKzdEnableClick();
    CheckRaomClick();

    connect(Check32Enable, &QCheckBox::toggled, this, [this] { Check32EnableClick(); });
    connect(Check32SD, &QCheckBox::toggled, this, [this] { Check32SDClick(); });
    connect(sbRoot, &QToolButton::clicked, this, [this] { SbRootPathClick(); });
    connect(Check30Enable, &QCheckBox::toggled, this, [this] { Check30EnableClick(); });
    connect(b30.open, &QToolButton::clicked, this, [this] { Sb30OpenClick(); });
    connect(b30.create, &QToolButton::clicked, this, [this] { Sb30NewClick(); });
    connect(b30.eject, &QToolButton::clicked, this, [this] { Sb30EjectClick(); });
    connect(CheckRaom, &QCheckBox::toggled, this, [this] { CheckRaomClick(); });
    connect(CbRaomVer, &QComboBox::activated, this, [this] { CbRaomVerChange(); });
    connect(CbRaomPkg, &QComboBox::activated, this, [this] { CbPkgSelect(CbRaomPkg); });
    connect(bRaom.open, &QToolButton::clicked, this, [this] { SbRaomOpenClick(); });
    connect(bRaom.create, &QToolButton::clicked, this, [this] { SbRaomNewClick(); });
    connect(bRaom.eject, &QToolButton::clicked, this, [this] { SbRaomEjectClick(); });
    connect(CheckKzdEnable, &QCheckBox::toggled, this, [this] { CheckKzdEnableClick(); });
    connect(bKzd.open, &QToolButton::clicked, this, [this] { SbKzdOpenClick(); });
    connect(bKzd.create, &QToolButton::clicked, this, [this] { SbKzdNewClick(); });
    connect(bKzd.eject, &QToolButton::clicked, this, [this] { SbKzdEjectClick(); });
}

void TFormSettings::TabStoragesShow() {
    if (pageSwitching) return;
    SettingsReader reader(SettingsNodes);
    const StorageValues v = ReadStorages(reader);

    // A negative stored version leaves the box as it is; CbRaomVerChange is called directly
    // because activated fires only on picks by the user.
    if (v.raomVersion >= 0) SetItem(CbRaomVer, v.raomVersion);
    CbRaomVerChange();
    // When the state changes, toggled runs CheckRaomClick, which sets the group and may uncheck
    // CheckInsertRm.
    CheckRaom->setChecked(v.raomInserted);
    // An empty box is filled by name; a filled one only has its choice matched, ignoring case, the
    // last equal name winning and -1 if none matches.
    if (CbRaomPkg->count() == 0) {
        FillRomPackageCombo(CbRaomPkg, v.raomPackageName, false);
    } else {
        int found = -1;
        const std::string wanted = FoldCase(v.raomPackageName);
        for (int i = 0; i < CbRaomPkg->count(); ++i)
            if (FoldCase(Std(CbRaomPkg->itemText(i))) == wanted) found = i;
        SetItem(CbRaomPkg, found);
    }
    // StoredMedium checks the file against the image sizes given.
    SetBox(EditRaom, StoredMedium(v.raomImage, kRaomImageSizes));

    // the connector first, so that a stored connection claims the connector it names
    (v.kzdOnK3 ? RadioKzdK3 : RadioKzdK4)->setChecked(true);
    // A change of state runs CheckKzdEnableClick, which may refuse the connector and uncheck the
    // box again.
    CheckKzdEnable->setChecked(v.kzdConnected);
    CheckKzdWp->setChecked(v.kzdWriteProtect);
    SetBox(EditKzd, StoredMedium(v.kzdImage));

    Check30Enable->setChecked(v.pmd30Connected);
    Check30Wp->setChecked(v.pmd30WriteProtect);
    SetBox(Edit30, StoredMedium(v.pmd30Image));

    Check32Enable->setChecked(v.pmd32Connected);
    Check32SD->setChecked(v.pmd32Sd);
    // Shown through the same ShowDrives used after each drive action.
    ShowDrives(StoredDrives(v.driveImage, v.driveWriteProtect));
    const MediumBox root = StoredFolder(v.sdRoot);
    SetBox(EditRootPath, root);
    if (root.shown && root.image.empty()) EditRootPath->clear();  // the program folder itself
}

// ------------------------------------------------------------------ enabling boxes

bool TFormSettings::ClaimOnBox(QCheckBox* box, int connector, int code, const std::vector<QWidget*>& group) {
    // A checked box takes the connector only if CheckConnectors agrees; a refusal unchecks the
    // box, which emits toggled and re-enters the caller, stopped there by its guard.
    if (box->isChecked()) {
        if (CheckConnectors(connector))
            connectorDevices[connector] = code;
        else
            box->setChecked(false);  // the user keeps the other device
    } else {
        // Unchecking frees every slot holding this code, on whatever connector, so a device
        // claimed before its connector radio changed is freed too.
        for (int& slot : connectorDevices)
            if (slot == code) slot = CdNone;
    }
    // The group follows the box's final state, which is also returned.
    for (QWidget* w : group) w->setEnabled(box->isChecked());
    return box->isChecked();
}

void TFormSettings::CheckKzdEnableClick() {
    // The guard is needed because ClaimOnBox may uncheck this box from inside this call.
    if (kzdGuard_) return;
    kzdGuard_ = true;
    // The connector is the one whose radio is on at the moment of the call.
    ClaimOnBox(CheckKzdEnable, RadioKzdK4->isChecked() ? kConnectorK4 : kConnectorK3, CdKzd1, kzdControls_);
    kzdGuard_ = false;
}

void TFormSettings::Check30EnableClick() {
    if (p30Guard_) return;
    p30Guard_ = true;
    ClaimOnBox(Check30Enable, kConnectorK5, CdPmd30, p30Controls_);
    p30Guard_ = false;
}

void TFormSettings::Check32EnableClick() {
    if (p32Guard_) return;
    p32Guard_ = true;
    const bool on = ClaimOnBox(Check32Enable, kConnectorK3, CdPmd32, p32Controls_);
    // The SD widgets need both the unit and Check32SD on.
    for (QWidget* w : sdControls_) w->setEnabled(on && Check32SD->isChecked());
    p32Guard_ = false;
}

void TFormSettings::Check32SDClick() {
    // Guarded the same way as the enable boxes.
    if (sdGuard_) return;
    sdGuard_ = true;
    for (QWidget* w : sdControls_) w->setEnabled(Check32SD->isChecked());
    sdGuard_ = false;
}

// ------------------------------------------------------------------ RAOM module

void TFormSettings::CheckRaomClick() {
    const bool on = CheckRaom->isChecked();
    for (QWidget* w : raomControls_) w->setEnabled(on);
    // a ROM module and a RAOM module are never inserted together
    if (on && CheckInsertRm->isChecked()) CheckInsertRm->setChecked(false);
}

void TFormSettings::CbRaomVerChange() {
    // Positions 0 and 1 set the sizes; -1 or any other position leaves the label's text unchanged.
    switch (CbRaomVer->currentIndex()) {
    case 0: LblRaomSizesVal->setText("64 kB / 192 kB"); break;
    case 1: LblRaomSizesVal->setText("256 kB / 256 kB"); break;
    default: break;
    }
}

void TFormSettings::SbRaomOpenClick() {
    // The dialog starts from the box's current path.
    std::string path = PathEditValue(EditRaom);
    if (!ExecuteOpenDialog(this, LangText(kSection, "text.OpenRaom.Title"), LangText(kSection, "text.OpenRaom.Filter"),
                           "RWM", path))
        return;
    // Only a file of one of the two image sizes is taken, and it is stored relative.
    if (FileHasSize(path, kRaomQernImageSize) || FileHasSize(path, kRaomMolvImageSize)) {
        ChangePathEdit(EditRaom, MakeRelativePath(path));
        return;
    }
    // Any other file empties the box before the warning names the path.
    ChangePathEdit(EditRaom, "");
    ShowLangMessage(this, kSection, "err.OpenRaom.Title", "err.OpenRaom.Message", BoxIcon::Warning, BoxButtons::Ok, path);
}

void TFormSettings::SbRaomNewClick() {
    std::string path = PathEditValue(EditRaom);
    if (!ExecuteSaveDialog(this, LangText(kSection, "text.CreateRaom.Title"),
                           LangText(kSection, "text.CreateRaom.Filter"), "RWM", path, true))
        return;
    // Position 1 gives kRaomMolvImageSize; position 0 and no choice (-1) both give
    // kRaomQernImageSize.
    const uint64_t size = CbRaomVer->currentIndex() == 1 ? kRaomMolvImageSize : kRaomQernImageSize;
    // The file is filled with zero bytes; a failed creation empties the box.
    ChangePathEdit(EditRaom, CreateMediumFile(path, int64_t(size), 0x00, kSection) ? MakeRelativePath(path) : "");
}

void TFormSettings::SbRaomEjectClick() { ChangePathEdit(EditRaom, ""); }

// ------------------------------------------------------------------ KZD-1 and PMD 30 media

namespace {

// A KZD-1 or PMD 30 medium is only a name: nothing is checked or created.
bool PickMedium(QWidget* owner, QLineEdit* edit, bool create, const char* title, const char* filter,
                const char* extension) {
    // The dialog starts from the box's path; a cancelled dialog leaves the box and returns false.
    std::string path = TFormSettings::PathEditValue(edit);
    const bool chosen = create ? ExecuteSaveDialog(owner, LangText(kSection, title), LangText(kSection, filter),
                                                   extension, path, true)
                               : ExecuteOpenDialog(owner, LangText(kSection, title), LangText(kSection, filter),
                                                   extension, path);
    if (chosen) TFormSettings::ChangePathEdit(edit, MakeRelativePath(path));
    return chosen;
}

}  // namespace

void TFormSettings::SbKzdOpenClick() {
    // An existing image opens write-protected and a newly created one writable.
    if (PickMedium(this, EditKzd, false, "text.OpenKzd.Title", "text.OpenKzd.Filter", "PTK")) CheckKzdWp->setChecked(true);
}

void TFormSettings::SbKzdNewClick() {
    if (PickMedium(this, EditKzd, true, "text.CreateKzd.Title", "text.CreateKzd.Filter", "PTK"))
        CheckKzdWp->setChecked(false);
}

// Ejecting turns protection back on for the next medium.
void TFormSettings::SbKzdEjectClick() {
    ChangePathEdit(EditKzd, "");
    CheckKzdWp->setChecked(true);
}

void TFormSettings::Sb30OpenClick() {
    if (PickMedium(this, Edit30, false, "text.OpenP30.Title", "text.OpenP30.Filter", "P30")) Check30Wp->setChecked(true);
}

void TFormSettings::Sb30NewClick() {
    if (PickMedium(this, Edit30, true, "text.CreateP30.Title", "text.CreateP30.Filter", "P30"))
        Check30Wp->setChecked(false);
}

void TFormSettings::Sb30EjectClick() {
    ChangePathEdit(Edit30, "");
    Check30Wp->setChecked(true);
}

// ------------------------------------------------------------------ PMD 32 drives

DriveSlots TFormSettings::Drives() const {
    // A snapshot of the four boxes: each path, and whether it is shown, meaning any text but
    // kNoFile.
    DriveSlots drives;
    for (int d = 0; d < kPmd32Drives; ++d) {
        drives[d].box = {PathEditValue(drivesEdit[d]), drivesEdit[d]->text() != QLatin1String(kNoFile)};
        drives[d].writeProtect = drivesWp[d]->isChecked();
    }
    return drives;
}

// The inverse of Drives: writes a snapshot back into the boxes and write-protect boxes.
void TFormSettings::ShowDrives(const DriveSlots& drives) {
    for (int d = 0; d < kPmd32Drives; ++d) {
        SetBox(drivesEdit[d], drives[d].box);
        drivesWp[d]->setChecked(drives[d].writeProtect);
    }
}

// A sender that is not a button, or a tag outside 0 to kPmd32Drives - 1, gives -1, and each caller
// then does nothing.
int TFormSettings::DriveOf(QObject* sender) const {
    const auto* button = qobject_cast<QAbstractButton*>(sender);
    if (button == nullptr) return -1;
    const int drive = button->property("tag").toInt();
    return drive >= 0 && drive < kPmd32Drives ? drive : -1;
}

void TFormSettings::Sb32OpenClick(QObject* sender) {
    const int drive = DriveOf(sender);
    if (drive < 0) return;
    // The kModelC2717 radio picks the dialog's filter and extension, and the flag also goes to
    // OpenDriveImage.
    const bool consul = modelRadios[kModelC2717]->isChecked();
    std::string path = PathEditValue(drivesEdit[drive]);
    if (!ExecuteOpenDialog(this, LangText(kSection, "text.OpenP32.Title"),
                           LangText(kSection, consul ? "text.OpenZBR.Filter" : "text.OpenP32.Filter"),
                           consul ? "DCZ" : "P32", path))
        return;
    // The action works on a copy of all four slots and shows it back whatever the result, before
    // any message.
    DriveSlots drives = Drives();
    const DriveResult result = OpenDriveImage(drives, drive, path, consul);
    ShowDrives(drives);
    // WrongSize warns with the path, HeldByOtherDrive warns without it; other results show
    // nothing.
    if (result == DriveResult::WrongSize)
        ShowLangMessage(this, kSection, "err.OpenP32.Title", "err.OpenP32.Message", BoxIcon::Warning, BoxButtons::Ok,
                        path);
    else if (result == DriveResult::HeldByOtherDrive)
        ShowLangMessage(this, kSection, "err.OpenP32Diff.Title", "err.OpenP32Diff.Message", BoxIcon::Warning);
}

void TFormSettings::Sb32NewClick(QObject* sender) {
    const int drive = DriveOf(sender);
    if (drive < 0) return;
    std::string path = PathEditValue(drivesEdit[drive]);
    if (!ExecuteSaveDialog(this, LangText(kSection, "text.CreateP32.Title"), LangText(kSection, "text.CreateP32.Filter"),
                           "P32", path, true))
        return;
    // Same copy and show-back; only HeldByOtherDrive produces a message here.
    DriveSlots drives = Drives();
    const DriveResult result = CreateDriveImage(drives, drive, path, kSection);
    ShowDrives(drives);
    if (result == DriveResult::HeldByOtherDrive)
        ShowLangMessage(this, kSection, "err.OpenP32Diff.Title", "err.OpenP32Diff.Message", BoxIcon::Warning);
}

void TFormSettings::Sb32EjectClick(QObject* sender) {
    const int drive = DriveOf(sender);
    if (drive < 0) return;
    DriveSlots drives = Drives();
    // EjectDrive works on the copy, which ShowDrives then shows.
    EjectDrive(drives, drive);
    ShowDrives(drives);
}

void TFormSettings::Sb32ExchClick(QObject* sender) {
    const auto* button = qobject_cast<QAbstractButton*>(sender);
    if (button == nullptr) return;
    DriveSlots drives = Drives();
    // The tag set when the page was built, 0 to 2, picks the pair.
    ExchangeDrives(drives, button->property("tag").toInt());
    ShowDrives(drives);
}

void TFormSettings::SetFolderChooser(FolderChooser chooser) {
    // An empty chooser restores DefaultFolderChooser, so folderChooser_ is never empty.
    folderChooser_ = chooser ? std::move(chooser) : FolderChooser(DefaultFolderChooser);
}

void TFormSettings::SbRootPathClick() {
    std::string start = MakeAbsolutePath(PathEditValue(EditRootPath));
    std::error_code ec;
    // A start that is not an existing folder, or cannot be checked, falls back to AppDir; the
    // error_code form reports errors without throwing.
    if (!std::filesystem::is_directory(start, ec)) start = AppDir;
    QString chosen;
    // Cancelling leaves the box unchanged.
    if (!folderChooser_(this, Qs(LangText(kSection, "text.SelectFolderSD.Title")), Qs(start), chosen)) return;
    // The chosen folder is stored relative.
    ChangePathEdit(EditRootPath, MakeRelativePath(Std(chosen)));
}
