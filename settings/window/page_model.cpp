// Model page: the chosen model with its monitor ROM, its own options and its ROM module; the
// choice of model switches controls on the other pages.

#include <QGridLayout>
#include <QLineEdit>
#include <QPixmap>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>

#include "common/file_helpers.h"
#include "common/settings_xml.h"
#include "common/ui/file_dialogs.h"
#include "common/lang_text.h"
#include "settings/logic/settings_store.h"
#include "settings/window/TFormSettings.h"
#include "settings/window/settings_widgets.h"

namespace {

// The buttons' captions are the models' names (kModelCaptions).
struct ModelRow {
    // The object name given to the model's radio button.
    const char* radio;
    // The object name given to the model's picture label.
    const char* image;
    // The resource path of the picture shown beside the button.
    const char* picture;
};

// Row i is used together with modelRadios[i], kModelCaptions[i] and kModelKeys[i], so this order
// must follow the model indices.
const ModelRow kModelRows[kModelCount] = {
    {"RadioM1", "ImgPMD1", ":/models/pmd85-1.png"},
    {"RadioM2", "ImgPMD2", ":/models/pmd85-2.png"},
    {"RadioM2A", "ImgPMD2A", ":/models/pmd85-2a.png"},
    {"RadioM3", "ImgPMD3", ":/models/pmd85-3.png"},
    {"RadioMM", "ImgMato", ":/models/mato.png"},
    {"RadioMA", "ImgDidAlfa", ":/models/alfa.png"},
    {"RadioMA2", "ImgDidAlfa2", ":/models/alfa2.png"},
    {"RadioMC", "ImgC2717", ":/models/c2717.png"},
};

// A stored path is resolved by MakeAbsolutePath. An empty path gives false, and the error_code
// overload turns a filesystem error into false instead of an exception.
bool FileExists(const std::string& stored) {
    if (stored.empty()) return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(MakeAbsolutePath(stored), ec);
}

}  // namespace

void TFormSettings::BuildModelPage() {
    QWidget* page = NewPage(kPageModel, "TabModel", "Model počítača", "Nastavenie emulovaného modelu počítača...");
    auto* layout = new QVBoxLayout(page);

    auto* gbModel = Captioned<QGroupBox>(page, "GbModel", "Model ");
    auto* grid = new QGridLayout(gbModel);
    grid->setVerticalSpacing(2);
    for (int i = 0; i < kModelCount; ++i) {
        const ModelRow& row = kModelRows[i];
        QLabel* image = Named<QLabel>(gbModel, row.image);
        // The picture is scaled to fit within 48 by 32, keeping its aspect ratio.
        image->setPixmap(QPixmap(QString::fromLatin1(row.picture)).scaled(48, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        image->setAlignment(Qt::AlignCenter);
        // The tag is the index plus one, so ImageModelClick can reject the 0 that toInt gives for
        // a label without the property.
        image->setProperty("tag", i + 1);
        // The form's event filter receives the picture's events.
        image->installEventFilter(this);
        modelImages[i] = image;
        modelRadios[i] = Captioned<QRadioButton>(gbModel, row.radio, kModelCaptions[size_t(i)]);
        // Models fill four rows per column pair. For example, i = 5 goes to row 1, with the
        // picture in column 2 and the button in column 3.
        grid->addWidget(image, i % 4, (i / 4) * 2);
        grid->addWidget(modelRadios[i], i % 4, (i / 4) * 2 + 1);
        // Only the button being turned on runs the refresh. The one turned off at the same time
        // does nothing.
        connect(modelRadios[i], &QRadioButton::toggled, this, [this](bool on) {
            if (on) RadioModelClick();
        });
    }
    layout->addWidget(gbModel);

    auto* gbMon = Captioned<QGroupBox>(page, "GbMonFile", "Monitor ROM ");
    auto* monLayout = new QHBoxLayout(gbMon);
    monLayout->addWidget(Captioned<QLabel>(gbMon, "LblMonFile", "Súbor s obsahom ROM:"));
    EditMon = Named<QLineEdit>(gbMon, "EditMon");
    EditMon->setReadOnly(true);
    EditMon->setFocusPolicy(Qt::NoFocus);
    // "..." stays shown until a model's monitor ROM is loaded.
    EditMon->setText("...");
    SbMonOpen = Named<QToolButton>(gbMon, "SbMonOpen");
    SbMonOpen->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    SbMonOpen->setToolTip(QString::fromUtf8("Otvoriť..."));
    monLayout->addWidget(EditMon, 1);
    monLayout->addWidget(SbMonOpen);
    layout->addWidget(gbMon);

    CheckSplit8k = Captioned<QCheckBox>(page, "CheckSplit8k", "Rozdeliť 8kB ROM (8000h a 0A000h)");
    CheckM3Comp = Captioned<QCheckBox>(page, "CheckM3Comp", "Automaticky prejsť do režimu kompatibility PMD 85-2");
    CheckM3Comp->setToolTip(QString::fromUtf8(
        "Nahrádza písanie JUMP FFF0 po resete;\\funguje len vtedy, keď nie je vložený ROM modul"));
    Check256k = Captioned<QCheckBox>(page, "Check256k", "256 kB RAM");
    Check64k = Captioned<QCheckBox>(page, "Check64k", "64 kB RAM");
    // Check64k starts hidden. RadioModelClick shows it only for Mato.
    Check64k->setVisible(false);
    // The boxes come and go with the model, two at most: those of no model together share a
    // place, and each keeps its room when hidden, so that the window's size is the same for
    // every model.
    auto* options = new QGridLayout();
    // Split8k and M3Comp share one cell, and 256k and 64k share the next. No model shows both
    // boxes of a pair.
    options->addWidget(CheckSplit8k, 0, 0);
    options->addWidget(CheckM3Comp, 0, 0);
    options->addWidget(Check256k, 1, 0);
    options->addWidget(Check64k, 1, 0);
    layout->addLayout(options);

    CheckInsertRm = Captioned<QCheckBox>(page, "CheckInsertRm", "Vložiť ROM modul");
    GbPkg = Named<QGroupBox>(page, "GbPkg");
    auto* pkgLayout = new QHBoxLayout(GbPkg);
    LblPkg = Captioned<QLabel>(GbPkg, "LblPkg", "ROM balíček:");
    CbPkg = Named<QComboBox>(GbPkg, "CbPkg");
    CheckRomMegaModule = Captioned<QCheckBox>(GbPkg, "CheckRomMegaModule", "ROM MEGAmodul");
    pkgLayout->addWidget(LblPkg);
    pkgLayout->addWidget(CbPkg, 1);
    pkgLayout->addWidget(CheckRomMegaModule);
    layout->addWidget(CheckInsertRm);
    layout->addWidget(GbPkg);

    RgTapeIF = Captioned<QGroupBox>(page, "RgTapeIF", "Interfejs magnetofónu");
    auto* tapeLayout = new QHBoxLayout(RgTapeIF);
    tapeIfItems[0] = Captioned<QRadioButton>(RgTapeIF, "RgTapeIFItem0", "V1 (TxD, RxD)");
    tapeIfItems[1] = Captioned<QRadioButton>(RgTapeIF, "RgTapeIFItem1", "V2 (TxD, DSR)");
    // V2 is the default until a PMD 85 model loads its stored interface.
    tapeIfItems[1]->setChecked(true);
    tapeLayout->addWidget(tapeIfItems[0]);
    tapeLayout->addWidget(tapeIfItems[1]);
    tapeLayout->addStretch(1);
    layout->addWidget(RgTapeIF);
    layout->addStretch(1);
    for (QWidget* shownByModel : {static_cast<QWidget*>(CheckSplit8k), static_cast<QWidget*>(CheckM3Comp),
                                  static_cast<QWidget*>(Check256k), static_cast<QWidget*>(Check64k),
                                  static_cast<QWidget*>(RgTapeIF)})
        KeepRoomWhenHidden(shownByModel);

    connect(SbMonOpen, &QToolButton::clicked, this, [this] { SbMonOpenClick(); });
    connect(CheckInsertRm, &QCheckBox::toggled, this, [this] { CheckInsertRmClick(); });
    connect(CheckRomMegaModule, &QCheckBox::toggled, this, [this] { CheckInsertRmClick(); });
    // The combo passes itself as sender, so CbPkgSelect takes the ROM branch.
    connect(CbPkg, &QComboBox::activated, this, [this] { CbPkgSelect(CbPkg); });
}

// The buttons before kModelC2717 are checked in turn. When none of them is checked, the C2717 key
// is returned, also when no button is checked at all.
std::string TFormSettings::SelectedModelKey() const {
    for (int i = 0; i < kModelC2717; ++i)
        if (modelRadios[i]->isChecked()) return kModelKeys[i];
    return kModelKeys[kModelC2717];
}

void TFormSettings::TabModelShow() {
    // While pages are switching, the model in the buttons is left as it is.
    if (pageSwitching) return;
    SettingsReader reader(SettingsNodes);
    const int model = ReadCurrentModel(reader);
    // checking a button that was not checked refreshes the page through its handler
    modelRadios[model]->setChecked(true);
}

void TFormSettings::RadioModelClick() {
    // The model index is found again through the key of the checked button.
    const int model = ModelIndexFromKey(SelectedModelKey());
    SettingsReader reader(SettingsNodes);
    const ModelValues v = ReadModel(reader, model);

    // Whether the stored ROM exists as a regular file is passed along with its path.
    SetPathEdit(EditMon, v.monitorRom, FileExists(v.monitorRom));

    const bool pmd85 = IsPmd85Model(model);
    // The helper shows, enables and sets a box in one step. A hidden box keeps its room.
    auto option = [](QCheckBox* box, bool has, bool checked) {
        box->setVisible(has);
        box->setEnabled(has);
        box->setChecked(checked);
    };
    // Model 3 gets the compatibility and 256k boxes. 2A gets 256k and Split8k, Models 1 and 2 get
    // only Split8k, and Mato gets only 64k.
    option(CheckM3Comp, model == kModel3, v.compatibility);
    option(Check256k, model == kModel3 || model == kModel2A, v.ram256k);
    option(Check64k, model == kModelMato, v.ram64k);
    option(CheckSplit8k, model == kModel1 || model == kModel2 || model == kModel2A, v.split8k);

    // Only PMD 85 models enable the mouse, music interface, video interrupt and tape interface
    // controls on the other pages.
    if (pmd85) {
        GbMouse->setEnabled(true);
        CbMouse->setEnabled(true);
        CheckMouseHideCursor->setEnabled(true);
        CbMusicIF->setEnabled(true);
        LblMusicIF->setEnabled(true);
        CheckIntVideoCPU->setVisible(true);
        CheckIntVideoCPU->setEnabled(true);
        RgTapeIF->setVisible(true);
        // A stored interface of 0 selects V1, and any other value selects V2.
        tapeIfItems[v.tapeIf == 0 ? 0 : 1]->setChecked(true);
    } else {
        GbMouse->setEnabled(false);
        if (CbMouse->currentIndex() > 0) {
            // a model without the mouse board frees the mouse's connector
            ReleaseDevice(connectorDevices, CbMouse->currentIndex() == 1 ? CdMouse602 : CdMousePoly08, kConnectorK3);
        }
        SetItem(CbMouse, 0);
        CbMouse->setEnabled(false);
        CheckMouseHideCursor->setEnabled(false);
        SetItem(CbMusicIF, 0);
        CbMusicIF->setEnabled(false);
        LblMusicIF->setEnabled(false);
        CheckIntVideoCPU->setEnabled(false);
        CheckIntVideoCPU->setVisible(false);
        RgTapeIF->setVisible(false);
    }

    // PMD 32 stays enabled for every model except Mato, Alfa and Alfa 2.
    const bool pmd32 = !(model == kModelMato || model == kModelAlfa || model == kModelAlfa2);
    Check32Enable->setEnabled(pmd32);
    Gb32->setEnabled(pmd32);

    if (!pmd85) SetItem(CbMusicIF, 0);
    CheckRaom->setEnabled(pmd85);
    GbRaom->setEnabled(pmd85);
    // With no music interface chosen, a Musica or MIF 85 device still holding K2 is removed from
    // it.
    if (CbMusicIF->currentIndex() == 0 && (connectorDevices[kConnectorK2] == CdMusica ||
                                            connectorDevices[kConnectorK2] == CdMif85))
        connectorDevices[kConnectorK2] = CdNone;
    CheckMuteClick();

    CheckInsertRm->setEnabled(true);
    LblPkg->setEnabled(CheckInsertRm->isChecked());
    CbPkg->setEnabled(CheckInsertRm->isChecked());
    CheckRomMegaModule->setEnabled(CheckInsertRm->isChecked());

    // A change here can also uncheck the RAOM module through CheckInsertRmClick.
    CheckInsertRm->setChecked(v.romInserted);
    CheckRomMegaModule->setChecked(v.romMega);

    // On the first call the package list is filled with the stored name. Later calls search the
    // texts, where the last match wins and no match gives -1.
    if (CbPkg->count() == 0)
        FillRomPackageCombo(CbPkg, v.romPackageName, false);
    else
        SetItem(CbPkg, [&] {
            int found = -1;
            for (int i = 0; i < CbPkg->count(); ++i)
                if (Std(CbPkg->itemText(i)) == v.romPackageName) found = i;
            return found;
        }());
    // CbRomPackage is filled only once, then mirrors CbPkg's index.
    if (CbRomPackage->count() == 0) FillRomPackageCombo(CbRomPackage, {}, true);
    SetItem(CbRomPackage, CbPkg->currentIndex());
    CbRomPackageSelect();
}

void TFormSettings::ImageModelClick(QObject* sender) {
    auto* image = qobject_cast<QLabel*>(sender);
    if (image == nullptr) return;
    const int tag = image->property("tag").toInt();
    // Only tags from 1 to kModelCount name a model. A missing property reads as 0 and is ignored.
    if (tag < 1 || tag > kModelCount) return;
    modelRadios[tag - 1]->setChecked(true);  // runs the refresh when it was not checked
    // When the button was not checked, the refresh runs twice: once from toggled and once here.
    RadioModelClick();  // and refreshes also the model already checked
}

void TFormSettings::SbMonOpenClick() {
    // The dialog starts from the path in the edit. Cancelling leaves the edit unchanged, and an
    // accepted path is stored relative.
    std::string path = PathEditValue(EditMon);
    if (!ExecuteOpenDialog(this, LangText("FormSettings", "text.OpenMonitor.Title"),
                           LangText("FormSettings", "text.OpenMonitor.Filter"), "ROM", path))
        return;
    ChangePathEdit(EditMon, MakeRelativePath(path));
}

void TFormSettings::CheckInsertRmClick() {
    // The package list and the MEGAmodule box follow the insert box. The MEGAmodule box's own
    // toggle also runs this method.
    const bool inserted = CheckInsertRm->isChecked();
    LblPkg->setEnabled(inserted);
    CbPkg->setEnabled(inserted);
    CheckRomMegaModule->setEnabled(inserted);
    // a ROM module and a RAOM module are never inserted together
    if (inserted && CheckRaom->isChecked()) CheckRaom->setChecked(false);
}

void TFormSettings::CbPkgSelect(QObject* sender) {
    // The sender decides which list's index is copied into CbRomPackage and which picked flag is
    // set. Any other sender, nullptr included, changes nothing.
    if (sender == CbPkg) {
        SetItem(CbRomPackage, CbPkg->currentIndex());
        romPackagePicked = true;
    } else if (sender == CbRaomPkg) {
        SetItem(CbRomPackage, CbRaomPkg->currentIndex());
        raomPackagePicked = true;
    } else {
        return;
    }
    CbRomPackageSelect();
}

// The signal blocker keeps RadioModelClick from running through toggled, so it runs exactly once,
// below. An index out of range leaves the buttons alone but still refreshes and stores the checked
// model.
void TFormSettings::SetCurrentModel(int index) {
    if (index >= 0 && index < kModelCount) {
        const QSignalBlocker block(modelRadios[index]);
        modelRadios[index]->setChecked(true);
    }
    RadioModelClick();
    // The key of the checked button is written under "Model" as "current".
    XmlWriteString(XmlFindNode(SettingsNodes, "Model"), "current", SelectedModelKey());
}
