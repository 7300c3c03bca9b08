/*
 * Drives the editor CodeTemp of a freshly shown form and reads back the panels of its StatBar: the
 * position in panel 0, "Modified" in panel 1. Both are written while a key press is handled,
 * before that key acts on caret or text, so the expected values describe the state one key
 * earlier. Input method events count as keys, while mouse clicks and executed actions do not. No
 * form is shared between tests, so a panel holds only what its own test caused.
 */
#include "support/WidgetTestSupport.h"

#include <QInputMethodEvent>
#include <QLabel>

class StatusTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs this with positionPanel() by the _data suffix and runs that test once per row.
    void positionPanel_data();
    void positionPanel();
    void modificationPanelIsOneKeyLate();
    void modificationPanelStaysThroughUndo();
    void inputMethodKeysAreKeyDownsToo();
    void mouseAndClipboardLeaveThePanels();
    void settingTheSameTextRepaintsNothing();
};

// Each row: the text, where the caret starts (line, index in characters), the keys, and what
// panel 0 shows afterwards.
void StatusTest::positionPanel_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("shown");
    // The first number is the end of the selection (the caret if there is none) minus the start of
    // the caret's row, in characters; the second is the row of that end. Only what the last
    // navigation key saw remains.
    QTest::newRow("Right in an empty editor") << "" << 0 << 0 << "Right"
                                              << "0 : 0";
    QTest::newRow("before the key moves") << "abc" << 0 << 3 << "Left"
                                          << "3 : 0";
    QTest::newRow("Down from row 0") << "a\r\nb" << 0 << 0 << "Down"
                                     << "0 : 0";
    // The first Down writes "1 : 0" and moves; the second finds the caret in row 1.
    QTest::newRow("two Downs") << "a\r\nb\r\nc" << 0 << 1 << "Down Down"
                               << "1 : 1";
    QTest::newRow("Page Up counts") << "a\r\nb" << 1 << 1 << "PgUp"
                                    << "1 : 1";
    QTest::newRow("Page Down counts") << "a\r\nb" << 0 << 1 << "PgDown"
                                      << "1 : 0";
    QTest::newRow("Home is no navigation key") << "abc" << 0 << 2 << "Home End"
                                               << "";
    QTest::newRow("nor Ctrl+Home, Ctrl+End") << "abc" << 0 << 2 << "Ctrl+Home Ctrl+End"
                                             << "";
    // Ctrl+Right writes "1 : 0" and jumps to 4, which Alt+Left then reports.
    QTest::newRow("Ctrl and Alt held") << "abcd" << 0 << 1 << "Ctrl+Right Alt+Left"
                                       << "4 : 0";
    // The fourth key finds the caret at 2, but the selection still ends at 5.
    QTest::newRow("selection's end, not the caret")
        << "abcdefg" << 0 << 5 << "Shift+Left Shift+Left Shift+Left Shift+Left"
        << "5 : 0";
    // Right sees the caret in row 0, which starts at 0, and the end at 3 + 2 + 2 = 7 in row 1.
    QTest::newRow("end's row, caret row's start")
        << "abc\r\nde" << 1 << 2 << "Ctrl+Shift+Home Right"
        << "7 : 1";
    QTest::newRow("CR LF counts as two") << "ab\r\ncd" << 1 << 1 << "Shift+Up Right"
                                         << "5 : 1";
    QTest::newRow("characters, not bytes") << "\u20AC\u20AC\u20AC" << 0 << 3 << "Left"
                                           << "3 : 0";
    // The keys see 498, 499 and 500.
    QTest::newRow("long lines do not wrap") << QString(500, 'x') << 0 << 498 << "Right Right Right"
                                            << "500 : 0";
}

void StatusTest::positionPanel() {
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(int, index);
    QFETCH(QString, keys);
    QFETCH(QString, shown);
    auto form = shownForm();
    form->CodeTemp->setText(text);
    form->CodeTemp->setCursorPosition(line, index);
    press(form->CodeTemp, keys);
    QCOMPARE(form->StatBar->panelText(0), shown);
    QCOMPARE(form->StatBar->panelText(2), QString());
}

void StatusTest::modificationPanelIsOneKeyLate() {
    auto form = shownForm();
    // The handler runs while the flag is still clear, so the "a" itself shows nothing.
    typeInto(form->CodeTemp, QStringLiteral("a"));
    QCOMPARE(form->StatBar->panelText(1), QString());
    QTest::keyClick(form->CodeTemp, Qt::Key_Shift);
    QCOMPARE(form->StatBar->panelText(1), QStringLiteral("Modified"));
    // Keys that never reach the editor's handler do not show it either.
    form->StatBar->setPanelText(1, QString());
    QTest::keyClick(form->CodeTemp, Qt::Key_Tab);
    QCOMPARE(form->StatBar->panelText(1), QString());
    // This key does reach the handler, which proves the flag was still set when Tab left the panel
    // empty.
    QTest::keyClick(form->CodeTemp, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(form->StatBar->panelText(1), QStringLiteral("Modified"));
    // With the flag clear a key leaves the panel as it is: after an Open that failed, it
    // still says "Modified" of the text before.
    auto unmodified = shownForm();
    unmodified->StatBar->setPanelText(1, QStringLiteral("Modified"));
    // With the flag set, Left would write "Modified" itself and the last check would prove
    // nothing.
    QVERIFY(!unmodified->CodeTemp->modified());
    QTest::keyClick(unmodified->CodeTemp, Qt::Key_Left);
    QCOMPARE(unmodified->StatBar->panelText(1), QStringLiteral("Modified"));
}

namespace {
// A null commit leaves the event with only its preedit text; with both null it ends a pending
// composition, or does nothing if there is none.
void composeInto(TMemo* memo, const QString& preedit, const QString& commit = QString()) {
    QInputMethodEvent event(preedit, {});
    if (!commit.isNull())
        event.setCommitString(commit);
    QApplication::sendEvent(memo, &event);
}
} // namespace

// A key an input method takes reaches the handler as the event of its own: the panels follow a
// composing user, "Modified" at the next key after the commit as after typed text.
void StatusTest::inputMethodKeysAreKeyDownsToo() {
    auto form = shownForm();
    composeInto(form->CodeTemp, QStringLiteral("k"));
    composeInto(form->CodeTemp, QString(), QStringLiteral("é"));
    // The editor holds é as one byte, not as the two of UTF-8.
    QCOMPARE(form->CodeTemp->textBytes(), std::string("\xe9"));
    QCOMPARE(form->StatBar->panelText(1), QString());
    composeInto(form->CodeTemp, QStringLiteral("s"));
    QCOMPARE(form->StatBar->panelText(1), QStringLiteral("Modified"));
    // A composition given up is a key too; an event that changes nothing is none.
    form->StatBar->setPanelText(1, QString());
    // The "s" is still being composed, so empty preedit text changes something; the same call
    // repeated below does not.
    composeInto(form->CodeTemp, QString());
    QCOMPARE(form->StatBar->panelText(1), QStringLiteral("Modified"));
    form->StatBar->setPanelText(1, QString());
    composeInto(form->CodeTemp, QString());
    QCOMPARE(form->StatBar->panelText(1), QString());
}

void StatusTest::modificationPanelStaysThroughUndo() {
    auto form = shownForm();
    typeInto(form->CodeTemp, QStringLiteral("ab"));
    QCOMPARE(form->StatBar->panelText(1), QStringLiteral("Modified"));
    // The panel keeps its word even once the text is empty again.
    press(form->CodeTemp, QStringLiteral("Ctrl+Z Ctrl+Z Ctrl+Z"));
    QCOMPARE(form->CodeTemp->textBytes(), std::string());
    QCOMPARE(form->StatBar->panelText(1), QStringLiteral("Modified"));
}

void StatusTest::mouseAndClipboardLeaveThePanels() {
    auto form = shownForm();
    form->CodeTemp->setTextBytes("abc\r\ndef");
    form->CodeTemp->setCursorPosition(0, 1);
    // Writes the position before moving to 2. Panel 1 stays empty here, so setTextBytes() must
    // leave the modified flag clear.
    press(form->CodeTemp, QStringLiteral("Right"));
    QCOMPARE(form->StatBar->panelText(0), QStringLiteral("1 : 0"));
    QTest::mouseClick(form->CodeTemp->viewport(), Qt::LeftButton, {}, QPoint(30, 20));
    form->CodeTemp->selectAll(true);
    // Executed as actions because shortcuts would be key presses and would update the panels.
    form->Cut1->execute();
    setClipboardText(QStringLiteral("x"));
    form->Paste1->execute();
    QCOMPARE(form->StatBar->panelText(0), QStringLiteral("1 : 0"));
    QCOMPARE(form->StatBar->panelText(1), QString());
}

void StatusTest::settingTheSameTextRepaintsNothing() {
    auto form = shownForm();
    form->StatBar->setPanelText(0, QStringLiteral("1 : 2"));
    QLabel* panel = nullptr;
    // The label is found by its text, so that text must differ from the other panels'.
    for (QLabel* label : form->StatBar->findChildren<QLabel*>())
        if (label->text() == QLatin1String("1 : 2"))
            panel = label;
    QVERIFY(panel);
    // Lets the repaint from the first setPanelText() finish before counting starts.
    QTest::qWait(20);
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            paints += e->type() == QEvent::Paint || e->type() == QEvent::UpdateRequest;
            // Returning false lets the label still receive the event.
            return false;
        }
    } counter;
    panel->installEventFilter(&counter);
    form->StatBar->setPanelText(0, QStringLiteral("1 : 2"));
    QTest::qWait(20);
    QCOMPARE(counter.paints, 0);
    // A changed text must be counted, which shows that the zero above was not just a filter that
    // sees nothing.
    form->StatBar->setPanelText(0, QStringLiteral("1 : 3"));
    QTRY_VERIFY(counter.paints > 0);
}

// The class is declared in a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(StatusTest)
#include "StatusTest.moc"
