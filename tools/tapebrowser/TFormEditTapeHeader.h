#pragma once
// The tape header dialog: a small modal dialog in which the user sets a block's file number,
// type, name and start address; the length is shown, never edited. A thin layer over
// TapeHeaderForm (tape_header_form.h), which holds the values, the radix switch and the checks.
// Created once with the tape browser and reused: it keeps its radix, texts and enabled fields
// between uses, so each caller sets every field it uses before showing it.

#include <cstdint>
#include <functional>

#include <QDialog>

#include "tape_header_form.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TFormEditTapeHeader : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kSection = "FormEditTapeHeader";

    explicit TFormEditTapeHeader(QWidget* parent = nullptr);

    // Keeps both values and shows them in the current radix.
    void SetValues(int start, int length);
    // Up to date once the dialog closed with OK.
    void GetValues(uint16_t& start, uint16_t& length) const { form_.GetValues(start, length); }

    // Shows the dialog modally through the runner (exec() unless a test installed its own);
    // the dialog's result.
    int Run();
    using Runner = std::function<int(TFormEditTapeHeader& dialog)>;
    // Installs the runner (an empty one restores exec()) and returns the one it replaces.
    static Runner SetRunner(Runner runner);

    // ---- Handlers ----
    // bySender: a click of the box (the texts were still in the other radix), or the show.
    void CheckHexClick(bool bySender);
    void BtnOKClick();                 // closes with OK only when the three checks pass

    // The fields the callers fill and read
    QLineEdit* MeNumber;
    QLineEdit* EditType;
    QLineEdit* EditName;
    QLineEdit* MeStart;
    QLineEdit* MeLength;
    QCheckBox* CheckHex;
    QPushButton* BtnOK;
    QPushButton* BtnCancel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowValues();

    TapeHeaderForm form_;
    QLabel* LblNumber;
    QLabel* LblType;
    QLabel* LblName;
    QLabel* LblStart;
    QLabel* LblLength;
};
