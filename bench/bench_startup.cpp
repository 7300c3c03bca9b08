// One start of a program up to its first painted window, then out: `bench_startup dciedit`
// builds the editor's window as the program does, `bench_startup floor` a bare QMainWindow
// with a QScintilla editor. ./scripts/bench times whole processes of each, in turn.

#include "form/FMainForm.h"
#include "platform/TApplication.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>
#include <Qsci/qsciscintilla.h>
#include <cstring>
#include <memory>

namespace {

// Quits once the window has painted for the first time: the first paint of any of its widgets
// (the window itself may be covered whole by its children and get none).
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    const bool floor = argc > 1 && std::strcmp(argv[1], "floor") == 0;
    QApplication app(argc, argv);
    FirstPaint firstPaint;
    std::unique_ptr<QWidget> window;
    if (floor) {
        auto* bare = new QMainWindow;
        bare->setCentralWidget(new QsciScintilla);
        bare->resize(687, 450);
        window.reset(bare);
    } else {
        Application::initialise();
        window = std::make_unique<TMainForm>();
    }
    app.installEventFilter(&firstPaint);
    window->show();
    return app.exec();
}
