// An edit a user makes by hand at the end of 100 MiB against the same edit at its start: a
// typed character, Enter, Backspace, Delete, and Paste of one line, through the window's whole
// key path and the repaint. Each edit is undone, untimed, after it is timed, so that the text
// stays the same. Run on the offscreen platform the accessibility bridge is off; run on an X
// display with the bridge on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 and an AT-SPI bus), as a screen
// reader user has it. The counter "bridge" says which it was.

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
#include <memory>

namespace {

enum Edit : int64_t { Character, Enter, Backspace, Delete, PasteLine };
enum Place : int64_t { Start, End };

constexpr size_t kSize = size_t(100) << 20;

// The window with 100 MiB of text, made once for every row: the text ends in a short line, so
// that the caret can stand inside a line at either end.
struct Window {
    TMainForm form;
    Window() {
        form.CodeTemp->setTextBytes(textfile::normaliseLineBreaks(generatedTemplate(kSize)) +
                                    "end.");
        form.show();
        form.activateWindow();
        form.CodeTemp->setFocus();
        QApplication::clipboard()->setText(QStringLiteral("  inc(i);\r\n"));
        QCoreApplication::processEvents();
    }
    long send(unsigned message, unsigned long w = 0, long l = 0) {
        return form.CodeTemp->SendScintilla(message, w, l);
    }
    void key(int key, const QString& text = QString()) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(form.CodeTemp, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(form.CodeTemp, &release);
    }
};

// Made at the first row, and gone before the application is.
std::unique_ptr<Window> shownWindow;

Window& window() {
    if (!shownWindow)
        shownWindow = std::make_unique<Window>();
    return *shownWindow;
}

void BM_Edit(benchmark::State& state) {
    Window& w = window();
    const auto edit = Edit(state.range(0));
    // Inside the first line ("b|egin") or the last ("end|."), so that each edit has a
    // character on either side of the caret.
    const long caret = state.range(1) == Start ? 1 : w.send(QsciScintillaBase::SCI_GETLENGTH) - 1;
    for (auto _ : state) {
        state.PauseTiming();
        w.send(QsciScintillaBase::SCI_GOTOPOS, caret);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        switch (edit) {
        case Character: w.key(Qt::Key_X, QStringLiteral("x")); break;
        case Enter: w.key(Qt::Key_Return, QStringLiteral("\r")); break;
        case Backspace: w.key(Qt::Key_Backspace); break;
        case Delete: w.key(Qt::Key_Delete); break;
        case PasteLine: w.form.Paste1->execute(); break;
        }
        w.form.CodeTemp->viewport()->repaint();
        QCoreApplication::processEvents();
        state.PauseTiming();
        w.send(QsciScintillaBase::SCI_UNDO);
        state.ResumeTiming();
    }
    state.counters["bridge"] = QAccessible::isActive() ? 1 : 0;
}

BENCHMARK(BM_Edit)
    ->ArgsProduct({{Character, Enter, Backspace, Delete, PasteLine}, {Start, End}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(0.3);

} // namespace

int main(int argc, char** argv) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Application::initialise();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    shownWindow.reset();
    return 0;
}
