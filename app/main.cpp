#include "form/FMainForm.h"
#include "platform/TApplication.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    Application::choosePlatform();
    QApplication app(argc, argv);
    Application::initialise();
    TMainForm MainForm;
    MainForm.show();
    return QApplication::exec();
}
