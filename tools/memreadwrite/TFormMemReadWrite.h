#pragma once
// The memory load and save dialog over MemReadWrite (mem_read_write.h), which holds its logic.
// Modal; the main window pauses the emulation around it. Created once at start-up.
//
// The main window's roads: Setup before every showing (and PrepareLoadFile for a file of no
// known kind, which may refuse it), then exec(); after an accepted load with GetRunAfterLoad
// true it puts GetRunAddress into PC and clears INTE.

#include <string>

#include <QDialog>

#include "mem_read_write.h"

class ChipMemory;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class TFormMemReadWrite : public QDialog, private MemReadWriteUi {
    Q_OBJECT
public:
    explicit TFormMemReadWrite(QWidget* parent = nullptr);
    ~TFormMemReadWrite() override;

    // direction: 0 load, anything else save.
    void Setup(int model, ChipMemory* memory, int direction);
    // Presets a load of the file: its name and its length, as if the dialog had been shown.
    // False, after the load's warning, when it is no file that can be loaded: the dialog is
    // then not to be shown.
    bool PrepareLoadFile(const std::string& path);
    bool GetRunAfterLoad() const { return logic_.GetRunAfterLoad(); }
    int GetRunAddress() const { return logic_.GetRunAddress(); }
    MemReadWrite& Logic() { return logic_; }

    // ---- Handlers ----
    void EditFileChange();
    void EditFileExit();
    void BbSelectFileClick();
    void CheckHexClick();
    void CheckRunClick();
    void BtnOKClick();

    void done(int result) override;
    void setVisible(bool visible) override;

private:
    // MemReadWriteUi
    bool AskReplace(const std::string& path) override;
    void ShowWarning(std::string_view titleKey, std::string_view messageKey) override;

    void PrepareShow();
    MemReadWrite::Fields Fields() const;
    void ReadFieldsSilently();
    void ShowValues();
    void ShowLength();
    void SaveSettings();

    MemReadWrite logic_;
    bool fileNameEdited_ = false;

    QLabel* LblFile;
    QLineEdit* EditFile;
    QToolButton* BbSelectFile;
    QLabel* LblStart;
    QLineEdit* MeStart;
    QLabel* LblLength;
    QLineEdit* MeLength;
    QLabel* LblPage;
    QLineEdit* MePage;
    QCheckBox* CheckRun;
    QLineEdit* MeRun;
    QLabel* LblReadFrom;
    QComboBox* CbReadFrom;
    QCheckBox* CheckRemap;
    QCheckBox* CheckHex;
    QPushButton* BtnOK;
    QPushButton* BtnCancel;
};

// The dialog created at start-up.
extern TFormMemReadWrite* FormMemReadWrite;
