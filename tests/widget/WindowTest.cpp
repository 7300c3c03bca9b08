#include "support/WidgetTestSupport.h"

#include "platform/Pictures.h"
#include "platform/TToolWindow.h"
#include "textfile/Exception.h"

#include <QAccessible>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSvgRenderer>

class WindowTest : public QObject {
    Q_OBJECT
private slots:
    void laidOutAsDesigned();
    void startsEmptyWithTheFocusInTheEditor();
    void tabInsertsNothingAndKeepsTheFocus();
    void widerWindowWidensTheLastPanelOnly();
    void editorShowsItsTextInTheWindowFont();
    void editorFollowsThePaletteWhileRunning();
    void longLinesDoNotWrap();
    void scrollBarShowsAThumbOnlyWithSomethingToScroll();
    void picturesAreTheirDrawings_data();
    void picturesAreTheirDrawings();
    void lowWindowScrollsVerticallyOnly_data();
    void lowWindowScrollsVerticallyOnly();
    void bandFloatsDocksAndCloses();
    void toolWindowSystemMenu();
    void errorBoxAddsAFullStopByTheRule_data();
    void errorBoxAddsAFullStopByTheRule();
    void titleComesFromTheExecutableName_data();
    void titleComesFromTheExecutableName();
    void readableThroughAccessibility();
    void editorTextCaretAndSelectionForScreenReaders();
};

void WindowTest::laidOutAsDesigned() {
    auto form = shownForm();
    QCOMPARE(form->windowTitle(), QStringLiteral("Edit delphi code templates."));
    QCOMPARE(form->size(), QSize(687, 450));
    // The outer position, frame included (a window manager's frame moves the client area).
    QCOMPARE(form->frameGeometry().topLeft(), QPoint(103, 112));
    QCOMPARE(form->font().pixelSize(), 11);
    QCOMPARE(form->ControlBar1->height(), 30);
    QCOMPARE(form->MenuTool->geometry(), QRect(11, 2, 118, 22));
    QCOMPARE(form->ToolButton1->geometry(), QRect(0, 0, 51, 22));
    QCOMPARE(form->ToolButton2->geometry(), QRect(51, 0, 51, 22));
    QCOMPARE(form->ToolButton1->text(), QStringLiteral("&File"));
    QCOMPARE(form->ToolButton1->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    QVERIFY(!form->ToolButton2->icon().isNull());
    QCOMPARE(form->StatBar->height(), 19);
    QCOMPARE(form->StatBar->panelRect(0), QRect(0, 0, 70, 19));
    QCOMPARE(form->StatBar->panelRect(1), QRect(70, 0, 90, 19));
    QCOMPARE(form->StatBar->panelRect(2).right() + 1, form->StatBar->width());
    QCOMPARE(form->CodeTemp->geometry().top(), 30);
    QCOMPARE(form->CodeTemp->geometry().bottom() + 1, form->StatBar->geometry().top());
    QCOMPARE(form->CodeTemp->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(form->CodeTemp->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

void WindowTest::startsEmptyWithTheFocusInTheEditor() {
    auto form = shownForm();
    QCOMPARE(QApplication::focusWidget(), form->CodeTemp);
    QCOMPARE(form->CodeTemp->length(), 0);
    QVERIFY(!form->CodeTemp->modified());
    QCOMPARE(form->CodeTemp->caretPos(), QPoint(0, 0));
    for (int i = 0; i < TStatusBar::kPanelCount; ++i)
        QCOMPARE(form->StatBar->panelText(i), QString());
    QCOMPARE(form->OpenDial->fileName(), QString());
}

void WindowTest::tabInsertsNothingAndKeepsTheFocus() {
    auto form = shownForm();
    typeInto(form->CodeTemp, QStringLiteral("ab"));
    QTest::keyClick(form->CodeTemp, Qt::Key_Tab);
    QTest::keyClick(form->CodeTemp, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(form->CodeTemp->textBytes(), std::string("ab"));
    QCOMPARE(QApplication::focusWidget(), form->CodeTemp);
}

void WindowTest::widerWindowWidensTheLastPanelOnly() {
    auto form = shownForm();
    const int before = form->StatBar->panelRect(2).width();
    form->resize(887, 450);
    QTRY_COMPARE(form->StatBar->panelRect(2).width(), before + 200);
    QCOMPARE(form->StatBar->panelRect(0).width(), 70);
    QCOMPARE(form->StatBar->panelRect(1).width(), 90);
}

void WindowTest::editorShowsItsTextInTheWindowFont() {
    auto form = shownForm();
    QCOMPARE(form->CodeTemp->font().pixelSize(), 11);
    const QImage empty = form->CodeTemp->viewport()->grab().toImage();
    form->CodeTemp->setTextBytes("MMMMMMMM\r\nMMMMMMMM");
    const QImage shown = form->CodeTemp->viewport()->grab().toImage();
    int inked = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            inked += shown.pixel(x, y) != empty.pixel(x, y);
    // Two lines of eight Ms in an 11-pixel font ink a few hundred pixels.
    QVERIFY2(inked > 200, qPrintable(QString::number(inked)));
    QVERIFY(inked < 5000);
}

// A dark desktop gives a dark palette, and may change it while the program runs.
void WindowTest::editorFollowsThePaletteWhileRunning() {
    auto form = shownForm();
    form->CodeTemp->setTextBytes("MMMMMMMM");
    QPalette dark = form->palette();
    dark.setColor(QPalette::Base, QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::Text, QColor(0xf0, 0xf0, 0xf0));
    // (The application's palette reaches its widgets only from a running event loop; the
    // window's own passes the same change event down.)
    form->setPalette(dark);
    const QImage shown = form->CodeTemp->viewport()->grab().toImage();
    int darkPixels = 0, lightPixels = 0;
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 60; ++x) {
            const int grey = qGray(shown.pixel(x, y));
            darkPixels += grey < 0x40;
            lightPixels += grey > 0xc0;
        }
    QVERIFY2(darkPixels > 400, qPrintable(QString::number(darkPixels)));
    QVERIFY2(lightPixels > 20, qPrintable(QString::number(lightPixels)));
}

void WindowTest::longLinesDoNotWrap() {
    auto form = shownForm();
    form->CodeTemp->setTextBytes(std::string(2000, 'x'));
    QCOMPARE(form->CodeTemp->lines(), 1);
    QTRY_VERIFY(form->CodeTemp->horizontalScrollBar()->maximum() > 0);
}

namespace {
// A column of the bar across its thickness, at `along` of its length.
QList<QRgb> barColumn(QScrollBar* bar, double along) {
    const QImage image = bar->grab().toImage();
    QList<QRgb> column;
    for (int y = 0; y < image.height(); ++y)
        column.append(image.pixel(int(image.width() * along), y));
    return column;
}
} // namespace

// As in a classic memo, both bars are always there, and one with nothing to scroll is an empty
// trough: no thumb its whole length that looks as if it could be dragged.
void WindowTest::scrollBarShowsAThumbOnlyWithSomethingToScroll() {
    auto form = shownForm();
    QScrollBar* bar = form->CodeTemp->horizontalScrollBar();
    form->CodeTemp->setTextBytes("short");
    QTRY_VERIFY(bar->isVisible());
    QCOMPARE(bar->maximum(), 0);
    const QList<QRgb> idleStart = barColumn(bar, 0.04), idleMiddle = barColumn(bar, 0.75);
    form->CodeTemp->setTextBytes(std::string(2000, 'x'));
    QTRY_VERIFY(bar->maximum() > 0);
    // The thumb at the start, the trough beyond it.
    const QList<QRgb> thumb = barColumn(bar, 0.04), trough = barColumn(bar, 0.75);
    QVERIFY(thumb != trough);
    QCOMPARE(idleStart, trough);
    QCOMPARE(idleMiddle, trough);
}

// Lower than the band container and the status bar together (49 pixels), the client area
// scrolls, vertically only.
void WindowTest::picturesAreTheirDrawings_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("side");
    const auto row = [](const QString& name, int side) {
        QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(name).arg(side))) << name << side;
    };
    for (const char* name : {"close", "open", "save", "copy", "cut", "paste", "edit"})
        for (int side : {16, 32, 64})
            row(QString::fromLatin1(name), side);
    for (int side : {16, 48, 128})
        row(QStringLiteral("dciedit"), side);
}

// Each picture as the program draws it, pixel for pixel its drawing at that size: the build
// rendered the right drawing, and the program reads the pixels the way they were written.
void WindowTest::picturesAreTheirDrawings() {
    QFETCH(QString, name);
    QFETCH(int, side);
    const QIcon picture = builtInPicture(name);
    QVERIFY(picture.availableSizes().contains(QSize(side, side)));
    QSvgRenderer drawing(QStringLiteral(DCIEDIT_DRAWINGS_DIR "/%1.svg").arg(name));
    QVERIFY(drawing.isValid());
    QImage expected(side, side, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    QPainter painter(&expected);
    drawing.render(&painter);
    painter.end();
    const QImage shown = picture.pixmap(QSize(side, side), 1.0).toImage();
    QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied), expected);
}

void WindowTest::lowWindowScrollsVerticallyOnly_data() {
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("30") << 30 << true;
    QTest::newRow("48, a pixel short") << 48 << true;
    QTest::newRow("49, room for both") << 49 << false;
    QTest::newRow("450, as designed") << 450 << false;
}

void WindowTest::lowWindowScrollsVerticallyOnly() {
    QFETCH(int, height);
    QFETCH(bool, scrolls);
    auto form = shownForm();
    auto* scroll = form->findChild<QScrollArea*>();
    // From the other state, so that the check waits for a change the resize must bring.
    form->resize(300, scrolls ? 450 : 30);
    QTRY_COMPARE(scroll->verticalScrollBar()->isVisible(), !scrolls);
    form->resize(300, height);
    QTRY_COMPARE(scroll->verticalScrollBar()->isVisible(), scrolls);
    QVERIFY(!scroll->horizontalScrollBar()->isVisible());
}

namespace {
// A left-button drag on the floating window through screen points, as the mouse makes it: the
// window may move under the pointer on the way, so each point is mapped afresh.
void dragWindow(QWidget* window, QPoint fromLocal, const QList<QPoint>& toGlobal,
                bool release = true) {
    QTest::mousePress(window, Qt::LeftButton, {}, fromLocal);
    for (const QPoint& global : toGlobal)
        QTest::mouseMove(window, window->mapFromGlobal(global));
    if (release)
        QTest::mouseRelease(window, Qt::LeftButton, {}, window->mapFromGlobal(toGlobal.last()));
}

QPoint captionPoint(TToolWindow* window) {
    return QPoint(TToolWindow::kBorder + 10, TToolWindow::kBorder + window->captionHeight() / 2);
}

QPoint closeBoxPoint(TToolWindow* window) {
    return QPoint(window->width() - TToolWindow::kBorder - window->captionHeight() / 2,
                  TToolWindow::kBorder + window->captionHeight() / 2);
}
} // namespace

void WindowTest::bandFloatsDocksAndCloses() {
    auto form = shownForm();
    TControlBar* bar = form->ControlBar1;
    const QPoint grip(5, 12);
    // Along the container the band moves; released below it, it floats.
    QTest::mousePress(bar, Qt::LeftButton, {}, grip);
    QTest::mouseMove(bar, grip + QPoint(40, 0));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, grip + QPoint(40, 0));
    QCOMPARE(form->MenuTool->x(), 11 + 40);
    QVERIFY(bar->bandDocked());

    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(45, 12));
    QTest::mouseMove(bar, QPoint(200, 200));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(200, 200));
    TToolWindow* floating = bar->floatingWindow();
    QVERIFY(floating);
    QCOMPARE(floating->windowTitle(), QStringLiteral("Menu"));
    // The same window under every window manager: none of its decoration, on top, and never
    // the keyboard's.
    QVERIFY(floating->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(floating->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(floating->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    QCOMPARE(floating->parentWidget(), form.get());
    QVERIFY(floating->geometry().contains(
        QRect(floating->mapToGlobal(form->MenuTool->pos()), form->MenuTool->size())));
    QCOMPARE(bar->height(), TControlBar::kBevel);
    QTRY_COMPARE(form->CodeTemp->geometry().top(), TControlBar::kBevel);

    // Dragged by its caption over the container and on past it, it floats on: held over the
    // container, it does not dock before the button is let go.
    const QPoint overBar = bar->mapToGlobal(QPoint(60, 2));
    const QPoint below = form->mapToGlobal(QPoint(300, 300));
    dragWindow(floating, captionPoint(floating), {overBar}, false);
    QVERIFY(bar->floatingWindow());
    QTest::mouseMove(floating, floating->mapFromGlobal(below));
    QTest::mouseRelease(floating, Qt::LeftButton, {}, floating->mapFromGlobal(below));
    QVERIFY(bar->floatingWindow());
    QCOMPARE(floating->mapToGlobal(captionPoint(floating)), below);
    // Let go over the container, it docks.
    dragWindow(floating, captionPoint(floating), {overBar});
    QTRY_VERIFY(bar->bandDocked());
    QCOMPARE(bar->height(), 30);

    // Its close box closes it, and the band with it.
    QTest::mousePress(bar, Qt::LeftButton, {}, grip);
    QTest::mouseMove(bar, QPoint(200, 200));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(200, 200));
    floating = bar->floatingWindow();
    QVERIFY(floating);
    // A press on the close box that slides off it closes nothing.
    dragWindow(floating, closeBoxPoint(floating), {floating->mapToGlobal(QPoint(20, 20))});
    QVERIFY(bar->floatingWindow());
    QTest::mouseClick(floating, Qt::LeftButton, {}, closeBoxPoint(floating));
    QTRY_VERIFY(!bar->floatingWindow());
    QVERIFY(!bar->bandDocked());
    QVERIFY(form->MenuTool->isHidden());
    QCOMPARE(bar->height(), TControlBar::kBevel);
}

// The caption's system menu: Move and Size follow the arrow keys until Enter, Escape puts the
// window back, and Close closes it.
void WindowTest::toolWindowSystemMenu() {
    auto form = shownForm();
    TControlBar* bar = form->ControlBar1;
    bar->floatBand(form->mapToGlobal(QPoint(200, 200)));
    TToolWindow* floating = bar->floatingWindow();
    QVERIFY(QTest::qWaitForWindowExposed(floating));
    const QRect start = floating->geometry();
    const auto choose = [&](const QString& item, const QStringList& keys) {
        QTest::mouseClick(floating, Qt::RightButton, {}, captionPoint(floating));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QStringList items;
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                items << action->text();
        QCOMPARE(items, QStringList({"&Move", "&Size", "&Close"}));
        const auto actions = menu->actions();
        const auto chosen = std::find_if(actions.begin(), actions.end(),
                                         [&](QAction* a) { return a->text() == item; });
        menu->hide();
        (*chosen)->trigger();
        if (keys.isEmpty())
            return;
        QTRY_COMPARE(QWidget::keyboardGrabber(), floating);
        for (const QString& key : keys)
            QTest::keySequence(floating, QKeySequence(key));
    };
    choose("&Move", {"Right", "Right", "Down", "Escape"});
    QCOMPARE(floating->geometry(), start);
    choose("&Move", {"Right", "Down", "Return"});
    QCOMPARE(floating->geometry(), start.translated(8, 8));
    QVERIFY(!QWidget::keyboardGrabber());
    choose("&Size", {"Right", "Right", "Down", "Return"});
    QCOMPARE(floating->size(), start.size() + QSize(16, 8));
    // Smaller than its toolbar it does not get.
    choose("&Size", {"Left", "Left", "Left", "Left", "Up", "Up", "Return"});
    QCOMPARE(floating->size(), floating->minimumSize());
    // Moved from the menu over the container, it docks when put down.
    const QPoint overBar = bar->mapToGlobal(QPoint(40, 2));
    const QPoint by = overBar - floating->pos();
    QStringList keys;
    for (int i = 0; i < std::abs(by.x()) / 8 + 1; ++i)
        keys << (by.x() < 0 ? "Left" : "Right");
    for (int i = 0; i < std::abs(by.y()) / 8 + 1; ++i)
        keys << (by.y() < 0 ? "Up" : "Down");
    choose("&Move", keys + QStringList{"Return"});
    QTRY_VERIFY(bar->bandDocked());

    bar->floatBand(form->mapToGlobal(QPoint(200, 200)));
    floating = bar->floatingWindow();
    QVERIFY(QTest::qWaitForWindowExposed(floating));
    QTest::keyClick(floating, Qt::Key_Space, Qt::AltModifier);
    QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
    QApplication::activePopupWidget()->close();
    choose("&Close", {});
    QTRY_VERIFY(!bar->floatingWindow());
    QVERIFY(form->MenuTool->isHidden());
}

void WindowTest::errorBoxAddsAFullStopByTheRule_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Stream write error"
                            << "Stream write error.";
    QTest::newRow("space") << "Cannot create file "
                           << "Cannot create file ";
    QTest::newRow("full stop") << "Done."
                               << "Done.";
    QTest::newRow("comma sorts below") << "a,"
                                       << "a,";
    QTest::newRow("slash sorts above") << "/tmp/"
                                       << "/tmp/.";
    QTest::newRow("empty") << ""
                           << "";
}

void WindowTest::errorBoxAddsAFullStopByTheRule() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    ErrorBox box;
    box.expect();
    Application::handleException(Exception(message.toStdString()));
    QCOMPARE(box.text, shown);
    QVERIFY(box.critical);
    QCOMPARE(box.title, Application::title());
}

void WindowTest::titleComesFromTheExecutableName_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("plain") << "/usr/bin/dciedit"
                           << "dciedit";
    QTest::newRow("capitals") << "/opt/DCIEdit"
                              << "Dciedit";
    QTest::newRow("dots") << "/x/Code.Temp.exe"
                          << "Code";
}

void WindowTest::titleComesFromTheExecutableName() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(Application::titleFromExecutable(path), title);
}

void WindowTest::readableThroughAccessibility() {
    auto form = shownForm();
    form->CodeTemp->setTextBytes("abc");
    form->StatBar->setPanelText(1, QStringLiteral("Modified"));
    QAccessibleInterface* editor = QAccessible::queryAccessibleInterface(form->CodeTemp);
    QVERIFY(editor && editor->textInterface());
    QCOMPARE(editor->textInterface()->text(0, 3), QStringLiteral("abc"));
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(form->ToolButton1);
    QCOMPARE(button->text(QAccessible::Name), QStringLiteral("File"));
    bool panelFound = false;
    for (QLabel* label : form->StatBar->findChildren<QLabel*>())
        panelFound |= QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name) ==
                      QStringLiteral("Modified");
    QVERIFY(panelFound);
}

namespace {

// Each word as the accessible text gives it, [from, to) about an offset, and a Ctrl+Right from
// its start stopping at its end.
void checkWords(TMemo* memo, const QList<std::tuple<int, QString, int, int>>& words) {
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(memo)->textInterface();
    for (const auto& [offset, shown, from, to] : words) {
        int start = 0, end = 0;
        QCOMPARE(text->textAtOffset(offset, QAccessible::WordBoundary, &start, &end), shown);
        QCOMPARE(std::pair(start, end), std::pair(from, to));
        text->setCursorPosition(from);
        QTest::keyClick(memo, Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(text->cursorPosition(), to);
    }
}

} // namespace

void WindowTest::editorTextCaretAndSelectionForScreenReaders() {
    auto form = shownForm();
    // Offsets are characters, and CR LF is two of them.
    form->CodeTemp->setTextBytes("\x80x\r\nsecond line\r\nthird");
    QAccessibleInterface* editor = QAccessible::queryAccessibleInterface(form->CodeTemp);
    QAccessibleTextInterface* text = editor->textInterface();
    QVERIFY(editor->editableTextInterface());
    QVERIFY(editor->state().multiLine && editor->state().editable);
    QCOMPARE(text->characterCount(), 22);
    QCOMPARE(text->text(0, 2), QString::fromUtf8("\u20ACx"));
    QCOMPARE(text->text(4, 10), QStringLiteral("second"));
    int start = 0, end = 0;
    QCOMPARE(text->textAtOffset(6, QAccessible::LineBoundary, &start, &end),
             QStringLiteral("second line\r\n"));
    QCOMPARE(start, 4);
    QCOMPARE(text->textAfterOffset(6, QAccessible::LineBoundary, &start, &end),
             QStringLiteral("third"));
    // A word runs to where Ctrl+Right stops next: its letters (or punctuation, or a line
    // break), then the blanks after it. A screen reader speaks the first word move of a
    // series from the word so found.
    checkWords(form->CodeTemp, {{0, "\u20AC", 0, 1},
                                {1, "x", 1, 2},
                                {3, "\r\n", 2, 4},
                                {6, "second ", 4, 11},
                                {10, "second ", 4, 11},
                                {12, "line", 11, 15},
                                {21, "third", 17, 22}});
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(text->textAtOffset(22, QAccessible::WordBoundary, &start, &end), QString());
    QCOMPARE(text->textAfterOffset(12, QAccessible::WordBoundary, &start, &end),
             QStringLiteral("\r\n"));
    QCOMPARE(text->textBeforeOffset(4, QAccessible::WordBoundary, &start, &end),
             QStringLiteral("\r\n"));
    // Before the first unit and after the last there is none.
    for (const auto type :
         {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::LineBoundary}) {
        QCOMPARE(text->textBeforeOffset(0, type, &start, &end), QString());
        QCOMPARE(std::pair(start, end), std::pair(0, 0));
        QCOMPARE(text->textAfterOffset(21, type, &start, &end), QString());
        QCOMPARE(std::pair(start, end), std::pair(22, 22));
    }
    // One run of attributes holds every offset, so that a reader finds where lines and words
    // end (empty runs made it stop a character short).
    for (int offset : {0, 6, 21, 22}) {
        text->attributes(offset, &start, &end);
        QCOMPARE(std::pair(start, end), std::pair(0, 22));
    }
    // By character, the CR and the LF of a break are one each; past the end there is none.
    const QList<std::tuple<int, QString, int, int>> characters = {
        {2, "\r", 2, 3}, {3, "\n", 3, 4}, {21, "d", 21, 22}, {22, "", 22, 22}};
    for (const auto& [offset, shown, from, to] : characters) {
        QCOMPARE(text->textAtOffset(offset, QAccessible::CharBoundary, &start, &end), shown);
        QCOMPARE(std::pair(start, end), std::pair(from, to));
    }

    form->CodeTemp->setCursorPosition(1, 3);
    QCOMPARE(text->cursorPosition(), 7);
    text->setSelection(0, 1, 5);
    QCOMPARE(form->CodeTemp->caretPos(), QPoint(1, 1));
    int from = 0, to = 0;
    text->selection(0, &from, &to);
    QCOMPARE(from, 1);
    QCOMPARE(to, 5);
    QCOMPARE(text->selectionCount(), 1);
    // Text a screen reader types goes in as typed text does: code page, CR LF.
    editor->editableTextInterface()->insertText(0, QString::fromUtf8("\u4E2D\n"));
    QCOMPARE(form->CodeTemp->textBytes().substr(0, 4), std::string("?\r\n\x80"));

    // Blanks at the start are a word of their own; a tab and a no-break space are blanks, a
    // semicolon a word.
    form->CodeTemp->setTextBytes("  a\t;b\xA0\xA0"
                                 "c");
    checkWords(form->CodeTemp,
               {{1, "  ", 0, 2}, {3, "a\t", 2, 4}, {4, ";", 4, 5}, {7, "b\u00A0\u00A0", 5, 8}});
}

QTEST_MAIN(WindowTest)
#include "WindowTest.moc"
