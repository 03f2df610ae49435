#pragma once
// The one QApplication of a widget test program, made on first use on the offscreen
// platform (unless the environment names another).

#include <QApplication>

inline QApplication* TestApp() {
    static int argc = 1;
    static char name[] = "common_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return app;
}
