// Display page: drawing mode, colour profile and palette with the attribute colours, border,
// full screen and the video interrupt.

#include <QGridLayout>
#include <QPixmap>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include "common/settings_xml.h"
#include "settings/logic/settings_store.h"
#include "settings/window/TFormSettings.h"
#include "settings/window/settings_widgets.h"

namespace {

// Item i shows entry i of kColorTable as a 16 by 12 swatch under names[i], so an item's index is
// that table's colour number. The names and the table must stay in the same order and hold at
// least 16 entries each.
QComboBox* ColourPicker(QWidget* parent, const char* name) {
    static const char* const names[] = {"Black", "Maroon", "Green", "Olive", "Navy",    "Purple", "Teal", "Gray",
                                        "Silver", "Red", "Lime",  "Yellow", "Blue", "Fuchsia", "Aqua", "White"};
    auto* combo = Named<QComboBox>(parent, name);
    for (int i = 0; i < 16; ++i) {
        QPixmap swatch(16, 12);
        const Rgb c = kColorTable[i];
        swatch.fill(QColor(c.r, c.g, c.b));
        combo->addItem(QIcon(swatch), QString::fromLatin1(names[i]));
    }
    return combo;
}

}  // namespace

// The member pointers set here are used by TabDisplayShow and the three change handlers, so this
// must run before any of them.
void TFormSettings::BuildDisplayPage() {
    QWidget* page = NewPage(kPageDisplay, "TabDisplay", "Obrazovka", "Nastavenie spôsobu zobrazovania...");
    auto* layout = new QVBoxLayout(page);

    auto* gbZoom = Captioned<QGroupBox>(page, "GbZoom", " Zväčšené zobrazovanie ");
    auto* zoom = new QGridLayout(gbZoom);
    zoom->addWidget(Captioned<QLabel>(gbZoom, "LblDispMode",
                                      "Režim vykresľovania vo fullscreen móde a násobkoch zväčšenia v okne:"), 0, 0, 1, 2);
    // CbDispModeChange treats index 1 as Half-Pass, so the order of these items matters.
    CbDispMode = List(gbZoom, "CbDispMode", {"Plné zobrazenie", "Half-Pass", "LCD Emulácia"});
    zoom->addWidget(CbDispMode, 1, 0, 1, 2);
    LblHalfpass = Captioned<QLabel>(gbZoom, "LblHalfpass", "Miera zdôraznenia v Half-Pass režime:");
    CbHalfpass = List(gbZoom, "CbHalfpass", {"75% jasu aktuálneho riadku", "50% jasu aktuálneho riadku",
                                             "25% jasu aktuálneho riadku", "polriadok úplne vynechaný"});
    zoom->addWidget(LblHalfpass, 2, 0, 1, 2);
    zoom->addWidget(CbHalfpass, 3, 0, 1, 2);
    zoom->addWidget(Captioned<QLabel>(gbZoom, "LblFullScreen", "Full Screen:"), 4, 0, 1, 2);
    // The size and the fit lists sit side by side in grid row 5, below the caption spanning both
    // columns.
    CbSizeFS = List(gbZoom, "CbSizeFS", {"100%", "200%", "300%"});
    CbFitFS = List(gbZoom, "CbFitFS", {"Vyplniť", "Prispôsobiť", "Roztiahnuť", "Centrovať"});
    zoom->addWidget(CbSizeFS, 5, 0);
    zoom->addWidget(CbFitFS, 5, 1);
    CheckInfoFS = Captioned<QCheckBox>(gbZoom, "CheckInfoFS", "Zobrazovať info pred zobrazením na celú obrazovku");
    zoom->addWidget(CheckInfoFS, 6, 0, 1, 2);
    layout->addWidget(gbZoom);

    auto* gbColor = Captioned<QGroupBox>(page, "GbColor", " Farebé zobrazenie ");
    auto* colour = new QGridLayout(gbColor);
    // Index 2 ("Farebné") is the only profile that CbColorChange and CbPalletteChange test for.
    // Moving it changes which profile enables the palette.
    CbColor = List(gbColor, "CbColor",
                   {"Iba biela", "Štandardné so zníženým jasom a blikaním", "Farebné", "ColorAce",
                    "Odtiene sivej (PMD 85-3)", "Odtiene sivej (Didaktik Alfa)"});
    colour->addWidget(CbColor, 0, 0, 1, 2);
    LblPallette = Captioned<QLabel>(gbColor, "LblPallette", "Paleta farieb:");
    // Only index 2 ("Vlastná") together with colour profile 2 makes the attribute pickers
    // editable.
    CbPallette = List(gbColor, "CbPallette", {"RGB výstup", "Video výstup", "Vlastná"});
    colour->addWidget(LblPallette, 1, 0);
    colour->addWidget(CbPallette, 1, 1);
    auto* gbAttrs = Captioned<QGroupBox>(gbColor, "GbAttrs", "Atribúty ");
    auto* attrs = new QGridLayout(gbAttrs);
    const char* const labelNames[] = {"LblAttr00", "LblAttr01", "LblAttr10", "LblAttr11"};
    const char* const labelTexts[] = {"Atribút 00:", "Atribút 01:", "Atribút 10:", "Atribút 11:"};
    const char* const pickerNames[] = {"CbAttr00", "CbAttr01", "CbAttr10", "CbAttr11"};
    // Each attribute gets a label and a picker in a two by two grid, with i / 2 as the row and (i
    // % 2) * 2 as the label's column. For example, i = 3 puts the label at row 1, column 2 and the
    // picker at column 3.
    for (int i = 0; i < 4; ++i) {
        attrLabels[i] = Captioned<QLabel>(gbAttrs, labelNames[i], labelTexts[i]);
        attrPickers[i] = ColourPicker(gbAttrs, pickerNames[i]);
        // the construction appends light grey, so that an item's index is its colour number
        QPixmap swatch(16, 12);
        swatch.fill(QColor(0xDF, 0xDF, 0xDF));
        // Coming after the sixteen table colours, this item has index 16.
        attrPickers[i]->addItem(QIcon(swatch), QString::fromLatin1("LightGray"));
        attrs->addWidget(attrLabels[i], i / 2, (i % 2) * 2);
        attrs->addWidget(attrPickers[i], i / 2, (i % 2) * 2 + 1);
    }
    colour->addWidget(gbAttrs, 2, 0, 1, 2);
    layout->addWidget(gbColor);

    auto* bottom = new QHBoxLayout();
    CheckIntVideoCPU = Captioned<QCheckBox>(page, "CheckIntVideoCPU", "Prerušenie od Video procesora");
    KeepRoomWhenHidden(CheckIntVideoCPU);  // the models without a video processor hide it
    bottom->addWidget(CheckIntVideoCPU);
    bottom->addStretch(1);
    bottom->addWidget(Captioned<QLabel>(page, "LblBorderSize", "Veľkosť okraja:"));
    SpinBorderSize = Named<QSpinBox>(page, "SpinBorderSize");
    // The spin box holds 0 to 32, with 8 shown until TabDisplayShow puts in the stored value.
    SpinBorderSize->setRange(0, 32);
    SpinBorderSize->setValue(8);
    if (auto* text = SpinBorderSize->findChild<QLineEdit*>()) text->setReadOnly(true);  // only the arrows change it
    bottom->addWidget(SpinBorderSize);
    layout->addLayout(bottom);
    layout->addStretch(1);

    // QComboBox::activated fires only on a user's choice. The SetItem calls in TabDisplayShow
    // therefore run none of these handlers, and it calls them itself.
    connect(CbDispMode, &QComboBox::activated, this, [this] { CbDispModeChange(); });
    connect(CbColor, &QComboBox::activated, this, [this] { CbColorChange(); });
    connect(CbPallette, &QComboBox::activated, this, [this] { CbPalletteChange(); });
}

// The method returns at once while pageSwitching is set. Otherwise it loads the stored screen
// values into every control of the page.
void TFormSettings::TabDisplayShow() {
    if (pageSwitching) return;
    SettingsReader reader(SettingsNodes);
    const ScreenValues v = ReadScreen(reader);
    SetItem(CbDispMode, v.dispMode);
    SetItem(CbHalfpass, v.halfPass);
    SetItem(CbColor, v.colorProfile);
    SetItem(CbPallette, v.palette);
    // Only the stored attribute row is kept here. The pickers are filled by CbPalletteChange,
    // which picks a row through AttributeRowFor.
    attributeRows[kDefinedAttributeRow] = v.attributes;
    SpinBorderSize->setValue(v.border);
    SetItem(CbSizeFS, v.fullScreenSize);
    SetItem(CbFitFS, v.fullScreenFit);
    CheckIntVideoCPU->setChecked(v.videoInterrupt);
    // CbColorChange also runs CbPalletteChange, so after these two calls the enabled states and
    // the pickers all follow the loaded values.
    CbDispModeChange();
    CbColorChange();
}

void TFormSettings::CbDispModeChange() {
    // The Half-Pass strength controls are enabled only while display mode index 1 is chosen.
    const bool halfPass = CbDispMode->currentIndex() == 1;
    LblHalfpass->setEnabled(halfPass);
    CbHalfpass->setEnabled(halfPass);
}

// The palette matters only for colour profile index 2. The attribute pickers depend on both lists,
// so a change of profile also refreshes them.
void TFormSettings::CbColorChange() {
    const bool colour = CbColor->currentIndex() == 2;
    LblPallette->setEnabled(colour);
    CbPallette->setEnabled(colour);
    CbPalletteChange();
}

void TFormSettings::CbPalletteChange() {
    // The pickers are editable only for profile 2 with palette 2. With profile 2 and palette 0,
    // for example, that palette's row is shown but greyed out.
    const bool own = CbColor->currentIndex() == 2 && CbPallette->currentIndex() == 2;
    for (int i = 0; i < 4; ++i) {
        attrLabels[i]->setEnabled(own);
        attrPickers[i]->setEnabled(own);
    }
    // AttributeRowFor maps the two indices to one of attributeRows, and the pickers show that
    // row's four colour numbers.
    const AttributeRow& row = attributeRows[AttributeRowFor(CbColor->currentIndex(), CbPallette->currentIndex())];
    for (int i = 0; i < 4; ++i) SetItem(attrPickers[i], row[i]);
}
