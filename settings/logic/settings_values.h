#pragma once
// What the settings window's controls hold, page by page, as plain values: the pages are
// filled from these and the OK handler stores them. List controls are item indexes (-1 for
// no item), file and folder boxes the text to store (empty for none).

#include <array>
#include <string>

#include "settings/logic/settings_tables.h"

struct GeneralValues {
    bool hintInDebugger = false;        // CheckHintDbg
    bool placeBar = true;               // CheckShowPlaceBar
    bool infoOnFullScreen = true;       // CheckInfoFS (on the Display page)
    bool notFoundInDebugger = true;     // CheckMsgNotFoundDbg
};

struct ModelValues {
    int model = kModelC2717;            // the checked model radio button; -1 none checked
    std::string monitorRom;             // EditMon
    bool compatibility = false;         // CheckM3Comp, kept in "Model-3" only
    bool ram256k = false;               // Check256k
    bool ram64k = false;                // Check64k
    bool split8k = false;               // CheckSplit8k
    int tapeIf = 1;                     // RgTapeIF: 0 "v1", 1 "v2"
    bool romInserted = false;           // CheckInsertRm
    bool romMega = false;               // CheckRomMegaModule
    int romPackage = -1;                // CbPkg item
    std::string romPackageName;         // CbPkg item text
};

struct ScreenValues {
    int dispMode = 1;                   // CbDispMode: 0 full lines, 1 Half-Pass, 2 LCD
    int halfPass = 1;                   // CbHalfpass: 75, 50, 25, 0 per cent
    int colorProfile = 1;               // CbColor
    int palette = 2;                    // CbPallette
    AttributeRow attributes{kColorWhite, kColorWhite, kColorWhite, kColorWhite};  // CbAttr00..11
    int border = 0;                     // SpinBorderSize
    int fullScreenSize = 2;             // CbSizeFS
    int fullScreenFit = 3;              // CbFitFS
    bool videoInterrupt = false;        // CheckIntVideoCPU
};

struct SoundValues {
    bool directSound = false;           // RadioDS checked
    bool waveOut = false;               // RadioWO checked
    int deviceIndex = -1;               // device number of the chosen CbAudioDevice item
    int volumeSpeaker = 90;             // TrackVolumeSpeaker
    int volumeTape = 50;                // TrackVolumeTape
    int volumeSoundIf = 90;             // TrackVolumeMusicIF
    bool mute = false;                  // CheckMute
    int soundIf = 0;                    // CbMusicIF: none, Musica, MIF 85
};

struct ControlsValues {
    bool changeZy = false;              // CheckAZ
    bool useNumpad = false;             // CheckNumpad
    bool matoCtrl = false;              // CheckExtMato
    bool bsDel = false;                 // RbBsMapDel checked (else RbBsMapLeft)
    int enterEol = 1;                   // CbEnterMap: left, right, both
    int mouse = 0;                      // CbMouse: none, 602, Poly-08
    bool hideCursor = true;             // CheckMouseHideCursor
    int sensitivityPosition = 4;        // TrackMouseSensitivity: 5 - sensitivity
    bool joyK3 = false;                 // CheckJoyK3
    bool joyK4 = false;                 // CheckJoyK4
};

struct StorageValues {
    bool raomInserted = false;          // CheckRaom
    int raomVersion = 0;                // CbRaomVer: 0 QERN, 1 MOLV
    int raomPackage = -1;               // CbRaomPkg item
    std::string raomPackageName;
    std::string raomImage;              // EditRaom
    bool kzdConnected = false;          // CheckKzdEnable
    bool kzdOnK3 = false;               // RadioKzdK3 checked (else RadioKzdK4)
    bool kzdWriteProtect = false;       // CheckKzdWp
    std::string kzdImage;               // EditKzd
    bool pmd30Connected = false;        // Check30Enable
    bool pmd30WriteProtect = false;     // Check30Wp
    std::string pmd30Image;             // Edit30
    bool pmd32Connected = false;        // Check32Enable
    bool pmd32Sd = false;               // Check32SD
    std::array<bool, 4> driveWriteProtect{};    // Check32aWp .. Check32dWp
    std::array<std::string, 4> driveImage;      // Edit32A .. Edit32D
    std::string sdRoot;                 // EditRootPath
};

struct PrinterValues {
    int device = 0;                     // CbPrtDevice: none, BT100, GC01, XY41xx, MG0507, Zeta, Centronics
    bool onLpt = false;                 // CheckOnLpt
    bool invertData = false;            // CheckCentronicsInvData
    bool normal = true;                 // RbCentronicsNorm checked
    bool toFile = false;                // RbCentronicsToFile checked
    int connector = 0;                  // CbCentronicsConn: K3, K4, K5
    std::string file;                   // EditCentronicsFile
};

struct OtherValues {
    bool mh102 = false;                 // CheckMh102
    bool apu8231 = false;               // CheckApu8231
};

struct SettingsValues {
    GeneralValues general;
    ModelValues model;
    ScreenValues screen;
    SoundValues sound;
    ControlsValues controls;
    StorageValues storages;
    PrinterValues printer;
    OtherValues other;
};

// The marks the OK handler consumes: packages picked on the Model or storage page, and a
// joystick configuration stored by the joystick set-up window.
struct StoreMarks {
    bool romPackagePicked = false;
    bool raomPackagePicked = false;
    bool joystickChanged = false;
};
