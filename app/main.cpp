#include "form/FMainForm.h"
#include "platform/TApplication.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    if (const QString problem = Application::displayProblem(argc, argv); !problem.isEmpty()) {
        std::fprintf(stderr, "dciedit: %s\n", qPrintable(problem));
        return 1;
    }
    Application::choosePlatform();
    // The launcher's name, by which a desktop (a dock, a task bar) finds the running window's.
    QGuiApplication::setDesktopFileName(QStringLiteral(DCIEDIT_APP_ID));
    Application::GuardedApplication app(argc, argv);
    Application::initialise();
    TMainForm MainForm;
    MainForm.show();
    return Application::GuardedApplication::exec();
}
