#include "form/FMainForm.h"
#include "platform/TApplication.h"
#include "textfile/CodePage.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    Application::shareOneHeap();
    if (const QString problem = Application::displayProblem(argc, argv); !problem.isEmpty()) {
        std::fprintf(stderr, "dciedit: %s\n", qPrintable(problem));
        return 1;
    }
    Application::choosePlatform();
    // The launcher's name, by which a desktop (a dock, a task bar) finds the running window's.
    QGuiApplication::setDesktopFileName(QStringLiteral(DCIEDIT_APP_ID));
    // The code page is the locale's as the program starts, decided once: its tables are made
    // now, not in the middle of a load that memory may run short for.
    (void)textfile::systemCodePage();
    Application::GuardedApplication app(argc, argv);
    Application::initialise();
    TMainForm MainForm;
    MainForm.show();
    return Application::GuardedApplication::exec();
}
