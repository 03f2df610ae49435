// Sound page: output type and device, the three volumes, mute, and the sound interface board,
// which takes connector K2.

#include <QButtonGroup>
#include <QGridLayout>
#include <QSlider>
#include <QVBoxLayout>

#include "common/settings_xml.h"
#include "settings/logic/settings_store.h"
#include "settings/logic/sound_devices.h"
#include "settings/window/TFormSettings.h"
#include "settings/window/settings_widgets.h"

namespace {

// 0 to 100, a page step and a tick every 10, so eleven ticks; TrackVolumeSpeakerChange shows the
// value as a tooltip.
QSlider* VolumeBar(QWidget* parent, const char* name) {
    auto* bar = Named<QSlider>(parent, name);
    bar->setOrientation(Qt::Horizontal);
    bar->setRange(0, 100);
    bar->setPageStep(10);
    bar->setTickInterval(10);
    bar->setTickPosition(QSlider::TicksBelow);
    return bar;
}

}  // namespace

void TFormSettings::BuildSoundPage() {
    QWidget* page = NewPage(kPageSound, "TabSound", "Zvuk", "Nastavenie zvukového výstupu emulátora...");
    auto* layout = new QVBoxLayout(page);

    auto* gbOut = Captioned<QGroupBox>(page, "GbOutType", "Typ výstupu ");
    auto* out = new QGridLayout(gbOut);
    // the stored words stay those of the original program; the captions say what plays here
    RadioWO = Captioned<QRadioButton>(gbOut, "RadioWO", "OSS alebo JACK (waveOut)");
    RadioDS = Captioned<QRadioButton>(gbOut, "RadioDS", "ALSA (DirectSound)");
    // Default until TabSoundShow sets the stored type.
    RadioWO->setChecked(true);
    out->addWidget(RadioWO, 0, 0);
    out->addWidget(RadioDS, 0, 1);
    out->addWidget(Captioned<QLabel>(gbOut, "LblAudioDevice", "Zvukové zariadenie:"), 1, 0, 1, 2);
    CbAudioDevice = Named<QComboBox>(gbOut, "CbAudioDevice");
    out->addWidget(CbAudioDevice, 2, 0, 1, 2);
    layout->addWidget(gbOut);

    auto* gbVolume = Captioned<QGroupBox>(page, "GbVolume", "Hlasitosť:");
    auto* volume = new QGridLayout(gbVolume);
    TrackVolumeSpeaker = VolumeBar(gbVolume, "TrackVolumeSpeaker");
    TrackVolumeTape = VolumeBar(gbVolume, "TrackVolumeTape");
    TrackVolumeMusicIF = VolumeBar(gbVolume, "TrackVolumeMusicIF");
    LblVolumeMusicIF = Captioned<QLabel>(gbVolume, "LblVolumeMusicIF", "Zvukový interface:");
    // Both stay disabled until CheckMuteClick finds a board chosen and sound not muted.
    TrackVolumeMusicIF->setEnabled(false);
    LblVolumeMusicIF->setEnabled(false);
    volume->addWidget(Captioned<QLabel>(gbVolume, "LblVolumeSpeaker", "Akustický menič:"), 0, 0);
    volume->addWidget(TrackVolumeSpeaker, 0, 1);
    volume->addWidget(Captioned<QLabel>(gbVolume, "LblVolumeTape", "Magnetofón:"), 1, 0);
    volume->addWidget(TrackVolumeTape, 1, 1);
    volume->addWidget(LblVolumeMusicIF, 2, 0);
    volume->addWidget(TrackVolumeMusicIF, 2, 1);
    CheckMute = Captioned<QCheckBox>(gbVolume, "CheckMute", "Stlmiť");
    volume->addWidget(CheckMute, 3, 0, 1, 2);
    layout->addWidget(gbVolume);

    auto* board = new QHBoxLayout();
    LblMusicIF = Captioned<QLabel>(page, "LblMusicIF", "Zvukový interface:");
    // Position 0 is no board, 1 and 2 are the two boards; CheckMuteClick and CbMusicIFChange test
    // these positions, and the K2 code is the position plus 12.
    CbMusicIF = List(page, "CbMusicIF", {"Žiadny", "Musica (značne zaťažuje CPU!)", "MIF 85"});
    board->addWidget(LblMusicIF);
    board->addWidget(CbMusicIF, 1);
    layout->addLayout(board);
    layout->addStretch(1);

    // toggled fires when a radio goes off as well as on; testing on makes OutTypeClick run once
    // per switch.
    connect(RadioWO, &QRadioButton::toggled, this, [this](bool on) {
        if (on) OutTypeClick();
    });
    connect(RadioDS, &QRadioButton::toggled, this, [this](bool on) {
        if (on) OutTypeClick();
    });
    for (QSlider* bar : {TrackVolumeSpeaker, TrackVolumeTape, TrackVolumeMusicIF})
        connect(bar, &QSlider::valueChanged, this, [this, bar] { TrackVolumeSpeakerChange(bar); });
    connect(CheckMute, &QCheckBox::toggled, this, [this] { CheckMuteClick(); });
    // activated comes only from a pick by the user, so setting the box in TabSoundShow does not
    // run the connector check.
    connect(CbMusicIF, &QComboBox::activated, this, [this] { CbMusicIFChange(); });
}

void TFormSettings::SetSoundDeviceSource(SoundDeviceSource* source) {
    // A null source falls back to PortAudioDeviceSource(), so soundDevices_ is always set.
    soundDevices_ = source ? source : &PortAudioDeviceSource();
}

void TFormSettings::TabSoundShow() {
    if (pageSwitching) return;
    const pugi::xml_node sound = XmlFindNode(SettingsNodes, "Sound");
    SettingsReader reader(SettingsNodes);
    std::array<bool, 3> fixed{};
    const SoundValues v = ReadSound(reader, &fixed);

    {
        // each is set by its own comparison, so neither may be checked
        const QSignalBlocker blockWo(RadioWO), blockDs(RadioDS);
        RadioWO->setAutoExclusive(false);
        RadioDS->setAutoExclusive(false);
        RadioDS->setChecked(v.directSound);
        RadioWO->setChecked(v.waveOut);
        // Exclusive again only after both are set, so later clicks switch between them.
        RadioWO->setAutoExclusive(true);
        RadioDS->setAutoExclusive(true);
    }
    // OutTypeClick reads the stored device index from this property to pick the entry.
    CbAudioDevice->setProperty("tag", v.deviceIndex);
    OutTypeClick();
    const int chosen = CbAudioDevice->currentIndex() < 0 ? -1 : CbAudioDevice->currentData().toInt();
    // Written back when nothing could be chosen (-1) or the list chose another device: stored 5
    // but chosen entry's data 2 writes 2.
    if (chosen == -1 || chosen != v.deviceIndex) XmlWriteInt(sound, "device-index", chosen);

    const int volumes[] = {v.volumeSpeaker, v.volumeTape, v.volumeSoundIf};
    QSlider* bars[] = {TrackVolumeSpeaker, TrackVolumeTape, TrackVolumeMusicIF};
    for (int i = 0; i < 3; ++i) {
        // Values ReadSound marked in fixed are written back as read, so the document holds what
        // the bar shows.
        if (fixed[i]) XmlWriteInt(sound, kVolumeNames[i], volumes[i]);
        bars[i]->setValue(volumes[i]);
    }
    // K2 then follows the board: position 2 sets code 14; with no board, K2 is freed only if
    // CdMusica or CdMif85 held it.
    SetItem(CbMusicIF, v.soundIf);
    // the connector table follows the board the page shows
    if (v.soundIf > 0)
        connectorDevices[kConnectorK2] = v.soundIf + 12;
    else if (connectorDevices[kConnectorK2] == CdMusica || connectorDevices[kConnectorK2] == CdMif85)
        connectorDevices[kConnectorK2] = CdNone;
    CheckMute->setChecked(v.mute);
    // Called directly because setChecked emits nothing when the state does not change.
    CheckMuteClick();
}

void TFormSettings::OutTypeClick() {
    // The list depends on the chosen type and on the stored index kept in the tag; list.selected
    // of -1 leaves the box with no entry.
    const SoundDeviceList list = ListSoundDevices(*soundDevices_, RadioDS->isChecked(), CbAudioDevice->property("tag").toInt());
    const QSignalBlocker block(CbAudioDevice);
    CbAudioDevice->clear();
    // Names are decoded with the local 8-bit encoding; each entry keeps the device's own index as
    // data, which TabSoundShow reads back.
    for (const AudioDeviceEntry& d : list.devices) CbAudioDevice->addItem(QString::fromLocal8Bit(d.name.c_str()), d.index);
    CbAudioDevice->setCurrentIndex(list.selected);
}

void TFormSettings::TrackVolumeSpeakerChange(QSlider* sender) { sender->setToolTip(QString::number(sender->value())); }

// Muting disables all three bars; the board's bar and label also need position 1 or 2.
void TFormSettings::CheckMuteClick() {
    const bool on = !CheckMute->isChecked();
    TrackVolumeSpeaker->setEnabled(on);
    TrackVolumeTape->setEnabled(on);
    const bool board = on && (CbMusicIF->currentIndex() == 1 || CbMusicIF->currentIndex() == 2);
    TrackVolumeMusicIF->setEnabled(board);
    LblVolumeMusicIF->setEnabled(board);
}

void TFormSettings::CbMusicIFChange() {
    // The guard stops a nested call while this one runs.
    if (musicIfGuard_) return;
    musicIfGuard_ = true;
    const int item = CbMusicIF->currentIndex();
    int& k2 = connectorDevices[kConnectorK2];
    if (item <= 0) {
        // Position 0 sets K2 to CdNone.
        k2 = CdNone;
    } else if (k2 == CdMusica || k2 == CdMif85) {
        // Switching from one board to the other keeps K2 without asking.
        k2 = item + 12;
    } else if (CheckConnectors(kConnectorK2)) {
        // Otherwise CheckConnectors decides whether K2 may be taken; on refusal the box returns to
        // position 0 and K2 is left as it was.
        k2 = item + 12;
    } else {
        SetItem(CbMusicIF, 0);
    }
    CheckMuteClick();
    musicIfGuard_ = false;
}
