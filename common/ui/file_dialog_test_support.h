#pragma once
// Tests only: a user at Qt's file dialog, and what may already lie under the name they type.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace filedialogtest {

// What lies under a name before the user types it.
enum class Lies { kNothing, kFifo, kLinkToFifo, kFile, kHeldFile };

// Puts it there. A held file is a regular file this process keeps open: its descriptor comes
// back (to be closed by the test), otherwise -1.
inline int MakeWhatLies(Lies lies, const std::string& path)
{
    switch (lies) {
    case Lies::kNothing:
        break;
    case Lies::kFifo:
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
        break;
    case Lies::kLinkToFifo:
        EXPECT_EQ(::mkfifo((path + "-fifo").c_str(), 0600), 0) << path;
        EXPECT_EQ(::symlink((path + "-fifo").c_str(), path.c_str()), 0) << path;
        break;
    case Lies::kFile:
    case Lies::kHeldFile: {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0) << path;
        if (lies == Lies::kHeldFile)
            return fd;
        if (fd >= 0)
            ::close(fd);
        break;
    }
    }
    return -1;
}

// The typed name with "<fd>" replaced by the held descriptor.
inline QString Typed(const char* typed, int heldFd)
{
    return QString::fromUtf8(typed).replace(QStringLiteral("<fd>"), QString::number(heldFd));
}

// Stands in for the user at the next modal file dialog: types the name over what its name box
// holds and presses Enter. A question the dialog asks then is answered Yes and its text kept in
// question. A dialog still open afterwards is cancelled, as a failure.
class FileDialogUser {
public:
    QString question;

    void TypesAndAccepts(const QString& name)
    {
        QTimer::singleShot(0, [this, name] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            auto* edit = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
            if (!edit) {
                ADD_FAILURE() << "no file dialog with a name box";
                if (QWidget* shown = QApplication::activeModalWidget())
                    shown->close();
                return;
            }
            // The dialog follows the typed name with the list's selection only in a name box
            // that has the focus, as a user's has.
            dialog->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
            edit->setFocus();
            EXPECT_TRUE(edit->hasFocus());
            edit->selectAll();
            QTest::keyClicks(edit, name);
            QTimer::singleShot(0, dialog, [this] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    question = box->text();
                    box->button(QMessageBox::Yes)->click();
                }
            });
            QTest::keyClick(edit, Qt::Key_Return);
            QTimer::singleShot(0, dialog, [dialog] {
                if (dialog->isVisible()) {
                    ADD_FAILURE() << "the dialog took no name";
                    dialog->reject();
                }
            });
        });
    }
};

}  // namespace filedialogtest
