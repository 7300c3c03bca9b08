// Resident memory a file costs once opened, above an empty editor, in bytes per byte of file.
// One file a process, so that each peak is its own: bench_memory SIZE [floor] [worst]

#include "BenchFixtures.h"
#include "form/FMainForm.h"
#include "platform/TApplication.h"
#include "tests/support/WholeText.h"
#include "textfile/LineBreaks.h"
#include "textfile/TemplateFile.h"

#include <QApplication>
#include <Qsci/qsciscintilla.h>
#include <cstdio>
#include <fstream>

namespace {

// Peak resident set (VmHWM) and current (VmRSS), in bytes.
long statusField(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string key;
    long kib = 0;
    while (status >> key) {
        if (key == field) {
            status >> kib;
            return kib * 1024;
        }
        status.ignore(1 << 10, '\n');
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Application::initialise();
    const size_t size = argc > 1 ? std::stoul(argv[1]) : (10u << 20);
    bool floor = false, worst = false;
    for (int i = 2; i < argc; ++i) {
        floor = floor || std::string(argv[i]) == "floor";
        worst = worst || std::string(argv[i]) == "worst";
    }
    const std::string path = generatedFile(size, worst);
    // The floor: a bare QScintilla with the memo's kind of document, given the editor's text,
    // prepared beforehand.
    const std::string bytes =
        floor ? textfile::readTemplateFileForEditor(path, size_t(1) << 30) : std::string();
    TMainForm form;
    QsciScintilla bare;
    useStylelessDocument(bare);
    bare.setUtf8(true);
    QWidget* shown = floor ? static_cast<QWidget*>(&bare) : &form;
    shown->show();
    shown->repaint();
    QCoreApplication::processEvents();
    // Reset the peak to what stands now, so that only the open counts.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = statusField("VmRSS:");
    if (floor) {
        bare.SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0UL);
        bare.SendScintilla(QsciScintillaBase::SCI_ALLOCATE, bytes.size() + 1);
        bare.SendScintilla(QsciScintillaBase::SCI_SETTEXT, 0UL, bytes.c_str());
    } else
        form.CodeTemp->loadFromFile(QString::fromStdString(path));
    shown->repaint();
    QCoreApplication::processEvents();
    const long peak = statusField("VmHWM:");
    const long after = statusField("VmRSS:");
    std::printf("%zu %.2f %.2f\n", size, double(peak - before) / double(size),
                double(after - before) / double(size));
    return 0;
}
