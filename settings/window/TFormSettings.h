#pragma once
// The settings window: a tree of ten pages on the left, the page's heading and the page on
// the right, OK and Cancel. Each page is built and filled in its own file; the pages fill
// themselves from the settings document when they are shown (not while the tree switches
// pages), and OK stores every page through StoreSettings, which lists the change codes.
//
// Handlers are bound so that they run as the original's did: check boxes and radio
// buttons on toggled (code that sets them runs their handlers too), lists on activated
// (only a user's choice runs them). Every control carries its name as objectName.

#include <QDialog>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "settings/logic/connectors.h"
#include "settings/logic/file_types.h"
#include "settings/logic/rom_files.h"
#include "settings/logic/settings_tables.h"
#include "settings/logic/settings_values.h"
#include "settings/logic/storage_media.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QTreeWidget;
class QToolButton;
class SoundDeviceSource;
class QString;

namespace pugi {
class xml_node;
}

class TFormSettings : public QDialog {
    Q_OBJECT
public:
    enum Page {
        kPageGeneral = 0,
        kPageModel,
        kPageDisplay,
        kPageSound,
        kPageControl,
        kPageRomPackages,
        kPageStorages1,
        kPageStorages2,
        kPagePrinter,
        kPageOthers,
        kPageCount
    };

    explicit TFormSettings(QWidget* parent = nullptr);
    ~TFormSettings() override;

    // ---- the frame
    void TreeItemsClick();
    // Sizes the window for the page that needs the most room in the loaded language, never
    // below its designed size, and the tree for its widest node; runs again whenever the
    // language changes.
    void FitToPages();
    // Selects the page's node and shows it; a page outside 0 to 9 shows the first page.
    void ShowPage(int page);
    int ActivePage() const;
    // "Options": the window's position (kept on the screen) and the last page; written back
    // by SaveOptions.
    void RestoreOptions(pugi::xml_node options);
    void SaveOptions(pugi::xml_node options) const;

    // ---- the OK handler: stores every page and fills ChangeList
    void BtnOkClick();

    // ---- show handlers of the pages (the first start runs them all but the last)
    void TabGeneralShow();
    void TabModelShow();
    void TabDisplayShow();
    void TabSoundShow();
    void TabControlShow();
    void TabRomPackagesShow();
    void TabStoragesShow();
    void TabPrinterShow();
    void TabOthersShow();

    // ---- General page
    void CbeLangChange();
    void BtnRegtypeUpdateClick();
    // Where file types are registered (the user's data folder by default).
    void SetFileTypeRegistry(std::unique_ptr<FileTypeRegistry> registry);
    FileTypeRegistry& FileTypes() { return *fileTypes_; }

    // ---- Model page
    void RadioModelClick();
    void ImageModelClick(QObject* sender);
    void SbMonOpenClick();
    void CheckInsertRmClick();
    void CbPkgSelect(QObject* sender);
    std::string SelectedModelKey() const;
    void SetCurrentModel(int index);

    // ---- Display page
    void CbDispModeChange();
    void CbColorChange();
    void CbPalletteChange();

    // ---- Sound page
    void OutTypeClick();
    void TrackVolumeSpeakerChange(QSlider* sender);
    void CheckMuteClick();
    void CbMusicIFChange();
    void SetSoundDeviceSource(SoundDeviceSource* source);  // PortAudio's devices by default

    // ---- connectors and files
    bool CheckConnectors(int connector);
    void SelectPrinterFromConnectors();
    static int64_t CheckRomFile(const std::string& path, int& status) { return ::CheckRomFile(path, status); }
    static bool FileHasSize(const std::string& path, uint64_t size) { return ::FileHasSize(path, size); }

    // ---- Controls page
    void CheckJoyClick(QObject* sender);
    void BtnJoyClick(QObject* sender);   // opens the joystick set-up window when it exists
    void CbMouseChange();

    // ---- ROM packages
    void FillRomPackageCombo(QComboBox* combo, const std::string& name, bool rebuild);
    void CbRomPackageSelect();
    void CbRomPackageChange();
    void SbRomPackageSaveClick();
    void SbRomPackageDelClick();
    void SbRomFileAddClick();
    void SbRomFileDelClick();
    void LvRomFileListEnter();
    void FillRomFileList();
    // Sizes the package list's columns for their headers and widest texts in the loaded
    // language; the file's column takes the rest, at least its designed width.
    void FitRomFileColumns();
    void SbSaveAllAsOneClick();
    // Fills list with the files of the package at that position of the package lists and
    // returns how many it holds; a negative position leaves the list as it is.
    int LoadPackageFiles(std::vector<RomFile>& list, int package) const;
    // The ROM files of the package inserted in the ROM module (or, with forRaom, the RAOM
    // module); empty when that module is not inserted.
    std::vector<RomFile> GetInsertedPackageFiles(bool forRaom) const;
    static void ClearRomFileList(std::vector<RomFile>& list) { list.clear(); }

    // ---- Storage pages
    void CheckRaomClick();
    void CbRaomVerChange();
    void SbRaomOpenClick();
    void SbRaomNewClick();
    void SbRaomEjectClick();
    void CheckKzdEnableClick();
    void SbKzdOpenClick();
    void SbKzdNewClick();
    void SbKzdEjectClick();
    void Check30EnableClick();
    void Sb30OpenClick();
    void Sb30NewClick();
    void Sb30EjectClick();
    void Check32EnableClick();
    void Check32SDClick();
    void Sb32OpenClick(QObject* sender);
    void Sb32NewClick(QObject* sender);
    void Sb32EjectClick(QObject* sender);
    void Sb32ExchClick(QObject* sender);
    void SbRootPathClick();
    // Chooses a folder: (owner, title, start folder, chosen) -> false when cancelled. The
    // desktop's folder dialog by default.
    using FolderChooser = std::function<bool(QWidget*, const QString&, const QString&, QString&)>;
    void SetFolderChooser(FolderChooser chooser);

    // ---- Printers and Others pages
    void CbPrtDeviceSelect(QObject* sender);
    void CheckOnLptClick();
    void CbCentronicsConnSelect(QObject* sender);
    void RbCentronicsTypeClick();
    void BtnCentronicsFileClick();

    // ---- what the pages' controls hold, and a file box's path
    SettingsValues CollectValues() const;
    // "..." when there is no file or the file is missing; the stored path is kept with the
    // box so that OK stores it again until the user picks another file.
    static void SetPathEdit(QLineEdit* edit, const std::string& stored, bool exists);
    static std::string PathEditValue(const QLineEdit* edit);
    static void ChangePathEdit(QLineEdit* edit, const std::string& path);

    // ---- the window's state, open to the pages and the main window
    ChangeList changeList;
    std::vector<RomFile> romFileList;
    AttributeRows attributeRows;
    ConnectorTable connectorDevices{};
    std::array<bool, 7> printerImplemented{true, true, true, true, true, false, true};
    std::vector<int> packageIndexTable;
    bool pageSwitching = false;
    bool romPackagePicked = false;
    bool raomPackagePicked = false;
    bool romPackageEdited = false;   // the ROM package editor's mark of unsaved edits

    // ---- controls
    QTreeWidget* TreeItems = nullptr;
    QStackedWidget* Pages = nullptr;
    QLabel* ImgTop = nullptr;
    QLabel* LblCaption = nullptr;
    QLabel* LblDesc = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;
    std::array<QWidget*, kPageCount> tabs{};

    // General
    QComboBox* CbeLang = nullptr;
    QLabel* LblLang = nullptr;
    QCheckBox* CheckRegtypePMD = nullptr;
    QCheckBox* CheckRegtypePTP = nullptr;
    QCheckBox* CheckRegtypePSN = nullptr;
    QCheckBox* CheckRegtypePRC = nullptr;
    QPushButton* BtnRegtypeUpdate = nullptr;
    QCheckBox* CheckHintDbg = nullptr;
    QCheckBox* CheckMsgNotFoundDbg = nullptr;
    QCheckBox* CheckShowPlaceBar = nullptr;

    // Model
    std::array<QRadioButton*, kModelCount> modelRadios{};
    std::array<QLabel*, kModelCount> modelImages{};
    QLineEdit* EditMon = nullptr;
    QToolButton* SbMonOpen = nullptr;
    QCheckBox* CheckSplit8k = nullptr;
    QCheckBox* CheckM3Comp = nullptr;
    QCheckBox* Check256k = nullptr;
    QCheckBox* Check64k = nullptr;
    QCheckBox* CheckInsertRm = nullptr;
    QGroupBox* GbPkg = nullptr;
    QLabel* LblPkg = nullptr;
    QComboBox* CbPkg = nullptr;
    QCheckBox* CheckRomMegaModule = nullptr;
    QGroupBox* RgTapeIF = nullptr;
    std::array<QRadioButton*, 2> tapeIfItems{};

    // Display
    QComboBox* CbDispMode = nullptr;
    QLabel* LblHalfpass = nullptr;
    QComboBox* CbHalfpass = nullptr;
    QComboBox* CbSizeFS = nullptr;
    QComboBox* CbFitFS = nullptr;
    QCheckBox* CheckInfoFS = nullptr;
    QComboBox* CbColor = nullptr;
    QLabel* LblPallette = nullptr;
    QComboBox* CbPallette = nullptr;
    std::array<QLabel*, 4> attrLabels{};
    std::array<QComboBox*, 4> attrPickers{};   // CbAttr00, CbAttr01, CbAttr10, CbAttr11
    QCheckBox* CheckIntVideoCPU = nullptr;
    QSpinBox* SpinBorderSize = nullptr;

    // Sound
    QRadioButton* RadioWO = nullptr;
    QRadioButton* RadioDS = nullptr;
    QComboBox* CbAudioDevice = nullptr;
    QSlider* TrackVolumeSpeaker = nullptr;
    QSlider* TrackVolumeTape = nullptr;
    QSlider* TrackVolumeMusicIF = nullptr;
    QLabel* LblVolumeMusicIF = nullptr;
    QCheckBox* CheckMute = nullptr;
    QLabel* LblMusicIF = nullptr;
    QComboBox* CbMusicIF = nullptr;

    // Controls
    QCheckBox* CheckAZ = nullptr;
    QCheckBox* CheckNumpad = nullptr;
    QCheckBox* CheckExtMato = nullptr;
    QRadioButton* RbBsMapDel = nullptr;
    QRadioButton* RbBsMapLeft = nullptr;
    QComboBox* CbEnterMap = nullptr;
    QGroupBox* GbMouse = nullptr;
    QComboBox* CbMouse = nullptr;
    QCheckBox* CheckMouseHideCursor = nullptr;
    QSlider* TrackMouseSensitivity = nullptr;
    QCheckBox* CheckJoyK3 = nullptr;
    QCheckBox* CheckJoyK4 = nullptr;
    QPushButton* BtnJoyK3 = nullptr;
    QPushButton* BtnJoyK4 = nullptr;
    QLabel* LblJoyTypeK3 = nullptr;
    QLabel* LblJoyTypeK4 = nullptr;
    QLabel* LblMouseSensitivity = nullptr;

    // ROM packages
    QComboBox* CbRomPackage = nullptr;
    class QTreeWidget* LvRomFileList = nullptr;
    QToolButton* SbRomPackageSave = nullptr;
    QToolButton* SbRomPackageDel = nullptr;
    QToolButton* SbRomFileAdd = nullptr;
    QToolButton* SbRomFileDel = nullptr;
    QToolButton* SbSaveAllAsOne = nullptr;

    // Storages
    QCheckBox* CheckRaom = nullptr;
    QGroupBox* GbRaom = nullptr;
    QComboBox* CbRaomVer = nullptr;
    QComboBox* CbRaomPkg = nullptr;
    QLineEdit* EditRaom = nullptr;
    QLabel* LblRaomSizesVal = nullptr;
    QCheckBox* CheckKzdEnable = nullptr;
    QCheckBox* CheckKzdWp = nullptr;
    QLineEdit* EditKzd = nullptr;
    QRadioButton* RadioKzdK3 = nullptr;
    QRadioButton* RadioKzdK4 = nullptr;
    QCheckBox* Check30Enable = nullptr;
    QCheckBox* Check30Wp = nullptr;
    QLineEdit* Edit30 = nullptr;
    QCheckBox* Check32Enable = nullptr;
    QGroupBox* Gb32 = nullptr;
    QCheckBox* Check32SD = nullptr;
    std::array<QCheckBox*, 4> drivesWp{};     // Check32aWp .. Check32dWp
    std::array<QLineEdit*, 4> drivesEdit{};   // Edit32A .. Edit32D
    QLineEdit* EditRootPath = nullptr;
    QGroupBox* GbKzd = nullptr;
    QGroupBox* Gb30 = nullptr;

    // Printers
    QComboBox* CbPrtDevice = nullptr;
    QCheckBox* CheckOnLpt = nullptr;
    QCheckBox* CheckCentronicsInvData = nullptr;
    QRadioButton* RbCentronicsNorm = nullptr;
    QRadioButton* RbCentronicsToFile = nullptr;
    QComboBox* CbCentronicsConn = nullptr;
    QLineEdit* EditCentronicsFile = nullptr;
    QLabel* ImgCentronicsConnInfo = nullptr;

    // Others
    QCheckBox* CheckMh102 = nullptr;
    QCheckBox* CheckApu8231 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* NewPage(Page page, const char* name, const char* caption, const char* hint);
    void BuildFrame();
    void BuildGeneralPage();
    void SelectStoredLanguage();   // the list's entry of the language the settings keep, or none
    void BuildModelPage();
    void BuildDisplayPage();
    void BuildSoundPage();
    void BuildControlPage();
    void BuildRomPackagesPage();
    void BuildStoragesPages();
    void BuildPrinterPage();
    void BuildOthersPage();
    void RunShowHandler(int page);
    void SwitchDeviceOff(int code, int connector);
    void PrinterSwitchedOff();
    void MouseSwitchedOff();
    void EnablePrinterControls();
    void EnableMouseControls();
    void RefreshPackageLists();
    bool ClaimOnBox(QCheckBox* box, int connector, int code, const std::vector<QWidget*>& group);
    DriveSlots Drives() const;
    void ShowDrives(const DriveSlots& drives);
    int DriveOf(QObject* sender) const;

    std::unique_ptr<FileTypeRegistry> fileTypes_;
    SoundDeviceSource* soundDevices_ = nullptr;
    FolderChooser folderChooser_;
    bool musicIfGuard_ = false;
    bool joyGuard_ = false;
    bool mouseGuard_ = false;
    bool printerGuard_ = false;
    bool kzdGuard_ = false;
    bool p30Guard_ = false;
    bool p32Guard_ = false;
    bool sdGuard_ = false;
    // the controls each enabling box switches
    std::vector<QWidget*> kzdControls_, p30Controls_, p32Controls_, sdControls_, raomControls_;
    std::array<QToolButton*, kPmd32Drives> drivesOpen_{}, drivesNew_{}, drivesEject_{};
};
