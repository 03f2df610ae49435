// ROM packages page: the package editor. Saving and deleting a package write the settings
// document at once (OK does not read this page); every package list of the window is then
// filled anew, so a list position always names the same package in all three lists.

#include <algorithm>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/file_helpers.h"
#include "common/lang_text.h"
#include "common/settings_xml.h"
#include "common/text_encoding.h"
#include "common/ui/file_dialogs.h"
#include "common/ui/message_box.h"
#include "settings/logic/rom_packages.h"
#include "settings/window/TFormSettings.h"
#include "settings/window/settings_widgets.h"

namespace {

// Language section that every text, message and row tip on this page is looked up in.
constexpr const char* kSection = "FormSettings";

// Looked up again on each call, so no handler keeps a node from an earlier call.
pugi::xml_node RomPackagesNode() { return XmlFindNode(SettingsNodes, "RomPackages"); }

// The status pictures: nothing, and an exclamation mark in red, blue or magenta.
QIcon StatusIcon(int image) {
    // 8 by 16 pixels, the icon size set on LvRomFileList, so nothing is scaled; an image of 0 or
    // below leaves the picture fully transparent, and rows without a mark keep their text in line
    // with marked rows.
    QPixmap picture(8, 16);
    picture.fill(Qt::transparent);
    if (image > 0) {
        static const QColor colours[] = {QColor(0xFF, 0, 0), QColor(0, 0, 0xFF), QColor(0xFF, 0, 0xFF)};
        QPainter p(&picture);
        // A bar 2 pixels wide over rows 2 to 9 and a dot over rows 12 and 13; image 1 takes
        // colours[0], red, and image 3 takes colours[2], magenta.
        p.fillRect(3, 2, 2, 8, colours[image - 1]);
        p.fillRect(3, 12, 2, 2, colours[image - 1]);
    }
    return QIcon(picture);
}

// The hint is read as UTF-8 because the captions hold accented letters; auto-raise keeps the
// button flat until the pointer is over it.
QToolButton* ImageButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon, const char* hint) {
    auto* b = Named<QToolButton>(parent, name);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setToolTip(QString::fromUtf8(hint));
    b->setAutoRaise(true);
    return b;
}

// Column 0 holds the file's path; the two tables below and FitRomFileColumns are indexed by
// column.
constexpr int kRomFileColumns = 4;
// The designed widths of the columns; the last one had none of its own.
constexpr int kDesignedColumnWidth[kRomFileColumns] = {130, 65, 75, 0};
// The widest texts the columns after the file's can show: an address below 1024 KB, a size in
// kilobytes or "???", a "ROM x" pair.
const std::initializer_list<const char*> kWidestCells[kRomFileColumns] = {
    {}, {"DDDDDDh"}, {"88888", "???"}, {" 8 / 88", " - / 88"}};

// Entry texts in list order, so position i here is position i in the box, the form FindPackageName
// and PackageNameEdited receive.
std::vector<std::string> Items(const QComboBox* combo) {
    std::vector<std::string> names;
    for (int i = 0; i < combo->count(); ++i) names.push_back(Std(combo->itemText(i)));
    return names;
}

}  // namespace

void TFormSettings::BuildRomPackagesPage() {
    QWidget* page = NewPage(kPageRomPackages, "TabRomPackages", "ROM moduly", "Nastavenie ROM modulu...");
    auto* pageLayout = new QVBoxLayout(page);
    auto* group = Captioned<QGroupBox>(page, "GbRomPackages", "ROM balíčky");
    auto* layout = new QVBoxLayout(group);
    auto* info1 = Captioned<QLabel>(group, "LblRmiPkg1",
                                    "ROM balíčky predstavujú zoskupenie súborov (*.rmm), ktoré spolu tvoria obsah ROM "
                                    "Modulu alebo RAOM Modulu.");
    auto* info2 = Captioned<QLabel>(group, "LblRmiPkg2",
                                    "Stĺpec \"ROM x\", v zozname súborov v balíčku, určuje parameter tohto príkazu v "
                                    "BASIC G. Pred lomítkom je hodnota pre modely -1, -2 a -2A a za lomítkom je "
                                    "hodnota pre model -3.");
    info1->setWordWrap(true);
    info2->setWordWrap(true);
    layout->addWidget(info1);

    auto* row = new QHBoxLayout();
    auto* label = Captioned<QLabel>(group, "LblRomPackage", "Rom balíček:");
    // Editable so a new package name can be typed; NoInsert stops Enter from adding the typed text
    // as an entry, which keeps the entries exactly the stored packages, and without a completer
    // typing never jumps to an existing name.
    CbRomPackage = Named<QComboBox>(group, "CbRomPackage");
    CbRomPackage->setEditable(true);
    CbRomPackage->setCompleter(nullptr);
    CbRomPackage->setInsertPolicy(QComboBox::NoInsert);
    label->setBuddy(CbRomPackage);
    SbRomPackageSave = ImageButton(group, "SbRomPackageSave", QStyle::SP_DialogSaveButton, "Uložiť balíček");
    // Stays disabled until CbRomPackageChange, through PackageNameEdited, enables it;
    // CbRomPackageSelect disables it again.
    SbRomPackageSave->setEnabled(false);
    SbRomPackageDel = ImageButton(group, "SbRomPackageDel", QStyle::SP_TrashIcon, "Zmazať balíček");
    row->addWidget(label);
    row->addWidget(CbRomPackage, 1);
    row->addWidget(SbRomPackageSave);
    row->addWidget(SbRomPackageDel);
    layout->addLayout(row);

    auto* listRow = new QHBoxLayout();
    LvRomFileList = Named<QTreeWidget>(group, "LvRomFileList");
    LvRomFileList->setColumnCount(4);
    LvRomFileList->setHeaderLabels({QString::fromUtf8("ROM súbor"), QString::fromUtf8("Adresa"),
                                    QString::fromUtf8("Veľkosť [kB]"), QString::fromUtf8("ROM x")});
    LvRomFileList->setRootIsDecorated(false);
    LvRomFileList->setUniformRowHeights(true);
    LvRomFileList->setSelectionBehavior(QAbstractItemView::SelectRows);
    LvRomFileList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Matches the 8 by 16 pictures StatusIcon draws.
    LvRomFileList->setIconSize(QSize(8, 16));
    LvRomFileList->setTextElideMode(Qt::ElideMiddle);  // a long path keeps its file's name in sight
    // Header clicks do nothing, so rows stay in romFileList's order, which SbRomFileDelClick
    // relies on when it erases by row number.
    LvRomFileList->header()->setSectionsClickable(false);
    // The file's column takes what the others leave (FitRomFileColumns), so every column
    // shows without scrolling sideways.
    LvRomFileList->header()->setStretchLastSection(false);
    LvRomFileList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < kRomFileColumns; ++column)
        LvRomFileList->header()->setSectionResizeMode(column, QHeaderView::Fixed);
    // Same alignment FillRomFileList gives the cells, so each heading lines up with its values.
    LvRomFileList->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    LvRomFileList->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    LvRomFileList->headerItem()->setTextAlignment(3, Qt::AlignCenter);
    // FillRomFileList enables the list once it has at least one row.
    LvRomFileList->setEnabled(false);
    auto* buttons = new QVBoxLayout();
    SbRomFileAdd = ImageButton(group, "SbRomFileAdd", QStyle::SP_FileDialogNewFolder, "Pridať do balíčka");
    SbRomFileDel = ImageButton(group, "SbRomFileDel", QStyle::SP_DialogDiscardButton, "Odstrániť z balíčka");
    SbRomFileDel->setEnabled(false);
    SbSaveAllAsOne = ImageButton(group, "SbSaveAllAsOne", QStyle::SP_DriveFDIcon, "Uložiť obsah balíčka ako jeden súbor");
    SbSaveAllAsOne->setEnabled(false);
    buttons->addWidget(SbRomFileAdd);
    buttons->addWidget(SbRomFileDel);
    buttons->addStretch(1);
    buttons->addWidget(SbSaveAllAsOne);
    listRow->addWidget(LvRomFileList, 1);
    listRow->addLayout(buttons);
    layout->addLayout(listRow, 1);
    layout->addWidget(info2);
    pageLayout->addWidget(group, 1);

    // activated fires only on a pick by the user, not when FillRomPackageCombo refills the box;
    // editTextChanged fires on every keystroke and reruns the Save and Delete decision.
    connect(CbRomPackage, &QComboBox::activated, this, [this] { CbRomPackageSelect(); });
    connect(CbRomPackage, &QComboBox::editTextChanged, this, [this] { CbRomPackageChange(); });
    connect(SbRomPackageSave, &QToolButton::clicked, this, [this] { SbRomPackageSaveClick(); });
    connect(SbRomPackageDel, &QToolButton::clicked, this, [this] { SbRomPackageDelClick(); });
    connect(SbRomFileAdd, &QToolButton::clicked, this, [this] { SbRomFileAddClick(); });
    connect(SbRomFileDel, &QToolButton::clicked, this, [this] { SbRomFileDelClick(); });
    connect(SbSaveAllAsOne, &QToolButton::clicked, this, [this] { SbSaveAllAsOneClick(); });
    // Every change of selection, including its loss, decides whether the remove-file button may be
    // used.
    connect(LvRomFileList, &QTreeWidget::itemSelectionChanged, this, [this] { LvRomFileListEnter(); });
}

// Each fixed column gets the widest of its designed width, its header's size hint and its widest
// expected text plus margin; e.g. if "DDDDDDh" measures 50 px and the margin is 6, 56 is below the
// designed 65, so column 1 stays 65.
void TFormSettings::FitRomFileColumns() {
    QHeaderView* header = LvRomFileList->header();
    const QFontMetrics metrics = LvRomFileList->fontMetrics();
    // what the item delegate puts around a cell's text
    const int margin = 2 * (LvRomFileList->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, LvRomFileList) + 1);
    // The file column stretches, so only its minimum enters the sum: the larger of 130 and its
    // header's hint.
    int width = std::max(kDesignedColumnWidth[0], header->sectionSizeHint(0));
    for (int column = 1; column < kRomFileColumns; ++column) {
        int needed = std::max(kDesignedColumnWidth[column], header->sectionSizeHint(column));
        for (const char* text : kWidestCells[column])
            needed = std::max(needed, metrics.horizontalAdvance(QString::fromLatin1(text)) + margin);
        header->resizeSection(column, needed);
        width += needed;
    }
    // room for the rows' scroll bar, so that a long package does not narrow the file's column
    const int scrollBar = LvRomFileList->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, LvRomFileList);
    // The minimum width is all columns plus scroll bar and both frame sides, so the stretched file
    // column is never squeezed below its minimum.
    LvRomFileList->setMinimumWidth(width + scrollBar + 2 * LvRomFileList->frameWidth());
}

// Nothing is reloaded while pageSwitching is set; otherwise each showing drops unsaved edits and
// reloads the packages from the document.
void TFormSettings::TabRomPackagesShow() {
    if (pageSwitching) return;
    romPackageEdited = false;
    // With no name asked for, the box normally ends with no entry chosen; CbRomPackageSelect then
    // sees -1, leaves romFileList as the rebuild cleared it, and the list opens empty.
    FillRomPackageCombo(CbRomPackage, {}, true);
    CbRomPackageSelect();
}

// Entries come from the document in stored order, so box position equals package position; a
// rebuild also refreshes packageIndexTable and empties romFileList, so it must come before files
// are loaded.
void TFormSettings::FillRomPackageCombo(QComboBox* combo, const std::string& name, bool rebuild) {
    const pugi::xml_node packages = RomPackagesNode();
    if (rebuild) {
        romFileList.clear();
        packageIndexTable = RomPackageIndexTable(packages);
    }
    // Blocked so clearing and refilling does not run CbRomPackageChange or the other lists'
    // handlers with passing states.
    const QSignalBlocker block(combo);
    combo->clear();
    int selected = -1;  // with several equal names the last one
    // Matching ignores case: asking for "basic" among "Basic" and "BASIC" selects position 1.
    const std::string wanted = FoldCase(name);
    for (const std::string& n : RomPackageNames(packages)) {
        if (FoldCase(n) == wanted) selected = combo->count();
        combo->addItem(Qs(n));
    }
    combo->setCurrentIndex(selected);
    // Only the editable page box shows free text; clearing it leaves no stale name beside an
    // unselected state.
    if (selected < 0 && combo->isEditable()) combo->setEditText(QString());
}

// A negative position leaves list untouched and returns its size; otherwise the list is replaced
// by that package's stored files.
int TFormSettings::LoadPackageFiles(std::vector<RomFile>& list, int package) const {
    if (package < 0) return int(list.size());
    list = ::LoadPackageFiles(RomPackagesNode(), packageIndexTable, package);
    return int(list.size());
}

std::vector<RomFile> TFormSettings::GetInsertedPackageFiles(bool forRaom) const {
    const QCheckBox* inserted = forRaom ? CheckRaom : CheckInsertRm;
    const QComboBox* combo = forRaom ? CbRaomPkg : CbPkg;
    std::vector<RomFile> files;
    // An unchecked box gives an empty list; a checked box with no entry chosen passes -1, so files
    // stays empty too.
    if (inserted->isChecked()) LoadPackageFiles(files, combo->currentIndex());
    return files;
}

// Files load before the list is filled, and the buttons reset afterwards because the shown list
// now equals the stored package: nothing to save, and it may be deleted.
void TFormSettings::CbRomPackageSelect() {
    LoadPackageFiles(romFileList, CbRomPackage->currentIndex());
    FillRomFileList();
    romPackageEdited = false;
    SbRomPackageSave->setEnabled(false);
    SbRomPackageDel->setEnabled(true);
}

void TFormSettings::CbRomPackageChange() {
    // Only buttons for which PackageNameEdited returns a value change; an unset one keeps its
    // state.
    const PackageButtons b = PackageNameEdited(Std(CbRomPackage->currentText()), Items(CbRomPackage),
                                               romPackageEdited, LvRomFileList->topLevelItemCount());
    if (b.save) SbRomPackageSave->setEnabled(*b.save);
    if (b.del) SbRomPackageDel->setEnabled(*b.del);
}

void TFormSettings::RefreshPackageLists() {
    // the Model page's and the RAOM page's lists keep the package each shows, by its name, so
    // what the user chose there and has not yet stored stays chosen
    for (QComboBox* combo : {CbPkg, CbRaomPkg}) {
        // Taken before the refill: with nothing chosen the refill may still match a package by the
        // box's text, and SetItem with -1 then returns the box to no choice.
        const bool chosen = combo->currentIndex() >= 0;
        FillRomPackageCombo(combo, Std(combo->currentText()), false);
        if (!chosen) SetItem(combo, -1);
    }
}

void TFormSettings::SbRomPackageSaveClick() {
    const std::string text = Std(CbRomPackage->currentText());
    // Position of a package already bearing this name, handed to SavePackage with the typed name
    // and the files shown.
    const int existing = FindPackageName(Items(CbRomPackage), text);
    const pugi::xml_node packages = RomPackagesNode();
    SavePackage(packages, packageIndexTable, existing, text, romFileList);
    // Rebuilt right after writing, because the write may change package positions.
    packageIndexTable = RomPackageIndexTable(packages);
    RefreshPackageLists();
    // The rebuild empties romFileList and CbRomPackageSelect reloads it from the saved package, so
    // the page shows what was written.
    FillRomPackageCombo(CbRomPackage, text, true);
    CbRomPackageSelect();
}

void TFormSettings::SbRomPackageDelClick() {
    const std::string text = TrimBlanks(Std(CbRomPackage->currentText()));
    // A blank name names no package: Delete goes off and nothing is touched.
    if (text.empty()) {
        SbRomPackageDel->setEnabled(false);
        return;
    }
    const std::vector<std::string> names = Items(CbRomPackage);
    // the package the box shows: the chosen entry unless the user typed another name
    int target = CbRomPackage->currentIndex();
    // E.g. the box is on entry 2, "Basic", but its text was edited to "Games": names[2] no longer
    // matches, so the target becomes the position of "Games", or -1 if no package bears it.
    if (target < 0 || TrimBlanks(names[target]) != text) target = FindPackageName(names, text);
    const pugi::xml_node model = XmlFindNode(SettingsNodes, "Model");
    // Both the typed name and the target's stored name are checked against the Model settings; if
    // either is in use, the warning shows and nothing is removed.
    if (PackageUsedByModel(model, text) || (target >= 0 && PackageUsedByModel(model, names[target]))) {
        ShowLangMessage(this, kSection, "err.DeletePackage.Title", "err.DeletePackage.Message", BoxIcon::Warning);
        return;
    }
    const pugi::xml_node packages = RomPackagesNode();
    RemovePackage(packages, packageIndexTable, target);
    // The page box is rebuilt before the other two lists and then takes CbPkg's position; -1 there
    // leaves the page with no package and an empty list.
    FillRomPackageCombo(CbRomPackage, {}, true);
    RefreshPackageLists();
    // the page goes on with the ROM module's package
    SetItem(CbRomPackage, CbPkg->currentIndex());
    CbRomPackageSelect();
}

void TFormSettings::SbRomFileAddClick() {
    std::string path;
    if (!ExecuteOpenDialog(this, LangText(kSection, "text.AddRomFile.Title"), LangText(kSection, "text.AddRomFile.Filter"),
                           "RMM", path))
        return;
    // Starts as not found; only kRomFileUsable from CheckRomFile lets the file into the list.
    int status = kRomFileNotFound;
    const int64_t size = CheckRomFile(MakeAbsolutePath(path), status);
    if (status != kRomFileUsable) {
        ShowLangMessage(this, kSection, "err.AddRomFile.Title", "err.AddRomFile.Message", BoxIcon::Warning,
                        BoxButtons::Ok, path);
        return;
    }
    // Stored relative, while the check used the absolute form of the same path.
    romFileList.push_back({MakeRelativePath(path), size, kRomFileUsable});
    FillRomFileList();
    romPackageEdited = true;
    // Recomputes Save from the edited list; Delete goes off afterwards since the shown files no
    // longer equal a stored package.
    CbRomPackageChange();
    SbRomPackageDel->setEnabled(false);
}

void TFormSettings::SbRomFileDelClick() {
    const QTreeWidgetItem* item = LvRomFileList->currentItem();
    // Only a current item that is also selected counts; the const_cast is needed because
    // indexOfTopLevelItem takes a non-const pointer.
    const int row = item && item->isSelected() ? LvRomFileList->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item)) : -1;
    // Rows are built one per romFileList entry, so a row number indexes it; the bound check turns
    // anything else into no action.
    if (row < 0 || row >= int(romFileList.size())) return;
    romFileList.erase(romFileList.begin() + row);
    FillRomFileList();
    romPackageEdited = true;
    CbRomPackageChange();
    SbRomPackageDel->setEnabled(false);
}

void TFormSettings::LvRomFileListEnter() { SbRomFileDel->setEnabled(!LvRomFileList->selectedItems().isEmpty()); }

void TFormSettings::FillRomFileList() {
    // Repainting pauses while all rows are rebuilt.
    LvRomFileList->setUpdatesEnabled(false);
    {
        // Blocked so clear does not fire itemSelectionChanged; the remove-file button is disabled
        // explicitly at the end instead.
        const QSignalBlocker block(LvRomFileList);
        LvRomFileList->clear();
        const std::vector<RomFileRow> rows = RomFileRows(romFileList);
        for (size_t i = 0; i < rows.size(); ++i) {
            auto* item = new QTreeWidgetItem(LvRomFileList);
            const RomFileRow& r = rows[i];
            item->setText(0, Qs(r.file));
            item->setText(1, Qs(r.address));
            item->setText(2, Qs(r.size));
            item->setText(3, Qs(r.romX));
            item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
            item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
            item->setTextAlignment(3, Qt::AlignCenter);
            item->setIcon(0, StatusIcon(r.image));
            // The tip comes from the entry's status, read by the same index as its row, and is set
            // on all four cells so it shows wherever the pointer rests.
            const QString tip = Qs(RomFileTip(romFileList[i].status, kSection));
            for (int c = 0; c < 4; ++c) item->setToolTip(c, tip);
        }
    }
    LvRomFileList->setUpdatesEnabled(true);
    // An empty package leaves both the list and the whole-package save disabled.
    LvRomFileList->setEnabled(LvRomFileList->topLevelItemCount() > 0);
    SbSaveAllAsOne->setEnabled(LvRomFileList->isEnabled());
    SbRomFileDel->setEnabled(false);
}

void TFormSettings::SbSaveAllAsOneClick() {
    // An empty package has nothing to write, so no dialog opens.
    if (LvRomFileList->topLevelItemCount() == 0) return;
    std::string path;
    if (!ExecuteSaveDialog(this, LangText(kSection, "text.SaveWholePackage.Title"),
                           LangText(kSection, "text.SaveWholePackage.Filter"), "", path, true))
        return;
    switch (WriteWholePackage(romFileList, path)) {
    case WholePackageWrite::kWritten:
        break;
    case WholePackageWrite::kCut:
        // kLargestModuleImage is shown divided by 1024 and rounded down: a value of 65536 would
        // show as 64.
        ShowLangMessage(this, kSection, "err.WholePackageCut.Title", "err.WholePackageCut.Message",
                        BoxIcon::Information, BoxButtons::Ok, std::to_string(kLargestModuleImage / 1024));
        break;
    case WholePackageWrite::kFailed:
        // A file the user asked for that was not written must not look saved.
        ShowLangMessage(this, kSection, "err.CreateFile.Title", "err.CreateFile.Message", BoxIcon::Error,
                        BoxButtons::Ok, path);
        break;
    }
}
