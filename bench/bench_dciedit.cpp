// Each figure beside its baseline, measured in the same run: Open against Scintilla's own
// SCI_SETTEXT of the same normalised bytes, Save against a plain write, sync and rename, a
// navigation key at the end of 10 MiB against one at the end of 1 KiB. (Start-up is timed as
// whole processes by bench_startup.)

#include "BenchFixtures.h"
#include "form/FMainForm.h"
#include "platform/TApplication.h"
#include "textfile/CodePage.h"
#include "textfile/LineBreaks.h"
#include "textfile/TemplateFile.h"

#include <Qsci/qsciscintilla.h>
#include <QApplication>
#include <QKeyEvent>
#include <benchmark/benchmark.h>
#include <fcntl.h>

namespace {

const size_t kSizes[] = {100u << 10, 1u << 20, 10u << 20, 100u << 20};

// Paints the widget now, as the screen would at the next frame.
void paintNow(QWidget* widget) {
    widget->repaint();
    QCoreApplication::processEvents();
}

void BM_Open(benchmark::State& state) {
    const std::string path = generatedFile(size_t(state.range(0)));
    TMainForm form;
    form.show();
    for (auto _ : state) {
        form.CodeTemp->clear();
        form.CodeTemp->loadFromFile(QString::fromStdString(path));
        paintNow(form.CodeTemp->viewport());
    }
    state.SetLabel(sizeName(size_t(state.range(0))));
}

void BM_OpenFloor(benchmark::State& state) {
    const std::string path = generatedFile(size_t(state.range(0)));
    const std::string normalised =
        textfile::normaliseLineBreaks(textfile::readTemplateFile(path, size_t(1) << 30));
    QsciScintilla editor;
    editor.show();
    for (auto _ : state) {
        editor.SendScintilla(QsciScintillaBase::SCI_CLEARALL);
        editor.SendScintilla(QsciScintillaBase::SCI_SETTEXT, 0UL, normalised.c_str());
        paintNow(editor.viewport());
    }
    state.SetLabel(sizeName(size_t(state.range(0))));
}

void BM_Save(benchmark::State& state) {
    const std::string path = generatedFile(size_t(state.range(0)));
    const std::string target = path + ".saved";
    TMainForm form;
    form.CodeTemp->loadFromFile(QString::fromStdString(path));
    for (auto _ : state)
        form.CodeTemp->saveToFile(QString::fromStdString(target));
    ::unlink(target.c_str());
    state.SetLabel(sizeName(size_t(state.range(0))));
}

void BM_SaveFloor(benchmark::State& state) {
    const std::string bytes = textfile::readTemplateFile(generatedFile(size_t(state.range(0))),
                                                         size_t(1) << 30);
    const std::string target = generatedFile(size_t(state.range(0))) + ".plain";
    for (auto _ : state) {
        const std::string temp = target + ".tmp";
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
        ::fsync(fd);
        ::close(fd);
        ::rename(temp.c_str(), target.c_str());
    }
    ::unlink(target.c_str());
    state.SetLabel(sizeName(size_t(state.range(0))));
}

// Up and Down in turn at the end of the text, through the window's whole key path: the
// shortcut lookup, the key-down handler, Scintilla's move and the repaint.
void BM_Key(benchmark::State& state) {
    TMainForm form;
    form.show();
    QApplication::setActiveWindow(&form);
    form.CodeTemp->setFocus();
    form.CodeTemp->setTextBytes(textfile::normaliseLineBreaks(
        generatedTemplate(size_t(state.range(0)))));
    form.CodeTemp->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    paintNow(&form);
    bool up = true;
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, up ? Qt::Key_Up : Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(form.CodeTemp, &press);
        paintNow(form.CodeTemp->viewport());
        up = !up;
    }
    state.SetLabel(sizeName(size_t(state.range(0))));
}

void sizes(benchmark::internal::Benchmark* b) {
    for (size_t size : kSizes)
        b->Arg(int64_t(size));
    b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.3);
}

BENCHMARK(BM_Open)->Apply(sizes);
BENCHMARK(BM_OpenFloor)->Apply(sizes);
BENCHMARK(BM_Save)->Apply(sizes);
BENCHMARK(BM_SaveFloor)->Apply(sizes);
BENCHMARK(BM_Key)->Arg(1 << 10)->Arg(10 << 20)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                     : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    Application::initialise();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
