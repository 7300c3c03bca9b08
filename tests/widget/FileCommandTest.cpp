/*
 * Drives the main form's Open and Save the way a user would and checks the editor, the status
 * panels, the error box and the bytes on disk afterwards. A test usually writes files into a
 * temporary folder, shows a fresh form, queues the dialog's answer and the error box it expects,
 * and then executes the action; the queueing comes first because the action itself raises the
 * dialog or box. Later tests leave files aside and check the limits on line length and total size,
 * through typing, pasting, dropping and other ways in. Tests with a table of cases take them from
 * the slot of the same name ending in _data, and editBy turns a row's short script into input.
 */
#include "support/FileFixtures.h"
#include "support/LargeAllocationsFail.h"
#include "support/WholeText.h"
#include "support/WidgetTestSupport.h"
#include "textfile/TemplateFile.h"

#include <QAccessible>
#include <QFileDialog>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QScrollBar>
#include <sys/resource.h>

namespace {

// Builds 254 single bytes, NUL included, followed by two CR LF breaks around a short line: 269
// bytes in all. CR and LF are left out of the run because Open turns a lone one into CR LF, so
// such a file would not come back byte for byte.
std::string allByteValues() {
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        if (b != '\r' && b != '\n')
            bytes += char(b);
    return bytes + "\r\nsecond line\r\n";
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data runs first and
// supplies the rows for its namesake. A _data slot must therefore keep the exact name of its test
// plus that suffix, or the test finds no columns to fetch.
class FileCommandTest : public QObject {
    Q_OBJECT
private slots:
    void openShowsTheFileWithCrLfBreaks_data();
    void openShowsTheFileWithCrLfBreaks();
    void cancelChangesNothing();
    void nameLongerThanThePathLimitCountsAsCancel();
    void dialogStartsAtTheRootThenAtTheCurrentFile();
    void everyByteRoundTrips();
    void typedTextOutsideTheCodePageBecomesQuestionMarks();
    void failedOpenLeavesTheEditorEmpty_data();
    void failedOpenLeavesTheEditorEmpty();
    void saveAfterAFailedOpenNeverReplacesTheFile_data();
    void saveAfterAFailedOpenNeverReplacesTheFile();
    void saveNeverGoesThroughALinkPlantedAfterAFailedOpen();
    void aFileReplacedSinceOpenTakesTheTextOnlyIfNoWider_data();
    void aFileReplacedSinceOpenTakesTheTextOnlyIfNoWider();
    void openShowsTheNewTextFromItsStartWithBarsThatScrollIt();
    void openTellsOfTheCopyAKilledSaveLeft();
    void saveBeforeAnyOpen();
    void failedSaveChangesNothing();
    void saveTwiceWritesTheSameBytes();
    void editsMakeNoLineLongerThanTheEditorLaysOut_data();
    void editsMakeNoLineLongerThanTheEditorLaysOut();
    void editsStayWithinTheCapacity_data();
    void editsStayWithinTheCapacity();
};

void FileCommandTest::openShowsTheFileWithCrLfBreaks_data() {
    QTest::addColumn<QByteArray>("onDisk");
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<int>("lines");
    // An empty file still shows one line, and saving it writes no bytes, not a break.
    QTest::newRow("empty") << QByteArray() << QByteArray() << 1;
    // The break that ends the text opens a third, empty line, hence 3 lines from two breaks.
    QTest::newRow("LF only") << QByteArray("a\nb\n") << QByteArray("a\r\nb\r\n") << 3;
    QTest::newRow("no final break") << QByteArray("a\r\nb") << QByteArray("a\r\nb") << 2;
    // LF then CR is two breaks, not one pair in reverse: each grows to CR LF, so 4 bytes become 6
    // with an empty line between a and b.
    QTest::newRow("a LF CR b") << QByteArray("a\n\rb") << QByteArray("a\r\n\r\nb") << 3;
}

void FileCommandTest::openShowsTheFileWithCrLfBreaks() {
    QFETCH(QByteArray, onDisk);
    QFETCH(QByteArray, saved);
    QFETCH(int, lines);
    TempFolder dir;
    const std::string path = dir.path("t.dci");
    writeBytes(path, onDisk.toStdString());
    auto form = shownForm();
    // Start from a dirty editor and filled panels, so that a reset can be told from a state that
    // was never touched. Open must drop the edits, clear the modified flag and panel 1, yet leave
    // the stale "4 : 2" in panel 0.
    typeInto(form->CodeTemp, QStringLiteral("unsaved edits"));
    form->StatBar->setPanelText(0, QStringLiteral("4 : 2"));
    form->StatBar->setPanelText(1, QStringLiteral("Modified"));

    answerOpenDialog(QString::fromStdString(path));
    form->Open->execute();
    QCOMPARE(form->CodeTemp->lines(), lines);
    QVERIFY(!form->CodeTemp->modified());
    QCOMPARE(form->StatBar->panelText(0), QStringLiteral("4 : 2"));
    QCOMPARE(form->StatBar->panelText(1), QString());
    QCOMPARE(form->OpenDial->fileName(), QString::fromStdString(path));

    // No dialog is answered for Save: it writes to the name that Open left in OpenDial.
    form->Save->execute();
    QCOMPARE(QByteArray::fromStdString(readBytes(path)), saved);
}

void FileCommandTest::cancelChangesNothing() {
    auto form = shownForm();
    typeInto(form->CodeTemp, QStringLiteral("edits"));
    form->StatBar->setPanelText(1, QStringLiteral("Modified"));
    // A null name plays the user's cancel. The edits, the flag and the panel must then stay
    // exactly as set above.
    answerOpenDialog(QString());
    form->Open->execute();
    QCOMPARE(form->CodeTemp->textBytes(), std::string("edits"));
    QVERIFY(form->CodeTemp->modified());
    QCOMPARE(form->StatBar->panelText(1), QStringLiteral("Modified"));
    QCOMPARE(form->OpenDial->fileName(), QString());
}

void FileCommandTest::nameLongerThanThePathLimitCountsAsCancel() {
    TempFolder dir;
    // Each part of the name within the file system's limit, the whole beyond the path limit.
    const QString part(150, 'n');
    // The two parts add 1 + 150 + 1 + 154 = 306 characters to the folder's own path. Nothing is
    // created under that name.
    const QString longName = QString::fromStdString(dir.path()) + '/' + part + '/' + part + ".dci";
    // Guards the premise: if the limit were ever raised beyond this name, the test stops here
    // instead of exercising an ordinary missing file.
    QVERIFY(longName.size() > TOpenDialog::kMaxPath);
    auto form = shownForm();
    typeInto(form->CodeTemp, QStringLiteral("kept"));
    answerOpenDialog(longName);
    form->Open->execute();
    // No error box is expected in this test, unlike for a missing file of ordinary length: the
    // text and the empty file name stay as they were before the Open.
    QCOMPARE(form->CodeTemp->textBytes(), std::string("kept"));
    QCOMPARE(form->OpenDial->fileName(), QString());
}

void FileCommandTest::dialogStartsAtTheRootThenAtTheCurrentFile() {
    TempFolder dir;
    const std::string path = dir.path("first.dci");
    writeBytes(path, "x");
    auto form = shownForm();
    // Filled by reference from the handler, so they must be declared before it and outlive the
    // Open that runs it.
    QString filter, directory;
    whenModalShows<QFileDialog>([&](QFileDialog* dialog) {
        filter = dialog->nameFilters().join(';');
        directory = dialog->directory().absolutePath();
        // The dialog is modal, so it has to be closed from within the handler for execute() to
        // return.
        dialog->reject();
    });
    form->Open->execute();
    QCOMPARE(filter, QStringLiteral("Delphi's code templates (*.dci)"));
    QCOMPARE(directory, QStringLiteral("/"));

    answerOpenDialog(QString::fromStdString(path));
    form->Open->execute();
    QString startName;
    // This third Open is cancelled too; it only reports the name the dialog came up with, which is
    // the bare file name without its folder.
    answerOpenDialog(QString(), &startName);
    form->Open->execute();
    QCOMPARE(startName, QStringLiteral("first.dci"));
    // Cancelling leaves the earlier choice in place, so a later Save would still go to that file.
    QCOMPARE(form->OpenDial->fileName(), QString::fromStdString(path));
}

void FileCommandTest::everyByteRoundTrips() {
    TempFolder dir;
    const std::string path = dir.path("all.dci");
    writeBytes(path, allByteValues());
    auto form = shownForm();
    answerOpenDialog(QString::fromStdString(path));
    form->Open->execute();
    form->Save->execute();
    // Saved without an edit between, so a difference can only come from decoding, encoding or the
    // handling of breaks.
    QCOMPARE(readBytes(path), allByteValues());

    // A round trip would also pass with a wrong but reversible mapping, so the characters shown
    // are checked as well. In Windows-1252 0x80 is U+20AC and 0x9F is U+0178, while 0xE9 and 0xFF
    // keep their own values.
    writeBytes(path, "\x80\x9F\xE9\xFF");
    answerOpenDialog(QString::fromStdString(path));
    form->Open->execute();
    QCOMPARE(form->CodeTemp->text(), QString::fromUtf8("\u20AC\u0178\u00E9\u00FF"));
}

void FileCommandTest::typedTextOutsideTheCodePageBecomesQuestionMarks() {
    TempFolder dir;
    const std::string path = dir.path("new.dci");
    auto form = shownForm();
    answerOpenDialog(QString::fromStdString(path)); // a new name: the open fails, Save creates it
    // The box must be expected before the Open, which fails because the file does not exist yet.
    ErrorBox box;
    box.expect();
    form->Open->execute();
    // The middle character, U+4E2D, has no byte in the code page; the two around it are 0xE9 and
    // 0x80.
    typeInto(form->CodeTemp, QString::fromUtf8("\u00E9\u4E2D\u20AC"));
    QTest::keyClick(form->CodeTemp, Qt::Key_Return);
    // An input method's text enters the same way.
    QInputMethodEvent composed;
    composed.setCommitString(QString::fromUtf8("\u00FC\u65E5"));
    QApplication::sendEvent(form->CodeTemp, &composed);
    // The question marks are already in the editor before any Save, so the user sees the loss as
    // it happens and not on reopening the file.
    QCOMPARE(form->CodeTemp->text(), QString::fromUtf8("\u00E9?\u20AC\r\n\u00FC?"));
    form->Save->execute();
    // Seven bytes: one for each character, two for the break that Return made.
    QCOMPARE(readBytes(path), std::string("\xE9?\x80\r\n\xFC?"));
}

void FileCommandTest::failedOpenLeavesTheEditorEmpty_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing file") << "missing.dci" << 1000 << "Cannot open file %1.";
    // The expected message has no closing full stop here: the name ends in '-' (0x2D), one code
    // below '.' (0x2E). Names ending in 'i' or 'b', as in the rows around it, get the full stop.
    QTest::newRow("ends below the full stop") << "missing-" << 1000 << "Cannot open file %1";
    QTest::newRow("a folder") << "sub" << 1000 << "Cannot open file %1.";
    // The file holds 20 bytes against a capacity of 10.
    QTest::newRow("beyond the capacity") << "big.dci" << 10 << "Text exceeds memo capacity.";
    // The line is 1,048,577 bytes long, one more than 1 << 20, while the capacity of 268,435,456
    // is far from reached: the length of the line alone refuses the file.
    QTest::newRow("a line longer than a megabyte")
        << "line.dci" << (1 << 28) << "Text exceeds memo capacity.";
    // Laying out the longest line for the first paint takes eight bytes a character, a single
    // allocation: where that fails, the Open is refused, not the text shown blank.
    QTest::newRow("a line the memory left cannot lay out")
        << "longest.dci" << (1 << 28) << "Text exceeds memo capacity.";
}

void FileCommandTest::failedOpenLeavesTheEditorEmpty() {
    QFETCH(QString, name);
    QFETCH(int, capacity);
    QFETCH(QString, message);
    TempFolder dir;
    // All the files are made for every row; the row's name picks the one to open, or one that does
    // not exist.
    writeBytes(dir.path("big.dci"), std::string(20, 'x'));
    writeBytes(dir.path("line.dci"), "short\r\n" + std::string((1 << 20) + 1, 'x') + "\r\n");
    // One byte shorter than the long line above, so its length is allowed. Laying it out needs 8 x
    // 1,048,576 bytes, twice the 4 MiB allowed to a single allocation below.
    writeBytes(dir.path("longest.dci"), std::string(1 << 20, 'x'));
    std::filesystem::create_directory(dir.path("sub"));
    const QString path = QString::fromStdString(dir.path(name.toStdString()));
    auto form = shownForm();
    form->CodeTemp->setCapacity(size_t(capacity));
    // Earlier text has to be there, so that an editor found empty afterwards shows that the failed
    // Open cleared it.
    typeInto(form->CodeTemp, QStringLiteral("abc"));
    form->StatBar->setPanelText(1, QStringLiteral("Modified"));
    ErrorBox box;
    box.expect();
    if (name == QLatin1String("sub")) {
        // A folder's name, typed, would open the folder in the dialog: choose it by code.
        whenModalShows<QFileDialog>([path](QFileDialog* dialog) {
            dialog->selectFile(path);
            // In Directory mode accept() takes a folder as the final choice; in a file mode it
            // would step into it and leave the dialog open.
            dialog->setFileMode(QFileDialog::Directory);
            // QFileDialog declares accept() protected, but it is public in QDialog. The call is
            // virtual, so QFileDialog's own version still runs.
            static_cast<QDialog*>(dialog)->accept();
        });
    } else {
        answerOpenDialog(path);
    }
    {
        // The text's storage and the load's pieces pass; a line's layout of 8 MiB does not.
        const LargeAllocationsFail memoryLeft(name == QLatin1String("longest.dci") ? size_t(4) << 20
                                                                                   : SIZE_MAX);
        // The allocation limit lasts only for this block, so the checks below run without it. The
        // other rows pass SIZE_MAX, which refuses no size.
        form->Open->execute();
    }
    // The capacity messages hold no %1, so arg() gives them back unchanged and one comparison
    // serves all rows.
    QCOMPARE(box.text, message.arg(QDir::cleanPath(path)));
    QCOMPARE(form->CodeTemp->textBytes(), std::string());
    // Only a successful Open clears this panel; after a failed one it keeps its text even though
    // the editor is empty.
    QCOMPARE(form->StatBar->panelText(1), QStringLiteral("Modified"));
}

// Files whose contents the editor never wholly received: Save must not write over them, nor
// create a file of another name in their place.
void FileCommandTest::saveAfterAFailedOpenNeverReplacesTheFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("refused by the capacity") << "capacity";
    // A kernel file whose size (4096) says more than it holds: the read stops short, silently.
    QTest::newRow("read only in part") << "short";
    QTest::newRow("name that is not UTF-8") << "name";
}

// Opens a file that cannot be taken in whole, types over what is there and saves. The Save must be
// refused with the reason, and the disk must look as it did before.
void FileCommandTest::saveAfterAFailedOpenNeverReplacesTheFile() {
    QFETCH(QString, kind);
    TempFolder dir;
    // path holds the bytes of the name on disk, typed the name as Qt shows it. They part ways only
    // for the name that is not UTF-8.
    std::string path = dir.path("big.dci");
    QString typed = QString::fromStdString(path);
    if (kind == "short") {
        path = "/sys/devices/system/cpu/online";
        if (!std::filesystem::exists(path))
            QSKIP("no /sys here");
        typed = QString::fromStdString(path);
    } else if (kind == "name") {
        path = dir.path("caf\xe9.dci");
        // The lone byte 0xE9 is not valid UTF-8, so decoding loses it and encoding the result
        // again yields another name. Open then misses the file, and a Save that trusted the name
        // would create a second one beside it.
        typed = QFile::decodeName(QByteArray::fromStdString(path));
    }
    if (kind != "short")
        writeBytes(path, std::string(20, 'x'));
    const std::string before = readBytes(path);
    auto form = shownForm();
    if (kind == "capacity")
        form->CodeTemp->setCapacity(10);
    ErrorBox openError;
    // The short read raises no box at Open, and some text does arrive; the refusal comes only at
    // Save.
    if (kind != "short")
        openError.expect();
    answerOpenDialog(typed);
    form->Open->execute();
    if (kind == "short")
        QVERIFY(!form->CodeTemp->textBytes().empty());
    typeInto(form->CodeTemp, QStringLiteral("new"));
    ErrorBox saveError;
    saveError.expect();
    form->Save->execute();
    QCOMPARE(saveError.text, QStringLiteral("Cannot save file %1 because it was %2.")
                                 .arg(typed, kind == "short" ? "read only in part" : "not opened"));
    QCOMPARE(readBytes(path), before);
    // A single entry shows that neither a file under the altered name nor a leftover of the
    // refused save was added. The kernel's file lies outside this folder, so that row skips the
    // check.
    if (kind != "short")
        QCOMPARE(dir.entries(), std::vector<std::string>{path.substr(path.rfind('/') + 1)});
    QVERIFY(form->CodeTemp->modified());
}

// A failed Open on a free name normally lets Save create the file, as the code page test above
// relies on. Here the name is no longer free by the time of the Save.
void FileCommandTest::saveNeverGoesThroughALinkPlantedAfterAFailedOpen() {
    TempFolder dir;
    const std::string path = dir.path("new.dci");
    const std::string target = dir.path("elsewhere");
    auto form = shownForm();
    ErrorBox openError;
    openError.expect();
    answerOpenDialog(QString::fromStdString(path));
    form->Open->execute();
    typeInto(form->CodeTemp, QStringLiteral("text"));
    // A link where no file was, leading to where none is yet.
    std::filesystem::create_symlink(target, path);
    // The link dangles, so a check that follows links would still report that nothing is at path,
    // and a plain create would make the file at the link's target.
    ErrorBox saveError;
    saveError.expect();
    form->Save->execute();
    QCOMPARE(saveError.text, QStringLiteral("Cannot save file %1 because it was not opened.")
                                 .arg(QString::fromStdString(path)));
    // The target must not exist: that it is still absent shows the Save did not write through the
    // link.
    QVERIFY(!std::filesystem::exists(target));
}

// Another program (or user) puts a file in place of the one opened, between Open and Save.
void FileCommandTest::aFileReplacedSinceOpenTakesTheTextOnlyIfNoWider_data() {
    // The first word says whose file takes the place, the number its mode. The opened file has
    // mode 0600, so 644 is wider and 600 is not.
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("saved");
    QTest::newRow("the user's own, no wider") << "own 600" << true;
    QTest::newRow("the user's own, readable by others") << "own 644" << false;
    QTest::newRow("another user's") << "other 600" << false;
    QTest::newRow("none: the file removed") << "removed" << true;
    // Then made readable by others by its owner: still the file the editor saved.
    QTest::newRow("the file saved, then widened") << "saved, then 644" << true;
}

void FileCommandTest::aFileReplacedSinceOpenTakesTheTextOnlyIfNoWider() {
    QFETCH(QString, replacement);
    QFETCH(bool, saved);
    // Giving a file to another user with chown takes root, so this row is skipped for ordinary
    // users.
    if (replacement.startsWith("other") && ::geteuid() != 0)
        QSKIP("another user's file needs root to make");
    TempFolder dir;
    const std::string path = dir.path("t.dci");
    writeBytes(path, "old");
    ::chmod(path.c_str(), 0600);
    auto form = shownForm();
    answerOpenDialog(QString::fromStdString(path));
    form->Open->execute();
    // The caret is at the start after Open, so the text becomes "new old".
    typeInto(form->CodeTemp, QStringLiteral("new "));
    QTest::keyClick(form->CodeTemp, Qt::Key_Shift);
    const std::string theirs = dir.path("theirs");
    if (replacement == "removed") {
        std::filesystem::remove(path);
    } else if (replacement.startsWith("saved")) {
        // The first of two saves in this row: it makes the file at path the editor's own work, so
        // the wider mode set next does not stop the second Save.
        form->Save->execute();
        ::chmod(path.c_str(), 0644);
    } else {
        writeBytes(theirs, "theirs");
        ::chmod(theirs.c_str(), replacement.endsWith("644") ? 0644 : 0600);
        if (replacement.startsWith("other"))
            QCOMPARE(::chown(theirs.c_str(), 60011, 60011), 0);
        // The replacement is made under another name, with its mode and owner set, and then moved
        // over path. Writing to path directly would keep the same file and only change its
        // contents, which is not the case under test.
        std::filesystem::rename(theirs, path);
    }
    ErrorBox box;
    if (!saved)
        box.expect();
    form->Save->execute();
    if (saved) {
        QCOMPARE(readBytes(path), std::string("new old"));
        // Masks the bits of group and others: 0644 leaves 0044, which the Save must preserve, and
        // 0600 leaves 0. The removed file is made anew with none of these bits either.
        QCOMPARE(modeOf(path) & 0077, replacement.startsWith("saved") ? 0044u : 0u);
        QVERIFY(!form->CodeTemp->modified());
    } else {
        QCOMPARE(box.text,
                 QStringLiteral("Cannot create file %1.").arg(QString::fromStdString(path)));
        // A refused Save must leave the other file's contents alone, and the editor still modified
        // so that the text is not taken for saved.
        QCOMPARE(readBytes(path), std::string("theirs"));
        QVERIFY(form->CodeTemp->modified());
    }
    // Holds for both outcomes: no temporary file stays behind, and the removed file is back under
    // its name.
    QCOMPARE(dir.entries(), std::vector<std::string>{"t.dci"});
}

// Opened over a text scrolled to its end and to the right, a file large enough to go in in
// pieces shows from its first line and column, and its bars scroll it as before.
void FileCommandTest::openShowsTheNewTextFromItsStartWithBarsThatScrollIt() {
    TempFolder dir;
    std::string text;
    // Each line is its number, 300 letters and CR LF, so 3 MiB takes about 10,280 lines. That is
    // well over the 5000 the scroll checks ask for, and the lines are wide enough to need the
    // horizontal bar.
    for (int line = 0; text.size() < (size_t(3) << 20); ++line)
        text += std::to_string(line) + std::string(300, 'x') + "\r\n";
    const std::string first = dir.path("first.dci"), second = dir.path("second.dci");
    writeBytes(first, text);
    writeBytes(second, "y" + text);
    auto form = shownForm();
    QScrollBar* down = form->CodeTemp->verticalScrollBar();
    QScrollBar* across = form->CodeTemp->horizontalScrollBar();
    form->CodeTemp->loadFromFile(QString::fromStdString(first));
    // The bars' ranges may settle only as events are handled, hence the retrying check before they
    // are moved.
    QTRY_VERIFY(down->maximum() > 5000 && across->maximum() > 0);
    down->setValue(down->maximum());
    across->setValue(across->maximum());
    QTRY_VERIFY(form->CodeTemp->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE) > 5000);

    form->CodeTemp->loadFromFile(QString::fromStdString(second));
    QCOMPARE(form->CodeTemp->textBytes().substr(0, 2), std::string("y0"));
    // Compared at once, without retrying: the view must be back at the start by the time the load
    // returns. The L suffix matters, since QCOMPARE wants both sides of one type and SendScintilla
    // returns a long.
    QCOMPARE(form->CodeTemp->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE), 0L);
    QCOMPARE(form->CodeTemp->SendScintilla(QsciScintillaBase::SCI_GETXOFFSET), 0L);
    QCOMPARE(down->value(), 0);
    QCOMPARE(across->value(), 0);
    QVERIFY(down->maximum() > 5000);
    // Dragged, each bar moves the text.
    down->setValue(100);
    QTRY_COMPARE(form->CodeTemp->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE), 100L);
    across->setValue(50);
    QTRY_COMPARE(form->CodeTemp->SendScintilla(QsciScintillaBase::SCI_GETXOFFSET), 50L);
    // Emptied, as Open empties it before it reads, it is back at the first column too.
    form->CodeTemp->clear();
    QCOMPARE(form->CodeTemp->SendScintilla(QsciScintillaBase::SCI_GETXOFFSET), 0L);
}

// A save writing a hard-linked file in place, killed halfway (here by the file-size limit's
// signal) after it has kept the old contents in the state folder.
void FileCommandTest::openTellsOfTheCopyAKilledSaveLeft() {
    TempFolder dir;
    const std::string path = dir.path("t.dci");
    const std::string state = dir.path("state");
    writeBytes(path, "old\r\n");
    // A second name for the same file. Replacing path with a new file would part the two names,
    // which is why the save has to write in place.
    QCOMPARE(::link(path.c_str(), dir.path("other.dci").c_str()), 0);
    const QByteArray stateBefore = qgetenv("XDG_STATE_HOME");
    // Points the state folder into the temporary one. It must be set before the child starts,
    // which inherits it, and stay set for the form, which looks there for the copy.
    qputenv("XDG_STATE_HOME", QByteArray::fromStdString(state));
    reportFromChild([&] {
        // The default action of SIGXFSZ ends the process. Were the signal ignored, the write would
        // merely fail with an error and the save could still tidy up after itself.
        std::signal(SIGXFSZ, SIG_DFL);
        // The copy of the old contents, 5 bytes, fits under 4096, but the 100,000 bytes of new
        // text do not, so the process dies between the two. The limit binds the child alone.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        textfile::writeTemplateFile(path, std::string(100000, 'n'));
        return std::string();
    });
    const std::vector<std::string> kept = TempFolder::entriesOf(state + "/dciedit");
    QCOMPARE(kept.size(), size_t(1));
    // The copy's name is read from the folder's listing, so the test does not depend on how it is
    // made up.
    const std::string copy = state + "/dciedit/" + kept[0];
    QCOMPARE(readBytes(copy), std::string("old\r\n"));

    auto form = shownForm();
    ErrorBox box;
    box.expect();
    answerOpenDialog(QString::fromStdString(path));
    form->Open->execute();
    QCOMPARE(box.text, QStringLiteral("A save of %1 did not finish. Its old contents are kept "
                                      "whole in %2.")
                           .arg(QString::fromStdString(path), QString::fromStdString(copy)));
    // The box is a notice, not an error: the Open itself went through, and the Save that follows
    // is accepted.
    QVERIFY(!box.critical);
    // Saved whole again, the file needs the copy no more.
    form->Save->execute();
    QCOMPARE(TempFolder::entriesOf(state + "/dciedit"), std::vector<std::string>());
    qputenv("XDG_STATE_HOME", stateBefore);
}

void FileCommandTest::saveBeforeAnyOpen() {
    auto form = shownForm();
    typeInto(form->CodeTemp, QStringLiteral("abc"));
    QTest::keyClick(form->CodeTemp, Qt::Key_Shift);
    ErrorBox box;
    box.expect();
    form->Save->execute();
    // With no file ever chosen the name is empty, and the message ends right after the space,
    // without a full stop.
    QCOMPARE(box.text, QStringLiteral("Cannot create file "));
    QVERIFY(form->CodeTemp->modified());
    QCOMPARE(form->StatBar->panelText(1), QStringLiteral("Modified"));
}

void FileCommandTest::failedSaveChangesNothing() {
    TempFolder dir;
    const std::string path = dir.path("t.dci");
    writeBytes(path, "old");
    auto form = shownForm();
    answerOpenDialog(QString::fromStdString(path));
    form->Open->execute();
    typeInto(form->CodeTemp, QStringLiteral("x"));
    QTest::keyClick(form->CodeTemp, Qt::Key_Shift);
    // The file is replaced by a folder behind the editor's back.
    std::filesystem::remove(path);
    // A folder cannot be written as a file, so the Save fails whatever rights the user has, even
    // as root.
    std::filesystem::create_directory(path);
    ErrorBox box;
    box.expect();
    form->Save->execute();
    QCOMPARE(box.text, QStringLiteral("Cannot create file %1.").arg(QString::fromStdString(path)));
    // The failed Save must keep the edit: "x" typed before the "old" that was read.
    QCOMPARE(form->CodeTemp->textBytes(), std::string("xold"));
    QVERIFY(form->CodeTemp->modified());
    QCOMPARE(form->StatBar->panelText(1), QStringLiteral("Modified"));
    QVERIFY(std::filesystem::is_directory(path));
}

void FileCommandTest::saveTwiceWritesTheSameBytes() {
    TempFolder dir;
    const std::string path = dir.path("t.dci");
    writeBytes(path, "line\n");
    auto form = shownForm();
    answerOpenDialog(QString::fromStdString(path));
    form->Open->execute();
    typeInto(form->CodeTemp, QStringLiteral("1"));
    QTest::keyClick(form->CodeTemp, Qt::Key_Shift);
    form->Save->execute();
    QCOMPARE(readBytes(path), std::string("1line\r\n"));
    QVERIFY(!form->CodeTemp->modified());
    QCOMPARE(form->StatBar->panelText(1), QString());
    // Nothing was edited since, but this Save runs all the same. It must not add a second CR to
    // the break that Open made from the lone LF.
    form->Save->execute();
    QCOMPARE(readBytes(path), std::string("1line\r\n"));
    QCOMPARE(form->StatBar->panelText(1), QString());
    QCOMPARE(dir.entries(), std::vector<std::string>{"t.dci"});
}

// Drags a text from another program over the widget, past the end of its first line, and
// drops it there.
void dropOnto(QWidget* target, const QString& text) {
    // The events only point to this object, so it must outlive all three. sendEvent returns after
    // the event is handled, so a local is enough.
    QMimeData data;
    data.setText(text);
    // Ten pixels in from the right edge and five down: within the first line's height but beyond a
    // short text, so the drop lands at the line's end.
    const QPoint at(target->width() - 10, 5);
    // Enter, move and drop are sent in the order a real drag brings them, as a widget decides on
    // entry whether it takes the data.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

// Edits the memo by the steps of `action`, separated by spaces: "type:TEXT", "select" (the two
// characters before the caret), "paste", "insert:TEXT" and "replace:TEXT" through the accessible
// interface (at offset 8, and over 6 to 8), "commit:TEXT" from an input method, "drop:TEXT",
// "other:TEXT" inserted at 8 by no door of the memo's, else keys to press.
void editBy(TMainForm* form, const QString& action) {
    TMemo* memo = form->CodeTemp;
    // The steps are split at spaces, so a TEXT cannot contain one. Each mid() below skips exactly
    // its prefix, such as 5 characters for "type:" and 8 for "replace:"; a step with no known
    // prefix goes to press() as a key, such as "Return" or "Ctrl+Z".
    for (const QString& step : action.split(' ')) {
        if (step.startsWith("type:"))
            typeInto(memo, step.mid(5));
        else if (step == "select")
            press(memo, "Shift+Left Shift+Left");
        else if (step == "paste")
            form->Paste1->execute();
        else if (step.startsWith("insert:"))
            QAccessible::queryAccessibleInterface(memo)->editableTextInterface()->insertText(
                8, step.mid(7));
        else if (step.startsWith("replace:"))
            QAccessible::queryAccessibleInterface(memo)->editableTextInterface()->replaceText(
                6, 8, step.mid(8));
        else if (step.startsWith("commit:")) {
            QInputMethodEvent commit;
            commit.setCommitString(step.mid(7));
            QApplication::sendEvent(memo, &commit);
        } else if (step.startsWith("drop:"))
            dropOnto(memo->viewport(), step.mid(5));
        else if (step.startsWith("other:"))
            memo->SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, 8,
                                step.mid(6).toUtf8().constData());
        else
            press(memo, step);
    }
}

// A line the editor would take seconds to lay out, and that could then not be opened again, is
// refused as an edit makes it; a break that ends the line first lets the rest through.
void FileCommandTest::editsMakeNoLineLongerThanTheEditorLaysOut_data() {
    // One character over the limit, so it is too long on any line it is pasted into.
    const QString tooLong(int(TMemo::kLongestLine) + 1, 'q');
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<int>("added");
    // "ab", a line two bytes short of the longest, "cd"; the caret at the long line's end.
    QTest::newRow("typing up to it") << "type:yy"
                                     << "" << 2;
    // Typing goes in key by key, so the first two letters stay and only the third is refused. The
    // paste and the commit of the same three letters are single edits and add nothing.
    QTest::newRow("typing past it") << "type:yyy"
                                    << "" << 2;
    // Return adds the two bytes of CR LF, and the three letters then fit on the new line: 2 + 3 =
    // 5.
    QTest::newRow("Enter, then typing") << "Return type:yyy"
                                        << "" << 5;
    QTest::newRow("paste past it") << "paste"
                                   << "yyy" << 0;
    // "yy" brings the line exactly to the limit and "zzz" starts the next one: 2 + 2 + 3 = 7
    // bytes.
    QTest::newRow("paste broken in time") << "paste"
                                          << "yy\r\nzzz" << 7;
    QTest::newRow("paste of a long line elsewhere") << "Ctrl+Home paste" << tooLong << 0;
    // The break after 9 characters leaves a second part of kLongestLine - 8, which is joined by
    // the "ab" already there and still fits. The LF is stored as CR LF, hence the 2 on top of the
    // length.
    QTest::newRow("paste of it in two lines")
        << "Ctrl+Home paste" << QString(tooLong).insert(9, "\n") << tooLong.size() + 2;
    QTest::newRow("input method commit past it") << "commit:yyy"
                                                 << "" << 0;
}

void FileCommandTest::editsMakeNoLineLongerThanTheEditorLaysOut() {
    QFETCH(QString, action);
    QFETCH(QString, clipboard);
    QFETCH(int, added);
    auto form = shownForm();
    TMemo* memo = form->CodeTemp;
    const std::string text = "ab\r\n" + std::string(TMemo::kLongestLine - 2, 'x') + "\r\ncd";
    memo->setTextBytes(text);
    // Goes to the end of the second line, the long one, where two more bytes fit.
    press(memo, "Ctrl+Home Down End");
    setClipboardText(clipboard);
    editBy(form.get(), action);
    // The change in size tells the outcomes apart: 0 when an edit is refused whole, 2 when only
    // the last key is.
    QCOMPARE(memo->textBytes().size(), text.size() + size_t(added));
}

// A text past the capacity could be saved but never opened again: the edit is refused whole.
void FileCommandTest::editsStayWithinTheCapacity_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QByteArray>("after");
    // The text is "abcdefgh" with the caret at its end; the capacity is 10.
    QTest::newRow("typing up to it") << "type:xy"
                                     << "" << QByteArray("abcdefghxy");
    // Only the "z" is refused, since each key is an edit of its own.
    QTest::newRow("typing past it") << "type:xyz"
                                    << "" << QByteArray("abcdefghxy");
    // After "x" there are 9 characters; CR LF would make 11, so the break is refused whole and no
    // lone CR slips in.
    QTest::newRow("Enter needs two") << "type:x Return"
                                     << "" << QByteArray("abcdefghx");
    QTest::newRow("paste past it") << "paste"
                                   << "xyz" << QByteArray("abcdefgh");
    // The clipboard's two characters would just fit, but the LF grows to CR LF: 8 + 3 = 11. The
    // check has to count the text as it will be stored.
    QTest::newRow("paste whose LF becomes CR LF") << "paste"
                                                  << "x\n"
                                                  << QByteArray("abcdefgh");
    QTest::newRow("paste up to it") << "paste"
                                    << "xy" << QByteArray("abcdefghxy");
    // The selection's two characters count as freed: 8 - 2 + 4 = 10. Measured without them, this
    // paste would be refused.
    QTest::newRow("paste over a selection") << "select paste"
                                            << "wxyz" << QByteArray("abcdefwxyz");
    // What a screen reader or an on-screen keyboard inserts through the accessible interface.
    QTest::newRow("accessible insert up to it") << "insert:xy"
                                                << "" << QByteArray("abcdefghxy");
    QTest::newRow("accessible insert past it") << "insert:xyz"
                                               << "" << QByteArray("abcdefgh");
    // Replacing "gh" with five characters gives 8 - 2 + 5 = 11. The refusal must also keep "gh":
    // deleting first and then failing to insert would leave "abcdef".
    QTest::newRow("accessible replace past it") << "replace:wxyzw"
                                                << "" << QByteArray("abcdefgh");
    // A character is one however many bytes it takes inside the editor.
    QTest::newRow("typing two-byte characters up to it")
        << QString::fromUtf8("type:\u00E9\u00E9") << "" << QByteArray("abcdefgh\xE9\xE9");
    // A selection of two-byte characters frees one byte each, not two.
    QTest::newRow("paste over two-byte characters past it")
        << QString::fromUtf8("type:\u00E9\u00E9 select paste") << "xyz"
        << QByteArray("abcdefgh\xE9\xE9");
    // 10 - 2 + 2 = 10 fits, while the three letters of the row before would make 11.
    QTest::newRow("paste over two-byte characters up to it")
        << QString::fromUtf8("type:\u00E9\u00E9 select paste") << "xy" << QByteArray("abcdefghxy");
    QTest::newRow("input method commit up to it")
        << QString::fromUtf8("commit:\u00E9y") << "" << QByteArray("abcdefgh\xE9y");
    QTest::newRow("input method commit past it") << "commit:xyz"
                                                 << "" << QByteArray("abcdefgh");
    QTest::newRow("drop up to it") << "drop:xy"
                                   << "" << QByteArray("abcdefghxy");
    QTest::newRow("drop past it") << "drop:xyz"
                                  << "" << QByteArray("abcdefgh");
    // The refused "z" must not come back by way of redo: undo takes away typed text, and redo
    // restores no more than the 10 characters that were there.
    QTest::newRow("undo and redo stay within it") << "type:xyz Ctrl+Z Ctrl+Y"
                                                  << "" << QByteArray("abcdefghxy");
    // Any other insertion, such as one of the editor component's own, is held at the same place.
    QTest::newRow("other insertion up to it") << "other:xy"
                                              << "" << QByteArray("abcdefghxy");
    QTest::newRow("other insertion past it") << "other:xyz"
                                             << "" << QByteArray("abcdefgh");
}

void FileCommandTest::editsStayWithinTheCapacity() {
    QFETCH(QString, action);
    QFETCH(QString, clipboard);
    QFETCH(QByteArray, after);
    auto form = shownForm();
    TMemo* memo = form->CodeTemp;
    memo->setCapacity(10);
    // Filling the memo this way leaves it unmodified, which the last check needs: the flag may be
    // set only in the rows where an edit got through.
    memo->setTextBytes("abcdefgh");
    press(memo, "Ctrl+End");
    setClipboardText(clipboard);
    editBy(form.get(), action);
    QCOMPARE(QByteArray::fromStdString(memo->textBytes()), after);
    // A refused edit leaves the text unmodified too.
    QCOMPARE(memo->modified(), after != "abcdefgh");
}

// Supplies main(), which creates the application object the widgets need and then runs the test's
// slots.
QTEST_MAIN(FileCommandTest)
#include "FileCommandTest.moc"
