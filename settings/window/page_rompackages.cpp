// ROM packages page: the package editor's list of packages and the files of the chosen one.

#include <QHeaderView>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "settings/window/TFormSettings.h"
#include "settings/window/settings_widgets.h"

void TFormSettings::BuildRomPackagesPage() {
    QWidget* page = NewPage(kPageRomPackages, "TabRomPackages", "ROM moduly", "Nastavenie ROM modulu...");
    auto* layout = new QVBoxLayout(page);
    auto* row = new QHBoxLayout();
    row->addWidget(Captioned<QLabel>(page, "LblRomPackage", "ROM balíček:"));
    CbRomPackage = Named<QComboBox>(page, "CbRomPackage");
    row->addWidget(CbRomPackage, 1);
    SbRomPackageSave = Named<QToolButton>(page, "SbRomPackageSave");
    SbRomPackageSave->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    SbRomPackageSave->setEnabled(false);
    SbRomPackageDel = Named<QToolButton>(page, "SbRomPackageDel");
    SbRomPackageDel->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    row->addWidget(SbRomPackageSave);
    row->addWidget(SbRomPackageDel);
    layout->addLayout(row);
    LvRomFileList = Named<QTreeWidget>(page, "LvRomFileList");
    LvRomFileList->setColumnCount(2);
    LvRomFileList->setHeaderLabels({QString::fromUtf8("Súbor"), QString::fromUtf8("Veľkosť")});
    LvRomFileList->setRootIsDecorated(false);
    LvRomFileList->header()->setStretchLastSection(false);
    LvRomFileList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    layout->addWidget(LvRomFileList, 1);
}

void TFormSettings::TabRomPackagesShow() {
    if (pageSwitching) return;
    romPackageEdited = false;
    FillRomPackageCombo(CbRomPackage, {}, true);
    SetItem(CbRomPackage, -1);
    CbRomPackageSelect();
}
