// Open as the user waits for it, on an X display: the window's Open command shows the open
// dialog, xdotool types the file's name into it and presses Return (real X events through the
// X server), and the time runs from the moment the Return reaches the dialog until the editor
// has painted the loaded text and the event loop has gone to sleep for good (no wake within
// 200 ms: the caret's blink comes every 500 ms). Beside it, in the same process, the load row:
// the load and its paint alone, as the bench's Open row times them.
//
//   bench_open_dialog SIZE RUNS
// opens the bench's generated file of SIZE bytes (0: an empty file) and prints one line of JSON
// a run: the whole wait and where it went, in seconds.

#include "BenchFixtures.h"
#include "form/FMainForm.h"
#include "platform/TApplication.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr double kQuietSeconds = 0.2;

// Watches one Open: the Return into the dialog, the editor's paints, and the event loop's
// sleeps and wakes.
class OpenWatch : public QObject {
public:
    explicit OpenWatch(QWidget* viewport) : viewport_(viewport) {
        clock_.start();
        auto* dispatcher = QAbstractEventDispatcher::instance();
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                [this] { sleeps_.push_back(now()); });
        connect(dispatcher, &QAbstractEventDispatcher::awake, this,
                [this] { wakes_.push_back(now()); });
        qApp->installEventFilter(this);
    }
    double now() const { return double(clock_.nsecsElapsed()) * 1e-9; }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && returnAt_ < 0 &&
            qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                returnAt_ = now();
        }
        if (event->type() == QEvent::Hide && qobject_cast<QFileDialog*>(watched) && hiddenAt_ < 0)
            hiddenAt_ = now();
        if (event->type() == QEvent::Paint && watched == viewport_ && finishedAt_ >= 0 &&
            paintedAt_ < 0)
            paintedAt_ = now();
        return false;
    }
    // The Open command has returned: the dialog's answer taken and the file loaded.
    void finished() { finishedAt_ = now(); }
    // The first sleep after the paint that no wake ended within the quiet time.
    double idleAt() const {
        for (double sleep : sleeps_) {
            if (sleep < paintedAt_)
                continue;
            const auto wake = std::upper_bound(wakes_.begin(), wakes_.end(), sleep);
            if (wake == wakes_.end() || *wake - sleep >= kQuietSeconds)
                return sleep;
        }
        return -1;
    }
    void print(double loadRow) const {
        const double idle = idleAt();
        std::printf("{\"return_to_idle\": %.6f, \"dialog_hidden\": %.6f, \"load\": %.6f, "
                    "\"to_paint\": %.6f, \"to_idle\": %.6f, \"load_row\": %.6f}\n",
                    idle - returnAt_, hiddenAt_ - returnAt_, finishedAt_ - hiddenAt_,
                    paintedAt_ - finishedAt_, idle - paintedAt_, loadRow);
        std::fflush(stdout);
    }
    bool painted() const { return paintedAt_ >= 0; }

private:
    QWidget* viewport_;
    QElapsedTimer clock_;
    std::vector<double> sleeps_, wakes_;
    double returnAt_ = -1, hiddenAt_ = -1, finishedAt_ = -1, paintedAt_ = -1;
};

// Runs the event loop until `done` holds, checking after each wake.
template <class Condition> void waitUntil(Condition done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SIZE RUNS\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    Application::initialise();
    const QString path =
        QString::fromStdString(generatedFile(size_t(std::strtoull(argv[1], nullptr, 10))));
    TMainForm form;
    form.show();
    form.activateWindow();
    waitUntil([&] { return form.isActiveWindow(); });
    for (int run = 0; run < std::atoi(argv[2]); ++run) {
        form.CodeTemp->clear();
        QCoreApplication::processEvents();
        // The load row, as the bench's Open row times it.
        QElapsedTimer loadRow;
        loadRow.start();
        form.CodeTemp->loadFromFile(path);
        form.CodeTemp->viewport()->repaint();
        QCoreApplication::processEvents();
        const double loadRowSeconds = double(loadRow.nsecsElapsed()) * 1e-9;
        form.CodeTemp->clear();
        QCoreApplication::processEvents();

        OpenWatch watch(form.CodeTemp->viewport());
        // Once the dialog shows, the name typed and Return pressed as a user would.
        QProcess typist;
        QTimer dialogShown;
        dialogShown.setInterval(20);
        QObject::connect(&dialogShown, &QTimer::timeout, &form, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible() || !dialog->isActiveWindow())
                return;
            dialogShown.stop();
            typist.start(QStringLiteral("sh"),
                         {QStringLiteral("-c"),
                          QStringLiteral("xdotool key --clearmodifiers ctrl+a && xdotool type "
                                         "--delay 1 \"$0\" && xdotool key Return"),
                          path});
        });
        dialogShown.start();
        form.Open->execute();
        watch.finished();
        typist.waitForFinished();
        // The quiet time after the paint, and a little more, in one sleep.
        waitUntil([&] { return watch.painted(); });
        QTimer::singleShot(int(kQuietSeconds * 3000), &form, [] {});
        QElapsedTimer quiet;
        quiet.start();
        waitUntil([&] { return quiet.elapsed() > kQuietSeconds * 3000; });
        watch.print(loadRowSeconds);
    }
    return 0;
}
