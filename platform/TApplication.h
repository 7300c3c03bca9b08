#pragma once

#include <QApplication>
#include <QString>

class QWidget;
#include <exception>
#include <utility>

// The application object's part that the window relies on: its title and its one error handler.
namespace Application {

// Chooses the window system before the application object is made. On a Wayland desktop the
// program runs through XWayland where there is one: a Wayland window can neither place itself
// nor tell where it is, which the window's stored position and the band's float and dock-back
// need. A platform the user chose (QT_QPA_PLATFORM, -platform) stands.
void choosePlatform();

// Why the window could not be shown, as one line for the terminal, or an empty string: no
// display at all, or an X display that does not answer. Qt would end the program with advice
// to reinstall it, which would not help. A platform the user chose stands unchecked.
QString displayProblem(int argc, char* argv[]);

// Keeps the threads' address space small, before any thread starts: a process near its
// address-space limit (ulimit -v, prlimit --as) must keep room to tell the user so, and an
// allocation that fails on one of Qt's own threads (the file dialog's, its pool's) ends the
// program. glibc would reserve 64 MiB for each thread's own heap; they share the one heap.
void shareOneHeap();

// Sets up the process: the title, the icon, file-size limits reported as write errors, and
// stacks of a few megabytes for Qt's pooled threads rather than eight.
void initialise();

// The title: the executable's file name without its folder and without everything from its
// first ".", every letter after the first in lower case.
QString title();
QString titleFromExecutable(const QString& executablePath);

// The text the error box shows: the message, with "." appended when its last character sorts
// above ".".
QString messageForBox(const QString& message);

// The application's main window: the first form made. Dialogs and boxes belong to it, never
// to whatever happens to be active, which under a window manager may be nothing for a moment.
QWidget* mainWindow();
void setMainWindow(QWidget* window);
// Makes the main window active again once a dialog or box that it owned has closed.
void reactivateMainWindow();

// Releases any mouse grab and shows the error in a modal box captioned with the title.
void handleException(const std::exception& error);
// The same for a message that is no error: what the user should know.
void showMessage(const QString& message);

// The message for memory running out on the way of an edit, a copy or a repaint.
inline constexpr const char* kOutOfMemoryMessage = "Out of memory";

// The application object. Memory running out while an event is handled (the clipboard's copy
// of a text near the capacity, say) is reported and the program goes on: Qt lets no exception
// through its event loop, and would end the program.
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
};

// Runs a handler; an error it raises is reported and the program goes on. Qt lets no
// exception pass through its event loop, so every call of a handler goes through here.
template <class Handler> void call(Handler&& handler) {
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& error) {
        handleException(error);
    }
}

} // namespace Application
