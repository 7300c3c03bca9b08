// An edit a user makes by hand at the end of 100 MiB against the same edit at its start: a
// typed character, Enter, Backspace, Delete, and Paste of one line, through the window's whole
// key path and the repaint. Each edit is undone, untimed, after it is timed, so that the text
// stays the same. Run on the offscreen platform the accessibility bridge is off; run on an X
// display with the bridge on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 and an AT-SPI bus), as a screen
// reader user has it. The counter "bridge" says which it was.
//
// The two ends are timed in turn in each iteration, in two windows holding the same text, one
// with the caret at the start and one at the end, so that neither scrolls between its edits. On
// an X display each repaint waits for the X server, and that wait comes in two lengths a sixth
// of a millisecond apart that last a second or more each: timed in rows of their own the ends
// could each fall on either, and the ratio said more of the X server than of the edit.
#include "BenchFixtures.h"
#include "form/FMainForm.h"
#include "platform/TApplication.h"
#include "textfile/LineBreaks.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <Qsci/qsciscintilla.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

namespace {

enum Edit : int64_t { Character, Enter, Backspace, Delete, PasteLine };

constexpr size_t kSize = size_t(100) << 20;

// A window with 100 MiB of text and its caret at one end, inside a line ("b|egin" at the start,
// "end|." at the end: the text ends in a short line), so that each edit has a character on
// either side of the caret.
struct Window {
    TMainForm form;
    long caret = 1;
    enum Place { Start, End };
    Window(Place place, const std::string& text, QPoint at) {
        form.CodeTemp->setTextBytes(text);
        if (place == End)
            caret = send(QsciScintillaBase::SCI_GETLENGTH) - 1;
        // Side by side, so that neither covers the other.
        form.move(at);
        form.show();
        makeReady();
    }
    long send(unsigned message, unsigned long w = 0, long l = 0) {
        return form.CodeTemp->SendScintilla(message, w, l);
    }
    // Active and focused as the window a user types in, the caret in its place, everything
    // pending done. Qt's own activation, at once: the window manager is not asked.
    void makeReady() {
        QApplication::setActiveWindow(&form);
        form.CodeTemp->setFocus();
        send(QsciScintillaBase::SCI_GOTOPOS, caret);
        QCoreApplication::processEvents();
    }
    void key(int key, const QString& text = QString()) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(form.CodeTemp, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(form.CodeTemp, &release);
    }
    void make(Edit edit) {
        switch (edit) {
        case Character: key(Qt::Key_X, QStringLiteral("x")); break;
        case Enter: key(Qt::Key_Return, QStringLiteral("\r")); break;
        case Backspace: key(Qt::Key_Backspace); break;
        case Delete: key(Qt::Key_Delete); break;
        case PasteLine: form.Paste1->execute(); break;
        }
        form.CodeTemp->viewport()->repaint();
        QCoreApplication::processEvents();
    }
};

struct Windows {
    Window start, end;
    explicit Windows(const std::string& text)
        : start(Window::Start, text, QPoint(0, 0)), end(Window::End, text, QPoint(593, 540)) {
        QApplication::clipboard()->setText(QStringLiteral("  inc(i);\r\n"));
    }
};

// Made at the first row, and gone before the application is.
std::unique_ptr<Windows> shownWindows;

Windows& windows() {
    if (!shownWindows)
        shownWindows = std::make_unique<Windows>(
            textfile::normaliseLineBreaks(generatedTemplate(kSize)) + "end.");
    return *shownWindows;
}

// The time of the edit at the end is the row's; that of the edit at the start goes into the
// counter "floor", in seconds an iteration.
void BM_Edit(benchmark::State& state) {
    Windows& w = windows();
    const auto edit = Edit(state.range(0));
    using Clock = std::chrono::steady_clock;
    const auto timed = [edit](Window& window) {
        window.makeReady();
        const auto start = Clock::now();
        window.make(edit);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        window.send(QsciScintillaBase::SCI_UNDO);
        return seconds;
    };
    double startSeconds = 0;
    for (auto _ : state) {
        startSeconds += timed(w.start);
        state.SetIterationTime(timed(w.end));
    }
    state.counters["floor"] = benchmark::Counter(startSeconds, benchmark::Counter::kAvgIterations);
    state.counters["bridge"] = QAccessible::isActive() ? 1 : 0;
}

BENCHMARK(BM_Edit)
    ->DenseRange(Character, PasteLine)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->MinTime(0.1);

} // namespace

int main(int argc, char** argv) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Application::initialise();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    shownWindows.reset();
    return 0;
}
