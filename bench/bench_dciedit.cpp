// Each figure beside its baseline, measured in the same run: Open against Scintilla's own
// SCI_SETTEXT of the same text (prepared, storage made once, no undo kept), Save against a plain
// write with the syncs a safe save needs, a navigation key at the end of 100 MiB against one at the
// end of 1 KiB, and the other operations a user makes on a big text against the editor component's
// own primitive on the same text; Open and Save in turn with their floors, in the same
// iterations. (Start-up is timed as whole processes by bench_startup.) The argument's low bit
// picks the worst text (every byte above 0x7F); the rest is the size.

#include "BenchFixtures.h"
#include "form/FMainForm.h"
#include "platform/TApplication.h"
#include "tests/support/WholeText.h"
#include "textfile/CodePage.h"
#include "textfile/LineBreaks.h"
#include "textfile/TemplateFile.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <Qsci/qsciscintilla.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fcntl.h>

namespace {

constexpr int64_t kWorst = 1;
// Template files are a few KiB to a few hundred; the large sizes are the text's worst cases.
const size_t kSizes[] = {4u << 10, 32u << 10, 100u << 10, 1u << 20, 10u << 20};
constexpr size_t kLargest = 100u << 20;

size_t sizeOf(const benchmark::State& state) { return size_t(state.range(0) & ~kWorst); }
bool worstOf(const benchmark::State& state) { return state.range(0) & kWorst; }
std::string fileOf(const benchmark::State& state) {
    return generatedFile(sizeOf(state), worstOf(state));
}
void label(benchmark::State& state) {
    state.SetLabel(sizeName(sizeOf(state)) + (worstOf(state) ? " worst" : ""));
}

// Paints the widget now, as the screen would at the next frame.
void paintNow(QWidget* widget) {
    widget->repaint();
    QCoreApplication::processEvents();
}

// The text as the editor holds it, for the baselines.
std::string editorUtf8(const std::string& path) {
    return textfile::readTemplateFileForEditor(path, size_t(1) << 30);
}

// A bare QScintilla as the baselines use it: a document without styles as the memo's, UTF-8,
// CR LF breaks, shown. So the floor is the component's own cost of the same text, and the
// figure is the load's own work.
struct BareEditor {
    QsciScintilla editor;
    BareEditor() {
        useStylelessDocument(editor);
        editor.setUtf8(true);
        editor.SendScintilla(QsciScintillaBase::SCI_SETEOLMODE, QsciScintillaBase::SC_EOL_CRLF);
        editor.resize(687, 400);
        editor.show();
    }
    // Scintilla taking a prepared text at its fastest: storage made once, no undo kept, no
    // change notified (QScintilla would copy the text into a QString for accessibility).
    void setText(const std::string& utf8) {
        const long events = editor.SendScintilla(QsciScintillaBase::SCI_GETMODEVENTMASK);
        editor.SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, 0UL);
        editor.SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0UL);
        editor.SendScintilla(QsciScintillaBase::SCI_CLEARALL);
        editor.SendScintilla(QsciScintillaBase::SCI_ALLOCATE, utf8.size() + 1);
        editor.SendScintilla(QsciScintillaBase::SCI_SETTEXT, 0UL, utf8.c_str());
        editor.SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 1UL);
        editor.SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, events);
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(&editor, &press);
    }
};

// The editor's window with a text, shown and active, as a user has it.
struct ShownForm {
    TMainForm form;
    ShownForm() {
        form.show();
        QApplication::setActiveWindow(&form);
        form.CodeTemp->setFocus();
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(form.CodeTemp, &press);
    }
};

// Ours and its floor in turn, each iteration timing both, so that a slow moment of the machine
// (they come and go over minutes here) falls on both alike. The figure's time is ours; the
// floor's goes into the counter "floor", in seconds an iteration.
// `settle`, untimed between them, waits for what ours left to finish after it returned.
template <class Ours, class Floor, class Settle = void (*)()>
void inTurn(
    benchmark::State& state, Ours ours, Floor floor, Settle settle = [] {}) {
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    double floorSeconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        ours();
        const double oursSeconds = seconds(Clock::now() - start);
        settle();
        const auto floorStart = Clock::now();
        floor();
        floorSeconds += seconds(Clock::now() - floorStart);
        state.SetIterationTime(oursSeconds);
    }
    state.counters["floor"] = benchmark::Counter(floorSeconds, benchmark::Counter::kAvgIterations);
    label(state);
}

void BM_Open(benchmark::State& state) {
    const std::string path = fileOf(state);
    TMainForm form;
    form.show();
    const std::string utf8 = editorUtf8(path);
    BareEditor bare;
    inTurn(
        state,
        [&] {
            form.CodeTemp->clear();
            form.CodeTemp->loadFromFile(QString::fromStdString(path));
            paintNow(form.CodeTemp->viewport());
        },
        [&] {
            bare.setText(utf8);
            paintNow(bare.editor.viewport());
        });
}

// The floor: a plain write of the same bytes with what makes any save durable: the file
// synced, renamed over the old one, the folder synced.
void BM_Save(benchmark::State& state) {
    const std::string path = fileOf(state);
    const std::string target = path + ".saved";
    TMainForm form;
    form.CodeTemp->loadFromFile(QString::fromStdString(path));
    const std::string bytes = textfile::readTemplateFile(path, size_t(1) << 30);
    const std::string plain = path + ".plain", temp = plain + ".tmp";
    const std::string folder = plain.substr(0, plain.rfind('/'));
    inTurn(
        state, [&] { form.CodeTemp->saveToFile(QString::fromStdString(target)); },
        [&] {
            const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
            ::fsync(fd);
            ::close(fd);
            ::rename(temp.c_str(), plain.c_str());
            const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
            ::fsync(dir);
            ::close(dir);
        },
        // The old file ours replaced is freed on another thread once the save has returned:
        // the floor's time is not to hold it.
        textfile::waitUntilReplacedFilesClosed);
    ::unlink(target.c_str());
    ::unlink(plain.c_str());
}

// Up and Down in turn at the end of the text, through the window's whole key path: the
// shortcut lookup, the key-down handler, Scintilla's move and the repaint.
void BM_Key(benchmark::State& state) {
    ShownForm shown;
    shown.form.CodeTemp->setTextBytes(
        textfile::normaliseLineBreaks(generatedTemplate(sizeOf(state))));
    shown.form.CodeTemp->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    paintNow(&shown.form);
    bool up = true;
    for (auto _ : state) {
        shown.key(up ? Qt::Key_Up : Qt::Key_Down);
        paintNow(shown.form.CodeTemp->viewport());
        up = !up;
    }
    label(state);
}

// Paste of a text from the clipboard into an empty editor, through the Paste command, against
// Scintilla's own paste of the same text.
void BM_Paste(benchmark::State& state) {
    const QString text = QString::fromStdString(editorUtf8(fileOf(state)));
    ShownForm shown;
    for (auto _ : state) {
        state.PauseTiming();
        shown.form.CodeTemp->clear();
        QApplication::clipboard()->setText(text);
        state.ResumeTiming();
        shown.form.Paste1->execute();
        paintNow(shown.form.CodeTemp->viewport());
    }
    label(state);
}

void BM_PasteFloor(benchmark::State& state) {
    const QString text = QString::fromStdString(editorUtf8(fileOf(state)));
    BareEditor bare;
    for (auto _ : state) {
        state.PauseTiming();
        bare.setText(std::string());
        QApplication::clipboard()->setText(text);
        state.ResumeTiming();
        bare.editor.paste();
        paintNow(bare.editor.viewport());
    }
    label(state);
}

// Select all and Copy, or Cut: the window's commands against Scintilla's own.
template <bool cut> void BM_CopyAll(benchmark::State& state) {
    const std::string utf8 = editorUtf8(fileOf(state));
    ShownForm shown;
    for (auto _ : state) {
        state.PauseTiming();
        if (cut || shown.form.CodeTemp->length() == 0)
            shown.form.CodeTemp->setTextBytes(textfile::utf8ToCodePage(utf8));
        state.ResumeTiming();
        shown.key(Qt::Key_A, Qt::ControlModifier);
        (cut ? static_cast<TAction*>(shown.form.Cut1) : shown.form.Copy1)->execute();
        paintNow(shown.form.CodeTemp->viewport());
    }
    label(state);
}

template <bool cut> void BM_CopyAllFloor(benchmark::State& state) {
    const std::string utf8 = editorUtf8(fileOf(state));
    BareEditor bare;
    for (auto _ : state) {
        state.PauseTiming();
        if (cut || bare.editor.length() == 0)
            bare.setText(utf8);
        state.ResumeTiming();
        bare.editor.SendScintilla(QsciScintillaBase::SCI_SELECTALL);
        bare.editor.SendScintilla(cut ? QsciScintillaBase::SCI_CUT : QsciScintillaBase::SCI_COPY);
        paintNow(bare.editor.viewport());
    }
    label(state);
}

// Page Down, or Ctrl+End from the start, through the window's key path against the bare
// editor's own keys.
template <int key, Qt::KeyboardModifier modifier> void BM_Move(benchmark::State& state) {
    ShownForm shown;
    shown.form.CodeTemp->loadFromFile(QString::fromStdString(fileOf(state)));
    for (auto _ : state) {
        state.PauseTiming();
        shown.form.CodeTemp->SendScintilla(QsciScintillaBase::SCI_DOCUMENTSTART);
        state.ResumeTiming();
        shown.key(key, modifier);
        paintNow(shown.form.CodeTemp->viewport());
    }
    label(state);
}

template <int key, Qt::KeyboardModifier modifier> void BM_MoveFloor(benchmark::State& state) {
    BareEditor bare;
    bare.setText(editorUtf8(fileOf(state)));
    for (auto _ : state) {
        state.PauseTiming();
        bare.editor.SendScintilla(QsciScintillaBase::SCI_DOCUMENTSTART);
        state.ResumeTiming();
        bare.key(key, modifier);
        paintNow(bare.editor.viewport());
    }
    label(state);
}

// The first paint after opening a file on a single line, against the same bytes in lines of 64.
template <bool oneLine> void BM_LongLinePaint(benchmark::State& state) {
    const std::string path = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") +
                             "/dciedit-bench-line-" + (oneLine ? "one" : "short") + ".dci";
    std::string bytes(sizeOf(state), 'x');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = !oneLine && i % 66 >= 64 ? "\r\n"[i % 66 - 64] : i % 7 == 6 ? ' ' : 'x';
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    TMainForm form;
    form.show();
    for (auto _ : state) {
        form.CodeTemp->clear();
        paintNow(form.CodeTemp->viewport());
        form.CodeTemp->loadFromFile(QString::fromStdString(path));
        paintNow(form.CodeTemp->viewport());
    }
    ::unlink(path.c_str());
    label(state);
}

// Every size, and the worst text at 10 and 100 MiB; timed in turn with the floor. An iteration
// of 100 MiB takes a fifth of a second, so those run longer: in 0.3 s they would be one or two
// iterations a repetition, and the ratio one or two samples.
void sizes(benchmark::internal::Benchmark* b) {
    for (size_t size : kSizes)
        b->Arg(int64_t(size));
    b->Arg(int64_t(10u << 20) | kWorst);
    b->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(0.3);
}
void largestSizes(benchmark::internal::Benchmark* b) {
    b->Arg(int64_t(kLargest))->Arg(int64_t(kLargest) | kWorst);
    b->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.5);
}

void one(benchmark::internal::Benchmark* b, size_t size) {
    b->Arg(int64_t(size))->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.3);
}

BENCHMARK(BM_Open)->Apply(sizes);
BENCHMARK(BM_Open)->Apply(largestSizes);
BENCHMARK(BM_Save)->Apply(sizes);
BENCHMARK(BM_Save)->Apply(largestSizes);
BENCHMARK(BM_Key)->Arg(1 << 10)->Arg(100 << 20)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Paste)->Apply([](auto* b) { one(b, 10u << 20); });
BENCHMARK(BM_PasteFloor)->Apply([](auto* b) { one(b, 10u << 20); });
BENCHMARK(BM_CopyAll<false>)->Name("BM_Copy")->Apply([](auto* b) { one(b, 100u << 20); });
BENCHMARK(BM_CopyAllFloor<false>)->Name("BM_CopyFloor")->Apply([](auto* b) { one(b, 100u << 20); });
BENCHMARK(BM_CopyAll<true>)->Name("BM_Cut")->Apply([](auto* b) { one(b, 10u << 20); });
BENCHMARK(BM_CopyAllFloor<true>)->Name("BM_CutFloor")->Apply([](auto* b) { one(b, 10u << 20); });
BENCHMARK(BM_Move<Qt::Key_PageDown, Qt::NoModifier>)->Name("BM_PageDown")->Apply([](auto* b) {
    one(b, 100u << 20);
});
BENCHMARK(BM_MoveFloor<Qt::Key_PageDown, Qt::NoModifier>)
    ->Name("BM_PageDownFloor")
    ->Apply([](auto* b) { one(b, 100u << 20); });
BENCHMARK(BM_Move<Qt::Key_End, Qt::ControlModifier>)->Name("BM_CtrlEnd")->Apply([](auto* b) {
    one(b, 100u << 20);
});
BENCHMARK(BM_MoveFloor<Qt::Key_End, Qt::ControlModifier>)
    ->Name("BM_CtrlEndFloor")
    ->Apply([](auto* b) { one(b, 100u << 20); });
BENCHMARK(BM_LongLinePaint<true>)->Name("BM_OneLine")->Apply([](auto* b) { one(b, 1u << 20); });
BENCHMARK(BM_LongLinePaint<false>)->Name("BM_ShortLines")->Apply([](auto* b) { one(b, 1u << 20); });

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    Application::initialise();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
