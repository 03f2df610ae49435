#pragma once
// What the main window's keyboard tests share, on the offscreen platform and under a window
// manager: where a key goes, the emulated keyboard after a scan, and the keys after Alt alone.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "KeyMaps.h"
#include "Runtime.h"
#include "SystemPIO.h"
#include "TFormActionRecording.h"
#include "TFormMain.h"
#include "common/ui/file_dialogs.h"
#include "common/ui/message_box.h"

// Where the window system hands a key: the open menu, else the widget with the focus.
inline QWidget* KeyTarget()
{
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup->focusWidget() ? popup->focusWidget() : popup;
    return QApplication::focusWidget();
}

// The emulated keyboard after a scan of the host keys: columns and modifiers.
inline std::vector<uint8_t> ScannedMatrix(Runtime& runtime, const HostKeyState& keys)
{
    runtime.ControlsStep(keys);
    const SystemPIO& pio = *runtime.GetMachine().systemPio;
    std::vector<uint8_t> matrix;
    for (int column = 0; column < 16; ++column)
        matrix.push_back(pio.KeyColumn(column));
    matrix.push_back(pio.Modifiers());
    return matrix;
}

inline const std::vector<uint8_t> kNoKey(17, 0);

// Alt alone, then a command's keys that are no item's Alt+letter, or an Alt chord that runs
// nothing, then E, as the keys come from the keyboard: the item runs once (a disabled one not at
// all) and the E goes to the machine, not to the Emulation menu.
struct ShortcutAfterAlt {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;   // held with the key; with Alt among them Alt goes down again
    QAction* TFormMain::*item;         // the item the keys run; none: the keys run nothing
    bool enabled = true;               // false: the item is disabled and must not run
    // The keys come while an action recording is made, and the item asks its question in a real
    // box (Qt's own, not the tests' scripted one), answered Yes once the box has the keyboard.
    bool recording = false;
};

inline void PrintTo(const ShortcutAfterAlt& c, std::ostream* os) { *os << c.name; }

inline std::string ShortcutAfterAltName(const ::testing::TestParamInfo<ShortcutAfterAlt>& info)
{
    return info.param.name;
}

// The case's keys pressed on the shown window; folder takes the recording's file.
inline void ExpectTheMachineGetsTheKeysAfter(const ShortcutAfterAlt& c, TFormMain& window,
                                             const std::filesystem::path& folder)
{
    Runtime& runtime = window.GetRuntime();
    if (c.recording) {
        const std::string prc = (folder / "keys.prc").string();
        const FileDialogRunner previousDialogs = SetFileDialogRunner([&](QWidget*, FileDialogRequest&, QString& chosen) {
            chosen = QString::fromStdString(prc);
            return true;
        });
        QTimer::singleShot(0, &window, [] { FormActionRecording->BtnOK->click(); });
        window.MiCreatePrcClick();
        SetFileDialogRunner(previousDialogs);
        ASSERT_TRUE(window.Commands().IsRecording());
        runtime.SetRunState(Runtime::kRunning, false);
    }
    QAction* item = c.item ? window.*c.item : nullptr;
    int fired = 0;
    QMetaObject::Connection counting;
    if (item) {
        ASSERT_EQ(item->isEnabled(), c.enabled);
        counting = QObject::connect(item, &QAction::triggered, [&fired] { ++fired; });
    }
    window.activateWindow();
    window.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QApplication::processEvents();

    QTest::keyPress(KeyTarget(), Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(KeyTarget(), Qt::Key_Alt, Qt::NoModifier);
    ASSERT_TRUE(window.menuBar()->hasFocus());
    const bool alt = c.modifiers.testFlag(Qt::AltModifier);
    bool altDown = false;
    // The box's answer: Alt, still down as the box came, is let go there first.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isActiveWindow())
            return;
        if (altDown)
            QTest::keyRelease(box, Qt::Key_Alt, c.modifiers & ~Qt::AltModifier);
        altDown = false;
        box->button(QMessageBox::Yes)->click();
    });
    struct ScriptedBoxesBack {
        bool replaced;
        MessageBoxRunner scripted;
        ~ScriptedBoxesBack()
        {
            if (replaced)
                SetMessageBoxRunner(std::move(scripted));
        }
    } scriptedBack{c.recording, c.recording ? SetMessageBoxRunner({}) : MessageBoxRunner()};
    if (c.recording)
        answer.start(20);

    if (alt) {
        QTest::keyPress(KeyTarget(), Qt::Key_Alt, Qt::AltModifier);
        altDown = true;
    }
    QTest::keyPress(KeyTarget(), c.key, c.modifiers);
    QTest::keyRelease(KeyTarget(), c.key, c.modifiers);
    // After a box the window manager gives the window the activation back, and with it the
    // focus the window had as the box opened.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    if (altDown)
        QTest::keyRelease(KeyTarget(), Qt::Key_Alt, c.modifiers & ~Qt::AltModifier);
    QApplication::processEvents();
    if (item) {
        QObject::disconnect(counting);
        EXPECT_EQ(fired, c.enabled ? 1 : 0);
    }
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_FALSE(window.menuBar()->hasFocus());

    const KeyMatrixRow* e = KeyMatrixMap;
    while (e->key != Qt::Key_E)
        ++e;
    std::vector<uint8_t> pressed = kNoKey;
    pressed[e->column] = e->mask;
    QTest::keyPress(KeyTarget(), Qt::Key_E);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(ScannedMatrix(runtime, window.Keys()), pressed);
    QTest::keyRelease(KeyTarget(), Qt::Key_E);
    EXPECT_EQ(ScannedMatrix(runtime, window.Keys()), kNoKey);
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->hide();
}
