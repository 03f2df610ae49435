// General page: the language, the registered file types and four preferences.

#include <QBitmap>
#include <QGridLayout>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "common/app_paths.h"
#include "common/settings_xml.h"
#include "common/trusted_folder.h"
#include "common/ui/form_translation.h"
#include "common/ui/message_box.h"
#include "settings/logic/languages.h"
#include "settings/logic/settings_store.h"
#include "settings/window/TFormSettings.h"
#include "settings/window/settings_widgets.h"

// CbeLang stays empty here. TabGeneralShow fills it from the language folder.
void TFormSettings::BuildGeneralPage() {
    QWidget* page = NewPage(kPageGeneral, "TabGeneral", "Všeobecné", "Všeobecné nastavenia");
    auto* layout = new QVBoxLayout(page);

    auto* gbLang = Captioned<QGroupBox>(page, "GbLang", "Jazyk");
    auto* langLayout = new QHBoxLayout(gbLang);
    LblLang = Captioned<QLabel>(gbLang, "LblLang", "Zvoľte jazyk:");
    CbeLang = Named<QComboBox>(gbLang, "CbeLang");
    CbeLang->setIconSize(QSize(17, 14));
    CbeLang->setToolTip(QString::fromUtf8("Zmena jazyka sa vykoná okamžite"));
    langLayout->addWidget(LblLang);
    langLayout->addWidget(CbeLang, 1);
    layout->addWidget(gbLang);

    auto* gbReg = Captioned<QGroupBox>(page, "GbRegtype", "Registrované typy");
    auto* regLayout = new QGridLayout(gbReg);
    CheckRegtypePMD = Captioned<QCheckBox>(gbReg, "CheckRegtypePMD", ".pmd - súbor pásky starých emulátorov");
    CheckRegtypePTP = Captioned<QCheckBox>(gbReg, "CheckRegtypePTP", ".ptp - súbor pásky");
    CheckRegtypePSN = Captioned<QCheckBox>(gbReg, "CheckRegtypePSN", ".psn - súbor snapshotu");
    CheckRegtypePRC = Captioned<QCheckBox>(gbReg, "CheckRegtypePRC", ".prc - súbor záznamu akcie");
    BtnRegtypeUpdate = Captioned<QPushButton>(gbReg, "BtnRegtypeUpdate", "Registrovať\nObnoviť");
    BtnRegtypeUpdate->setToolTip(
        QString::fromUtf8("Zaregistruje asociácie súborov podľa zaškrtnutia,\nalebo obnoví predchádzajúce"));
    regLayout->addWidget(CheckRegtypePMD, 0, 0);
    regLayout->addWidget(CheckRegtypePTP, 1, 0);
    regLayout->addWidget(CheckRegtypePSN, 2, 0);
    regLayout->addWidget(CheckRegtypePRC, 3, 0);
    // The button spans the four rows beside the file type boxes.
    regLayout->addWidget(BtnRegtypeUpdate, 0, 1, 4, 1);
    layout->addWidget(gbReg);

    CheckHintDbg = Captioned<QCheckBox>(page, "CheckHintDbg", "Zobrazovať nápovedu v debuggeri");
    CheckMsgNotFoundDbg =
        Captioned<QCheckBox>(page, "CheckMsgNotFoundDbg", "Zobrazovať v debuggeri hlásenie \"Sekvencia sa nenašla\"");
    CheckShowPlaceBar =
        Captioned<QCheckBox>(page, "CheckShowPlaceBar", "Zobrazovať \"Miesta v počítači\" v dialógoch otvorenia a uloženia");
    layout->addWidget(CheckHintDbg);
    layout->addWidget(CheckMsgNotFoundDbg);
    layout->addWidget(CheckShowPlaceBar);
    layout->addStretch(1);

    connect(CbeLang, &QComboBox::activated, this, [this] { CbeLangChange(); });
    connect(BtnRegtypeUpdate, &QPushButton::clicked, this, [this] { BtnRegtypeUpdateClick(); });
}

// The form takes ownership of the registry. TabGeneralShow and BtnRegtypeUpdateClick use
// fileTypes_ without checking it, so this must be called before either runs.
void TFormSettings::SetFileTypeRegistry(std::unique_ptr<FileTypeRegistry> registry) { fileTypes_ = std::move(registry); }

namespace {

constexpr const char* kSection = "FormSettings";

// A flag picture with fuchsia as its transparent colour; a null pixmap when it cannot be read.
QPixmap FlagPicture(const std::string& path) {
    // An empty path or an image that cannot be read gives a null pixmap. The caller then adds the
    // item with an empty icon.
    if (path.empty()) return {};
    QImage image(Qs(path));
    if (image.isNull()) return {};
    QPixmap pixmap = QPixmap::fromImage(image);
    // Only pixels of exactly 0xFF00FF become transparent.
    pixmap.setMask(pixmap.createMaskFromColor(QColor(0xFF, 0x00, 0xFF), Qt::MaskInColor));
    return pixmap;
}

}  // namespace

void TFormSettings::TabGeneralShow() {
    // While pages are switching, the language list is built only the first time, when it is still
    // empty. Otherwise the whole page is loaded again.
    if (pageSwitching && CbeLang->count() > 0) return;

    {
        // No signal from the list reaches a handler while it is cleared, refilled and given its
        // selection.
        const QSignalBlocker block(CbeLang);
        CbeLang->clear();
        for (const LanguageEntry& e : ListLanguages(AppDir + "Lang/")) {
            const QPixmap flag = FlagPicture(e.flagPath);
            // The item's data holds the file name that CbeLangChange loads from.
            CbeLang->addItem(flag.isNull() ? QIcon() : QIcon(flag), Qs(e.text), Qs(e.fileName));
        }
        SelectStoredLanguage();
    }
    // When no language file is found, the list and its label are disabled.
    const bool any = CbeLang->count() > 0;
    CbeLang->setEnabled(any);
    LblLang->setEnabled(any);

    // The array has four entries, and the loop below indexes it up to kFileTypeCount.
    QCheckBox* boxes[] = {CheckRegtypePMD, CheckRegtypePTP, CheckRegtypePSN, CheckRegtypePRC};
    for (int row = 0; row < kFileTypeCount; ++row) {
        std::string refused;
        // A non-empty refused text gives an error message for that type, so one visit can show up
        // to kFileTypeCount messages.
        const bool ours = fileTypes_->IsRegistered(row, &refused);
        boxes[row]->setChecked(ours);
        // The "tag" property records the state as read, 1 or 0. BtnRegtypeUpdateClick sends these
        // values as marks and restores the boxes from them when registration fails.
        boxes[row]->setProperty("tag", ours ? 1 : 0);
        if (!refused.empty())
            ShowLangMessage(this, kSection, "err.FileTypePackage.Title", "err.FileTypePackage.Message", BoxIcon::Error,
                            BoxButtons::Ok, refused);
    }

    SettingsReader reader(SettingsNodes);
    const GeneralValues v = ReadGeneral(reader);
    CheckHintDbg->setChecked(v.hintInDebugger);
    CheckShowPlaceBar->setChecked(v.placeBar);
    CheckInfoFS->setChecked(v.infoOnFullScreen);
    CheckMsgNotFoundDbg->setChecked(v.notFoundInDebugger);
}

void TFormSettings::SelectStoredLanguage() {
    std::string language;
    // The stored language comes from the "language" value under the "General" node.
    XmlReadString(XmlFindNode(SettingsNodes, "General"), "language", language);
    int selected = -1;
    // The loop stops at the first item whose LanguageKey matches. With no match, selected stays -1
    // and the list shows nothing selected.
    for (int i = 0; i < CbeLang->count() && selected < 0; ++i)
        if (LanguageKey(Std(CbeLang->itemText(i))) == LanguageKey(language)) selected = i;
    CbeLang->setCurrentIndex(selected);
}

void TFormSettings::CbeLangChange() {
    // An index of -1 means nothing is selected, so there is nothing to load.
    if (CbeLang->currentIndex() < 0) return;
    const std::string language = LanguageKey(Std(CbeLang->currentText()));
    // the file as found, whatever the letter case of its name
    const std::string fileName = Std(CbeLang->currentData().toString());
    // The last four characters of the file name are dropped: a name of 10 characters loads under
    // its first 6. Names of four characters or fewer fall back to the language key.
    const std::string loadName = fileName.size() > 4 ? fileName.substr(0, fileName.size() - 4) : language;
    if (!LoadLanguage(loadName)) {
        // The file was refused and the language in use stays: the list shows it again.
        const QSignalBlocker block(CbeLang);
        SelectStoredLanguage();
        return;
    }
    // The header is refreshed from the active page's windowTitle and toolTip as they stand after
    // loading.
    QWidget* active = Pages->currentWidget();
    LblCaption->setText(active->windowTitle());
    LblDesc->setText(active->toolTip());
    // The choice is stored only after a successful load. SelectStoredLanguage therefore always
    // returns to the last accepted language.
    XmlWriteString(XmlFindNode(SettingsNodes, "General"), "language", language);
}

void TFormSettings::BtnRegtypeUpdateClick() {
    QCheckBox* boxes[] = {CheckRegtypePMD, CheckRegtypePTP, CheckRegtypePSN, CheckRegtypePRC};
    // The checked states are the user's wishes. The marks are the states last read or accepted.
    std::array<bool, kFileTypeCount> checked{};
    std::array<int, kFileTypeCount> marks{};
    for (int row = 0; row < kFileTypeCount; ++row) {
        checked[row] = boxes[row]->isChecked();
        marks[row] = boxes[row]->property("tag").toInt();
    }
    // A result that is not Trusted means registration was refused. Its where and distrust fields
    // feed the message.
    const FolderTrust refused = fileTypes_->Update(checked, marks);
    if (!refused.Trusted()) {
        // Nothing was registered: each box shows its mark again, as before the user's clicks. The
        // folders cannot be read back now, as every type reads as not registered while one is refused.
        for (QCheckBox* box : boxes) box->setChecked(box->property("tag").toInt() == 1);
        ShowLangMessage(this, kSection, "err.RegisterFileTypes.Title", "err.RegisterFileTypes.Message", BoxIcon::Error,
                        BoxButtons::Ok, refused.where, FolderDistrustText(refused.distrust));
        return;
    }
    // On success, the marks as they stand after Update become the boxes' new tags.
    for (int row = 0; row < kFileTypeCount; ++row) boxes[row]->setProperty("tag", marks[row]);
}
