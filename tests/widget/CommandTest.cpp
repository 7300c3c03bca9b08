/*
 * Drives the main form with synthetic keys, mouse presses and menu choices, then reads back what
 * they changed: menus, command flags, the memo's bytes, the clipboard and the status panels. Each
 * test makes its own form, while the clipboard and the active popup belong to the whole
 * application, so init() empties the one and cleanup() closes the other. Menu tests go through
 * pressKeys(), which sends a step to whichever widget has the focus at that moment. KeyDownCounter
 * tells whether a key was taken as a command or went on to the editor, so it has to be installed
 * before the keys are sent.
 */
#include "support/WidgetTestSupport.h"

#include <QImage>
#include <QMenu>
#include <QMimeData>

namespace {

// Counts the key-downs that reach the editor's handler, which still runs. The Shift and Ctrl
// presses that come with a shortcut are not counted.
struct KeyDownCounter {
    // A running total that is never reset, so the checks in one test build on each other.
    int count = 0;
    // The handler keeps a pointer to this object, so the counter must stay where it is and live
    // for as long as keys are sent to the form.
    explicit KeyDownCounter(TMainForm* form) {
        form->CodeTemp->setOnKeyDown([this, form](QObject* s, quint16& k, Qt::KeyboardModifiers m) {
            // Tested before the form's handler runs, because that handler gets k by reference. Alt
            // is counted like any other key, which is why Alt+E comes to 2.
            if (k != 0x10 && k != 0x11)
                ++count;
            // Passing the key on keeps the status panels working in tests that both count keys and
            // read the panels.
            form->CodeTempKeyDown(s, k, m);
        });
    }
};

// Alt pressed and released alone, as a keyboard sends it.
void tapAlt(QWidget* target) {
    // sendEvent() delivers at once and does not take ownership, so an event on the stack will do.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    QApplication::sendEvent(target, &press);
    // The release carries no modifier, since Alt is no longer held once it is up.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// Each item as the menu shows it: caption, and the shortcut text right-aligned after a tab.
QStringList itemTexts(TMenuItem* menu) {
    // The captions keep their '&', so a comparison also checks the access letters: Cut comes out
    // as "Cu&t", a tab and "Ctrl+X".
    QStringList texts;
    for (QAction* action : menu->popup()->actions()) {
        const QString shortCut = action->shortcut().toString(QKeySequence::NativeText);
        // A separator becomes "-" rather than being skipped, so its place among the items is
        // checked too.
        texts << (action->isSeparator() ? QStringLiteral("-")
                  : shortCut.isEmpty()  ? action->text()
                                        : action->text() + '\t' + shortCut);
    }
    return texts;
}

// Null when no popup is open, and also when the active popup is not a QMenu. Callers that go on to
// use the result need a menu to be open.
QMenu* shownMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

void clickButton(TToolButton* button) {
    // A press without a release: the tests expect the menu to be there as soon as the button goes
    // down.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
}

void selectAll(TMemo* memo) { memo->selectAll(true); }

// Keys as the keyboard sends them, each to where the keyboard focus is (menu mode takes it):
// "alt" is Alt pressed and released alone, "menu:KEY" a key to the dropped menu, "KEY:repeat"
// a key held down, "click:Edit" a click on the Edit button.
void pressKeys(TMainForm* form, const QString& keys) {
    // Steps are parted by exactly one space, since an empty step would parse to a key sequence
    // that has no first key.
    for (const QString& key : keys.split(' ')) {
        // Looked up again for each step, because a step can move the focus: in "alt Right" the Alt
        // goes to the editor and the Right to the toolbar. The editor stands in when nothing has
        // the focus.
        QWidget* focused =
            QApplication::focusWidget() ? QApplication::focusWidget() : form->CodeTemp;
        if (key == QLatin1String("alt")) {
            tapAlt(focused);
        } else if (key == QLatin1String("click:Edit")) {
            clickButton(form->ToolButton2);
        } else if (key == QLatin1String("menu:Alt")) {
            // Handled ahead of the general "menu:" case because Alt alone is a press and a
            // release, not a key with modifiers. A failing QVERIFY leaves pressKeys() only, so
            // callers still check the state they need.
            QVERIFY(shownMenu());
            tapAlt(shownMenu());
        } else if (key.endsWith(QLatin1String(":repeat"))) {
            // ":repeat" is seven characters long, so "F10:repeat" leaves "F10".
            const QKeySequence seq(key.chopped(7));
            // The final true marks the event as an auto-repeat. No release is sent, as the key is
            // still down.
            QKeyEvent held(QEvent::KeyPress, seq[0].key(), seq[0].keyboardModifiers(), QString(),
                           true);
            QApplication::sendEvent(focused, &held);
        } else if (key.startsWith(QLatin1String("menu:"))) {
            QVERIFY(shownMenu());
            // Drops the five characters of "menu:", so "menu:Return" is parsed as "Return".
            const QKeySequence seq(key.mid(5));
            QTest::keyClick(shownMenu(), seq[0].key(), seq[0].keyboardModifiers());
        } else {
            // A single letter stands for its key without Shift: "e" gives Key_E with no modifiers.
            // Longer steps such as "Alt+Shift+F" are parsed as written.
            const QKeySequence seq =
                key.size() == 1 ? QKeySequence(key.toUpper()) : QKeySequence(key);
            // For a key with modifiers QTest first sends the key-downs of the modifiers
            // themselves, so Alt+E reaches the focused widget as Alt and then E.
            QTest::keyClick(focused, seq[0].key(), seq[0].keyboardModifiers());
        }
    }
}

} // namespace

// Qt Test calls the slots in the order declared and runs init() and cleanup() around each row of
// data. A slot whose name ends in _data supplies the rows for the slot named before that suffix.
class CommandTest : public QObject {
    Q_OBJECT
private slots:
    // The clipboard outlives the form, so text left by one test would otherwise enable Paste in
    // the next.
    void init() { QApplication::clipboard()->clear(); }
    void cleanup() {
        // Runs after a failed test as well. It loops because closing one popup can leave another
        // active beneath it.
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }
    void commandsAndMenusAreListedInOrder();
    void droppingAMenuRefreshesItsCommands_data();
    void droppingAMenuRefreshesItsCommands();
    void shortcutsGoByTheFlagAsLastRefreshed();
    void shortcutsMatchExactModifiersOnly();
    void clipboardCommandsActOnTheEditor();
    void editorsOwnMenuCutsWithoutAKeyDown();
    void pasteTakesTextOnlyInTheCodePage();
    void menuModeByKeyboard_data();
    void menuModeByKeyboard();
    void accessLetterInADroppedMenu();
    void passingBetweenMenus();
    void floatingToolbarHearsNoAltButShortcutsWork();
    void editorKeys_data();
    void editorKeys();
    void clickingOutsideClosesTheMenuAndMenuMode();
    void closeEndsAtOnce();
};

void CommandTest::commandsAndMenusAreListedInOrder() {
    auto form = shownForm();
    QStringList captions;
    // The action list has its own order, with Copy before Cut, while the Edit menu shows Cut
    // first. The two orders are therefore checked separately.
    for (TAction* action : form->ActionL->actions())
        captions << action->caption();
    QCOMPARE(captions, QStringList({"&Open", "&Save", "&Close", "&Copy", "Cu&t", "&Paste"}));
    // The File items have no shortcuts, so their texts carry no tab.
    QCOMPARE(itemTexts(form->File1), QStringList({"&Open", "&Save", "-", "&Close"}));
    QCOMPARE(itemTexts(form->Edit1),
             QStringList({"Cu&t\tCtrl+X", "&Copy\tCtrl+C", "&Paste\tCtrl+V"}));
    for (QAction* action : form->File1->popup()->actions())
        QVERIFY(action->isSeparator() || !action->icon().isNull());
}

// Every way of dropping the Edit menu, against every state of the selection and the clipboard:
// menu mode holds the keyboard, but the commands still look at the editor.
void CommandTest::droppingAMenuRefreshesItsCommands_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("selection");
    QTest::addColumn<int>("clipboard"); // 0 empty, 1 text, 2 a picture only
    QTest::addColumn<bool>("cutCopy");
    QTest::addColumn<bool>("paste");
    // The two results are independent: Cut and Copy follow the selection, Paste follows whether
    // the clipboard holds text. A picture fills the clipboard yet leaves Paste off.
    const struct {
        const char* name;
        bool selection;
        int clipboard;
        bool cutCopy;
        bool paste;
    } states[] = {
        {"nothing selected, empty clipboard", false, 0, false, false},
        {"selection, text on clipboard", true, 1, true, true},
        {"nothing selected, text on clipboard", false, 1, false, true},
        {"selection, picture only", true, 2, true, false},
    };
    // One mouse way and four keyboard ways. The last one reaches Edit by moving the highlight from
    // File and dropping the menu with Down, without using an access letter.
    const struct {
        const char* name;
        const char* keys;
    } ways[] = {
        {"click", "click:Edit"},
        {"Alt+E", "Alt+E"},
        {"F10, E", "F10 e"},
        {"Alt, E", "alt e"},
        {"F10, Right, Down", "F10 Right Down"},
    };
    // Five ways times four states give twenty rows, named in the manner of "F10, E: selection,
    // picture only".
    for (const auto& way : ways)
        for (const auto& state : states)
            QTest::addRow("%s: %s", way.name, state.name)
                << QString::fromLatin1(way.keys) << state.selection << state.clipboard
                << state.cutCopy << state.paste;
}

// The memo and the clipboard are set up first and the flags checked to be still set, so that a
// flag found clear at the end can only have been cleared by dropping the menu.
void CommandTest::droppingAMenuRefreshesItsCommands() {
    QFETCH(QString, keys);
    QFETCH(bool, selection);
    QFETCH(int, clipboard);
    QFETCH(bool, cutCopy);
    QFETCH(bool, paste);
    auto form = shownForm();
    form->CodeTemp->setTextBytes("some text");
    if (selection)
        selectAll(form->CodeTemp);
    if (clipboard == 1)
        setClipboardText(QStringLiteral("clip"));
    if (clipboard == 2) {
        QImage picture(4, 4, QImage::Format_RGB32);
        // A new QImage has undefined pixels, so it is filled before going to the clipboard.
        picture.fill(Qt::red);
        QApplication::clipboard()->setImage(picture);
    }
    // Nothing refreshes while idle: the flags are still all set.
    QVERIFY(form->Cut1->enabled() && form->Copy1->enabled() && form->Paste1->enabled());
    pressKeys(form.get(), keys);
    QMenu* menu = shownMenu();
    // Needed although pressKeys() has checks of its own, because a failure in there does not end
    // this test.
    QVERIFY(menu);
    // The menu's top left corner lies 22 pixels below the button's top edge and in line with its
    // left edge.
    QCOMPARE(menu->pos(), form->ToolButton2->mapToGlobal(QPoint(0, 22)));
    QCOMPARE(menu->activeAction(), form->Cut2);
    // Both sides are checked: Cut2 and its neighbours are the menu's items, Cut1 and its
    // neighbours the commands whose flags the shortcuts go by.
    QCOMPARE(form->Cut2->isEnabled(), cutCopy);
    QCOMPARE(form->Copy2->isEnabled(), cutCopy);
    QCOMPARE(form->Paste2->isEnabled(), paste);
    QCOMPARE(form->Cut1->enabled(), cutCopy);
    QCOMPARE(form->Paste1->enabled(), paste);
}

// The stages depend on each other: each starts from the flags and the key count the one before has
// left. The count goes 0, 1, 1, 2, rising when Ctrl+C or Ctrl+X is passed to the editor and
// standing still when a command takes it.
void CommandTest::shortcutsGoByTheFlagAsLastRefreshed() {
    auto form = shownForm();
    KeyDownCounter keyDowns(form.get());
    form->CodeTemp->setTextBytes("abc");
    setClipboardText(QStringLiteral("before"));

    // Flag set, nothing selected: the key is taken, the refresh clears the flag, nothing runs.
    QTest::keyClick(form->CodeTemp, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(keyDowns.count, 0);
    QVERIFY(!form->Copy1->enabled());
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    // Flag clear: the key goes on to the editor, which copies nothing.
    QTest::keyClick(form->CodeTemp, Qt::Key_C, Qt::ControlModifier);
    // One, not two: the counter leaves out the key-down of Ctrl itself.
    QCOMPARE(keyDowns.count, 1);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));

    // Flag set with a selection: Cut runs through its command.
    selectAll(form->CodeTemp);
    QTest::keyClick(form->CodeTemp, Qt::Key_X, Qt::ControlModifier);
    // Unchanged, which shows that the command took the X. Had the editor cut the text itself, the
    // bytes and the clipboard would look the same.
    QCOMPARE(keyDowns.count, 1);
    QCOMPARE(form->CodeTemp->textBytes(), std::string());
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("abc"));
    QVERIFY(form->CodeTemp->modified());
    // The memo is modified but the panel is still empty, because no key-down has reached the
    // handler that fills it.
    QCOMPARE(form->StatBar->panelText(1), QString());

    // Edit dropped with nothing selected clears Cut's flag; Ctrl+X then goes to the editor.
    clickButton(form->ToolButton2);
    // The cut has emptied the memo, so nothing is selected when Edit drops and its refresh clears
    // Cut's flag. Closing the menu leaves the flag clear.
    shownMenu()->close();
    QVERIFY(!form->Cut1->enabled());
    form->CodeTemp->setTextBytes("xyz");
    selectAll(form->CodeTemp);
    QTest::keyClick(form->CodeTemp, Qt::Key_X, Qt::ControlModifier);
    // This time the X reached the editor, whose own key binding did the cutting.
    QCOMPARE(keyDowns.count, 2);
    QCOMPARE(form->CodeTemp->textBytes(), std::string());
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("xyz"));
    // Selecting text does not set the flag again; it stays as the last refresh left it.
    QVERIFY(!form->Cut1->enabled());
    // "Modified" shows only from the next key-down that reaches the handler.
    QCOMPARE(form->StatBar->panelText(1), QString());
    // The counter ignores Shift, but the form's handler still hears it, so this key updates the
    // panel without changing the text.
    QTest::keyClick(form->CodeTemp, Qt::Key_Shift);
    QCOMPARE(form->StatBar->panelText(1), QStringLiteral("Modified"));
}

// Ctrl+Shift+C and Ctrl+Alt+X must not pass for Ctrl+C and Ctrl+X. A key taken as a shortcut would
// be absent from the count, and a cut would show in the text.
void CommandTest::shortcutsMatchExactModifiersOnly() {
    auto form = shownForm();
    KeyDownCounter keyDowns(form.get());
    form->CodeTemp->setTextBytes("abc");
    selectAll(form->CodeTemp);
    QTest::keyClick(form->CodeTemp, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(form->CodeTemp, Qt::Key_X, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(keyDowns.count, 3); // C, then Alt and X
    QCOMPARE(form->CodeTemp->textBytes(), std::string("abc"));
    QVERIFY(form->Copy1->enabled());
}

void CommandTest::clipboardCommandsActOnTheEditor() {
    auto form = shownForm();
    form->CodeTemp->setTextBytes("hello");
    selectAll(form->CodeTemp);
    // execute() runs the command without a key or a menu, so this part does not depend on how
    // shortcuts are matched.
    form->Copy1->execute();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("hello"));
    QVERIFY(!form->CodeTemp->modified());
    // An empty selection at the very start. Without it the paste would replace the selected
    // "hello" with itself and the text would not grow.
    form->CodeTemp->setSelection(0, 0, 0, 0);
    form->Paste1->execute();
    QCOMPARE(form->CodeTemp->textBytes(), std::string("hellohello"));
    QVERIFY(form->CodeTemp->modified());
    // Chosen from the menu: Cut through the dropped Edit menu.
    selectAll(form->CodeTemp);
    clickButton(form->ToolButton2);
    // Return chooses the highlighted item, which is Cut as soon as the menu drops.
    QTest::keyClick(shownMenu(), Qt::Key_Return);
    QCOMPARE(form->CodeTemp->textBytes(), std::string());
    // The choice was made in the menu, so the editor saw no key-down and both panels keep their
    // initial empty text.
    QCOMPARE(form->StatBar->panelText(0), QString());
    QCOMPARE(form->StatBar->panelText(1), QString());
    // Chosen in menu mode, which holds the keyboard: it still acts on the editor, and the
    // keyboard goes back to it.
    form->CodeTemp->setTextBytes("menu mode");
    selectAll(form->CodeTemp);
    pressKeys(form.get(), QStringLiteral("F10 e menu:Return"));
    QCOMPARE(form->CodeTemp->textBytes(), std::string());
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("menu mode"));
    // Menu mode had moved the focus to the toolbar, and choosing an item has to hand it back.
    QCOMPARE(QApplication::focusWidget(), form->CodeTemp);
}

// The editor's own right-click menu: its items, and Cut chosen there cuts; no key went down,
// so the panels are as they were.
void CommandTest::editorsOwnMenuCutsWithoutAKeyDown() {
    auto form = shownForm();
    form->CodeTemp->setTextBytes("hello");
    selectAll(form->CodeTemp);
    // The memo is a scroll area, so mouse and context menu events go to its viewport.
    QWidget* viewport = form->CodeTemp->viewport();
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5),
                            viewport->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(viewport, &click);
    // Waits with the event loop running, so the menu may also appear a little after the event.
    QTRY_VERIFY(shownMenu());
    QMenu* menu = shownMenu();
    QStringList items;
    QAction* cut = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        // Takes out the access mark and whatever follows the tab, so that "Cu&t", a tab and
        // "Ctrl+X" would be compared as "Cut".
        items << action->text().remove('&').section('\t', 0, 0);
        if (items.last() == QLatin1String("Cut"))
            cut = action;
    }
    QCOMPARE(items, QStringList({"Undo", "Redo", "Cut", "Copy", "Paste", "Delete", "Select All"}));
    // The pointer is tested first, since it stays null if no item is called Cut.
    QVERIFY(cut && cut->isEnabled());
    cut->trigger();
    // trigger() runs the action without closing the menu, as a click would, so it is closed by
    // hand.
    menu->close();
    QCOMPARE(form->CodeTemp->textBytes(), std::string());
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("hello"));
    QCOMPARE(form->StatBar->panelText(0), QString());
    QCOMPARE(form->StatBar->panelText(1), QString());
}

void CommandTest::pasteTakesTextOnlyInTheCodePage() {
    auto form = shownForm();
    // The first case has each kind of break once, LF, CR and CR LF, and all three arrive as CR LF.
    // In the second the euro sign has a byte, 0x80, while U+4E2D has none and becomes a question
    // mark.
    struct Case {
        QString clip;
        std::string pasted;
    } cases[] = {
        {QStringLiteral("a\nb\rc\r\nd"), "a\r\nb\r\nc\r\nd"},
        {QString::fromUtf8("\u20AC \u4E2D"), "\x80 ?"},
    };
    for (const Case& c : cases) {
        // Each case needs an empty memo, since the whole text is compared and not just the pasted
        // part.
        form->CodeTemp->clear();
        setClipboardText(c.clip);
        form->Paste1->execute();
        QCOMPARE(form->CodeTemp->textBytes(), c.pasted);
    }
    form->CodeTemp->clear();
    QImage picture(4, 4, QImage::Format_RGB32);
    QApplication::clipboard()->setImage(picture);
    // Goes straight to the memo rather than through Paste1, so the memo itself must cope with a
    // clipboard that holds no text.
    form->CodeTemp->pasteFromClipboard();
    QCOMPARE(form->CodeTemp->textBytes(), std::string());
    QVERIFY(!form->CodeTemp->modified());
}

// Each row: a sequence of keys from the start, then what shows: the highlighted button, the
// dropped menu, whether menu mode is on, and how many key-downs reached the editor's handler.
void CommandTest::menuModeByKeyboard_data() {
    // The key-down column tells who got the keys. Once menu mode is on, the toolbar has the focus
    // and later keys no longer raise the count.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("hot");
    QTest::addColumn<QString>("dropped");
    QTest::addColumn<bool>("menuMode");
    QTest::addColumn<int>("keyDowns");
    QTest::newRow("Alt alone") << "alt"
                               << "File"
                               << "" << true << 1;
    QTest::newRow("F10") << "F10"
                         << "File"
                         << "" << true << 1;
    QTest::newRow("Alt, Right") << "alt Right"
                                << "Edit"
                                << "" << true << 1;
    // There are two buttons, so a second Right comes back to File. For the same reason Left from
    // File ends on Edit, just as Right does.
    QTest::newRow("Alt, Right, Right wraps") << "alt Right Right"
                                             << "File"
                                             << "" << true << 1;
    QTest::newRow("Alt, Left") << "alt Left"
                               << "Edit"
                               << "" << true << 1;
    QTest::newRow("Alt, Down drops") << "alt Down"
                                     << "File"
                                     << "File" << true << 1;
    QTest::newRow("Alt, Enter drops") << "alt Right Return"
                                      << "Edit"
                                      << "Edit" << true << 1;
    QTest::newRow("letter without Alt") << "alt e"
                                        << "Edit"
                                        << "Edit" << true << 1;
    // None of these letters belongs to a menu. They must neither move the highlight nor end up in
    // the memo, whose text is compared as well.
    QTest::newRow("typing reaches no editor") << "alt x y z"
                                              << "File"
                                              << "" << true << 1;
    QTest::newRow("Escape leaves") << "alt Escape"
                                   << ""
                                   << "" << false << 1;
    QTest::newRow("Alt leaves") << "alt alt"
                                << ""
                                << "" << false << 1;
    // Alt+letter: the Alt key-down and the letter's both reach the handler.
    QTest::newRow("Alt+E") << "Alt+E"
                           << "Edit"
                           << "Edit" << false << 2;
    // Shift is left out of the count, so the two are Alt and F.
    QTest::newRow("Alt+f any case") << "Alt+Shift+F"
                                    << "File"
                                    << "File" << false << 2;
    QTest::newRow("Alt+Q is no menu") << "Alt+Q"
                                      << ""
                                      << "" << false << 2;
    // Alt+E drops the menu without menu mode. Escape then closes the menu and turns menu mode on
    // with Edit highlighted, so it takes a second Escape to get out.
    QTest::newRow("Escape in menu keeps button") << "Alt+E menu:Escape"
                                                 << "Edit"
                                                 << "" << true << 2;
    QTest::newRow("then Escape leaves") << "Alt+E menu:Escape Escape"
                                        << ""
                                        << "" << false << 2;
    QTest::newRow("Alt in menu leaves") << "alt Down menu:Alt"
                                        << ""
                                        << "" << false << 1;
    // The second key-down is the Right, which reaches the editor again because Escape has ended
    // menu mode.
    QTest::newRow("back to the editor") << "alt Escape Right"
                                        << ""
                                        << "" << false << 2;
    // By the time of the repeats the toolbar has the focus, so the handler hears of the first F10
    // only, and the repeats must not switch menu mode off.
    QTest::newRow("F10 held enters once") << "F10 F10:repeat F10:repeat"
                                          << "File"
                                          << "" << true << 1;
    QTest::newRow("Ctrl+F in menu mode is no F") << "alt Ctrl+F"
                                                 << "File"
                                                 << "" << true << 1;
    // Here the highlight tells as well: a plain E would have moved it from File to Edit. With
    // Ctrl+F above, the undropped menu is the sign.
    QTest::newRow("Ctrl+E in menu mode is no E") << "F10 Ctrl+E"
                                                 << "File"
                                                 << "" << true << 1;
}

void CommandTest::menuModeByKeyboard() {
    QFETCH(QString, keys);
    QFETCH(QString, hot);
    QFETCH(QString, dropped);
    QFETCH(bool, menuMode);
    QFETCH(int, keyDowns);
    auto form = shownForm();
    KeyDownCounter counter(form.get());
    TMemo* memo = form->CodeTemp;
    pressKeys(form.get(), keys);
    // Null when no button is highlighted, which the rows write as an empty string. The dropped
    // button is treated the same way.
    TToolButton* hotButton = form->MenuTool->hotButton();
    QCOMPARE(hotButton ? hotButton->text().remove('&') : QString(), hot);
    TToolButton* droppedButton = form->MenuTool->droppedButton();
    QCOMPARE(droppedButton ? droppedButton->text().remove('&') : QString(), dropped);
    QCOMPARE(bool(shownMenu()), !dropped.isEmpty());
    QCOMPARE(form->MenuTool->inMenuMode(), menuMode);
    QCOMPARE(counter.count, keyDowns);
    // No row types text, so a letter meant for a menu that slipped through to the editor would
    // show here.
    QCOMPARE(memo->textBytes(), std::string());
}

void CommandTest::accessLetterInADroppedMenu() {
    auto form = shownForm();
    form->CodeTemp->setTextBytes("abc");
    setClipboardText(QStringLiteral("clip"));
    // Nothing selected: Copy, the only item with C, is greyed, so C closes the menu.
    clickButton(form->ToolButton2);
    QTest::keyClick(shownMenu(), Qt::Key_C);
    QVERIFY(!shownMenu());
    // A greyed Copy that ran after all could have replaced this text.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("clip"));
    QVERIFY(!form->MenuTool->inMenuMode());
    // P chooses Paste at once.
    clickButton(form->ToolButton2);
    QTest::keyClick(shownMenu(), Qt::Key_P);
    QVERIFY(!shownMenu());
    // The caret is at the start after setTextBytes(), so the pasted text goes in front.
    QCOMPARE(form->CodeTemp->textBytes(), std::string("clipabc"));
}

void CommandTest::passingBetweenMenus() {
    auto form = shownForm();
    clickButton(form->ToolButton1);
    // Right passes from File to Edit, and from the last menu round to the first, so the next Right
    // leads back to File.
    QTest::keyClick(shownMenu(), Qt::Key_Right);
    QCOMPARE(shownMenu(), form->Edit1->popup());
    QCOMPARE(shownMenu()->activeAction(), form->Cut2);
    QTest::keyClick(shownMenu(), Qt::Key_Right);
    QCOMPARE(shownMenu(), form->File1->popup());
    QTest::keyClick(shownMenu(), Qt::Key_Left);
    QCOMPARE(shownMenu(), form->Edit1->popup());
    // Hovering the other button passes too.
    QMouseEvent move(QEvent::MouseMove, QPointF(-500, -500),
                     QPointF(form->ToolButton1->mapToGlobal(QPoint(10, 10))), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // The event goes to the open menu, as a popup receives all mouse movement. Its local position
    // is far outside the menu, while its global position lies over the File button.
    QApplication::sendEvent(shownMenu(), &move);
    QCOMPARE(shownMenu(), form->File1->popup());
    QCOMPARE(form->MenuTool->droppedButton(), form->ToolButton1);
}

void CommandTest::floatingToolbarHearsNoAltButShortcutsWork() {
    auto form = shownForm();
    // Floating takes the toolbar out of the main window. Alt+F and F10 must then do nothing to the
    // menus, while Ctrl+X must still cut.
    form->ControlBar1->floatBand(QPoint(600, 600));
    QTest::keyClick(form->CodeTemp, Qt::Key_F, Qt::AltModifier);
    QTest::keyClick(form->CodeTemp, Qt::Key_F10);
    QVERIFY(!shownMenu());
    QVERIFY(!form->MenuTool->inMenuMode());
    form->CodeTemp->setTextBytes("abc");
    selectAll(form->CodeTemp);
    QTest::keyClick(form->CodeTemp, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("abc"));
    // Its buttons still drop the menus by mouse; Escape there leaves no menu mode behind,
    // neither floating nor once docked again.
    clickButton(form->ToolButton1);
    QCOMPARE(shownMenu(), form->File1->popup());
    QTest::keyClick(shownMenu(), Qt::Key_Escape);
    QVERIFY(!shownMenu());
    QVERIFY(!form->MenuTool->inMenuMode());
    form->ControlBar1->dockBand();
    QVERIFY(!form->MenuTool->inMenuMode());
    // Typing has to work as usual after docking; a leftover menu mode could take the letter for
    // itself.
    typeInto(form->CodeTemp, QStringLiteral("q"));
    QCOMPARE(form->CodeTemp->textBytes(), std::string("q"));
}

// The editor keeps a plain editor's keys, and only those.
void CommandTest::editorKeys_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("clipboard");
    // From "abc\r\ndef" with "bc" selected (anchor at 1, caret at 3); the clipboard holds "x".
    QTest::newRow("Ctrl+Z undoes") << "Delete Ctrl+Z"
                                   << "abc\r\ndef"
                                   << "x";
    QTest::newRow("Shift+Delete cuts") << "Shift+Del"
                                       << "a\r\ndef"
                                       << "bc";
    QTest::newRow("Ctrl+Insert copies") << "Ctrl+Ins"
                                        << "abc\r\ndef"
                                        << "bc";
    QTest::newRow("Shift+Insert pastes") << "Shift+Ins"
                                         << "ax\r\ndef"
                                         << "x";
    // The break replaces "bc" and the old one stays, which leaves an empty line between "a" and
    // "def".
    QTest::newRow("Enter breaks the line with CR LF") << "Return"
                                                      << "a\r\n\r\ndef"
                                                      << "x";
    QTest::newRow("no line duplicate") << "Ctrl+D"
                                       << "abc\r\ndef"
                                       << "x";
    // In Scintilla's default key map Ctrl+L cuts the line and Ctrl+Shift+L deletes it. The
    // unchanged clipboard shows that nothing was cut either.
    QTest::newRow("no line cut") << "Ctrl+L Ctrl+Shift+L"
                                 << "abc\r\ndef"
                                 << "x";
    QTest::newRow("no transpose") << "Ctrl+T"
                                  << "abc\r\ndef"
                                  << "x";
    QTest::newRow("no case change") << "Ctrl+U Ctrl+Shift+U"
                                    << "abc\r\ndef"
                                    << "x";
    // If Alt+Shift+Down had changed the selection, Delete would remove something else. Losing
    // exactly "bc" shows that the selection stayed as it was.
    QTest::newRow("no rectangle") << "Alt+Shift+Down Delete"
                                  << "a\r\ndef"
                                  << "x";
    // Zooming changes neither text nor clipboard, so editorKeys() compares the zoom level for
    // every row.
    QTest::newRow("no zoom") << "Ctrl++ Ctrl+-"
                             << "abc\r\ndef"
                             << "x";
}

void CommandTest::editorKeys() {
    QFETCH(QString, keys);
    QFETCH(QString, text);
    QFETCH(QString, clipboard);
    auto form = shownForm();
    TMemo* memo = form->CodeTemp;
    memo->setTextBytes("abc\r\ndef");
    // The anchor comes first and the caret second, as byte positions: 1 to 3 selects "bc".
    memo->SendScintilla(QsciScintillaBase::SCI_SETSEL, 1, 3);
    setClipboardText(QStringLiteral("x"));
    const int zoom = memo->SendScintilla(QsciScintillaBase::SCI_GETZOOM);
    press(memo, keys);
    QCOMPARE(QString::fromStdString(memo->textBytes()), text);
    QCOMPARE(QApplication::clipboard()->text(), clipboard);
    QCOMPARE(int(memo->SendScintilla(QsciScintillaBase::SCI_GETZOOM)), zoom);
}

void CommandTest::clickingOutsideClosesTheMenuAndMenuMode() {
    auto form = shownForm();
    tapAlt(form->CodeTemp);
    // Menu mode has the keyboard, as a menu bar does; it gives it back when it ends.
    QCOMPARE(QApplication::focusWidget(), form->MenuTool);
    QTest::keyClick(form->MenuTool, Qt::Key_Down);
    QVERIFY(shownMenu());
    QVERIFY(form->MenuTool->inMenuMode());
    // The point is relative to the menu, and its negative x puts it to the left of the menu's
    // edge.
    QTest::mouseClick(shownMenu(), Qt::LeftButton, {}, QPoint(-50, 300));
    QTRY_VERIFY(!shownMenu());
    QVERIFY(!form->MenuTool->inMenuMode());
    QCOMPARE(form->MenuTool->hotButton(), nullptr);
    QCOMPARE(QApplication::focusWidget(), form->CodeTemp);
}

void CommandTest::closeEndsAtOnce() {
    auto form = shownForm();
    typeInto(form->CodeTemp, QStringLiteral("unsaved"));
    clickButton(form->ToolButton1);
    // C is the access letter of Close in the File menu. No answer to a question is prepared, so
    // the form must close despite the unsaved text.
    QTest::keyClick(shownMenu(), Qt::Key_C);
    QTRY_VERIFY(!form->isVisible());
}

// QTEST_MAIN creates the QApplication that widgets need. The moc output is included below it
// because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(CommandTest)
#include "CommandTest.moc"
