#pragma once
// What the benchmarks of windows share: the application on the offscreen platform and dialogs
// answered at once, besides what every benchmark shares (bench_process.h).

#include <QApplication>
#include <QString>

#include <string>

#include "bench/bench_process.h"
#include "common/ui/file_dialogs.h"
#include "common/ui/message_box.h"

namespace bench {

// The application, made at the first call, on the offscreen platform unless one is chosen.
inline QApplication* App()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform tells of every window it cannot raise.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

// While it lives, every file dialog chooses the path it holds and every box is answered OK.
class AnsweredDialogs {
public:
    AnsweredDialogs()
    {
        boxes_ = SetMessageBoxRunner([](QWidget*, const MessageBoxRequest&) { return BoxResult::Ok; });
        dialogs_ = SetFileDialogRunner([this](QWidget*, FileDialogRequest&, QString& chosen) {
            chosen = QString::fromStdString(path);
            return true;
        });
    }
    ~AnsweredDialogs()
    {
        SetMessageBoxRunner(boxes_);
        SetFileDialogRunner(dialogs_);
    }
    AnsweredDialogs(const AnsweredDialogs&) = delete;
    AnsweredDialogs& operator=(const AnsweredDialogs&) = delete;

    std::string path;

private:
    MessageBoxRunner boxes_;
    FileDialogRunner dialogs_;
};

// A window shown, its file dialogs choosing path.
template <class Form>
struct ShownWindow {
    explicit ShownWindow(const std::string& path)
    {
        dialogs.path = path;
        form.show();
        QApplication::processEvents();
    }

    QApplication* app = App();   // before the window
    AnsweredDialogs dialogs;
    Form form;
};

}  // namespace bench
