/*
 * Builds the template editor's window and carries out its file and clipboard commands. The
 * constructor first creates the components, then sets them up, tying each action to its handler
 * through one table. Open and Save share a state: the file name and its opened flag live in the
 * dialog, and readInPart_ only chooses the wording when Save refuses. Both commands finish by
 * marking the text unmodified and emptying status panel 1, which the editor's key handler fills.
 */
#include "form/FMainForm.h"

#include "platform/Pictures.h"
#include "platform/TApplication.h"
#include "platform/VirtualKeys.h"
#include "textfile/Exception.h"

#include <QApplication>
#include <QFileInfo>
#include <QVBoxLayout>

namespace {
// The order matters: a picture's place here is the image index used in layOut. "open" at 1 serves
// Open and the File menu, "edit" at 6 the Edit menu, so a new picture belongs at the end.
const char* const kPictures[] = {"close", "open", "save", "copy", "cut", "paste", "edit"};
}

// createComponents must run first, since the component pointers hold no value until it assigns
// them and layOut uses them at once.
TMainForm::TMainForm(QWidget* parent) : TForm(parent) {
    createComponents();
    layOut();
    setKeyPath(ActionL, ControlBar1);
}

// A parent has to be created before what it holds: ControlBar1 before MenuTool, ActionL before the
// actions, MainMenu1 before its items.
void TMainForm::createComponents() {
    ControlBar1 = new TControlBar(clientArea());
    MenuTool = new TToolBar(ControlBar1);
    ImageList1 = new TImageList(this);
    for (const char* picture : kPictures)
        ImageList1->add(builtInPicture(QLatin1String(picture)));
    MainMenu1 = new TMainMenu(this);
    MainMenu1->setImages(ImageList1);
    OpenDial = new TOpenDialog(this);
    OpenDial->setFilter(QStringLiteral("Delphi's code templates|*.dci"));
    OpenDial->setInitialDir(QStringLiteral("/"));
    CodeTemp = new TMemo(clientArea());
    ActionL = new TActionList(this);
    ActionL->setImages(ImageList1);
    File1 = new TMenuItem(MainMenu1);
    Open1 = new TMenuItem(MainMenu1);
    Open = new TAction(ActionL);
    Save = new TAction(ActionL);
    CloseForm = new TAction(ActionL);
    Save1 = new TMenuItem(MainMenu1);
    N1 = new TMenuItem(MainMenu1);
    Close1 = new TMenuItem(MainMenu1);
    ToolButton1 = new TToolButton(MenuTool);
    Copy1 = new TEditCopy(ActionL);
    Cut1 = new TEditCut(ActionL);
    Paste1 = new TEditPaste(ActionL);
    Edit1 = new TMenuItem(MainMenu1);
    Paste2 = new TMenuItem(MainMenu1);
    Copy2 = new TMenuItem(MainMenu1);
    Cut2 = new TMenuItem(MainMenu1);
    ToolButton2 = new TToolButton(MenuTool);
    StatBar = new TStatusBar(clientArea());
}

void TMainForm::layOut() {
    setWindowTitle(QStringLiteral("Edit delphi code templates."));
    move(103, 112);
    resize(687, 450);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    font.setStyleHint(QFont::SansSerif);
    setFont(font);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    MenuTool->setCaption(QStringLiteral("Menu"));
    MenuTool->setImages(ImageList1);
    MenuTool->setButtonWidth(51);
    MenuTool->setFixedSize(118, 22);
    ControlBar1->setBand(MenuTool, QPoint(11, 2));

    struct Command {
        TAction* action;
        const char* caption;
        int picture;
        QKeySequence shortCut;
        void (TMainForm::*handler)(QObject*);
    };
    // Each row gives an action its caption, picture, shortcut and handler; an empty {} is a null
    // key sequence, so no shortcut. The Copy1 row, for example, takes picture 3, "copy", and
    // Ctrl+C.
    const Command commands[] = {
        {Open, "&Open", 1, {}, &TMainForm::OpenExecute},
        {Save, "&Save", 2, {}, &TMainForm::SaveExecute},
        {CloseForm, "&Close", 0, {}, &TMainForm::CloseFormExecute},
        {Copy1, "&Copy", 3, QKeySequence(Qt::CTRL | Qt::Key_C), &TMainForm::Copy1Execute},
        {Cut1, "Cu&t", 4, QKeySequence(Qt::CTRL | Qt::Key_X), &TMainForm::Cut1Execute},
        {Paste1, "&Paste", 5, QKeySequence(Qt::CTRL | Qt::Key_V), &TMainForm::Paste1Execute},
    };
    for (const Command& c : commands) {
        c.action->setCaption(QString::fromLatin1(c.caption));
        c.action->setImageIndex(c.picture);
        c.action->setShortCut(c.shortCut);
        // The handler pointer is captured by value because c refers into a local array that is
        // gone once layOut returns.
        c.action->setOnExecute(
            [this, handler = c.handler](QObject* sender) { (this->*handler)(sender); });
    }

    File1->setCaption(QStringLiteral("&File"));
    File1->setImageIndex(1);
    Open1->setAction(Open);
    Save1->setAction(Save);
    N1->setCaption(QStringLiteral("-"));
    Close1->setAction(CloseForm);
    for (TMenuItem* item : {Open1, Save1, N1, Close1})
        File1->add(item);
    Edit1->setCaption(QStringLiteral("&Edit"));
    Edit1->setImageIndex(6);
    Cut2->setAction(Cut1);
    Copy2->setAction(Copy1);
    Paste2->setAction(Paste1);
    for (TMenuItem* item : {Cut2, Copy2, Paste2})
        Edit1->add(item);

    ToolButton1->setCaption(QStringLiteral("&File"));
    ToolButton1->setImageIndex(1);
    ToolButton1->setMenuItem(File1);
    ToolButton1->setGrouped(true);
    ToolButton2->setCaption(QStringLiteral("&Edit"));
    ToolButton2->setImageIndex(6);
    ToolButton2->setMenuItem(Edit1);
    ToolButton2->setGrouped(true);

    // With its own size hint ignored, the editor neither widens nor heightens the window; the
    // stretch of 1 below gives it the height the two bars leave.
    CodeTemp->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    CodeTemp->setOnKeyDown([this](QObject* sender, quint16& key, Qt::KeyboardModifiers shift) {
        CodeTempKeyDown(sender, key, shift);
    });
    StatBar->setFont(QApplication::font());

    clientLayout()->addWidget(ControlBar1);
    clientLayout()->addWidget(CodeTemp, 1);
    clientLayout()->addWidget(StatBar);
    CodeTemp->setFocus();
}

// Cancelling the dialog returns before anything changes, so the current text stays.
void TMainForm::OpenExecute(QObject*) {
    if (!OpenDial->execute())
        return;
    CodeTemp->clear();
    // Reset before the load, so that if loadFromFile throws, a later refused Save says the file
    // was not opened, not that it was read in part.
    readInPart_ = false;
    // A file read only in part counts as not opened: saving would cut it to that part.
    const bool whole = CodeTemp->loadFromFile(OpenDial->fileName());
    OpenDial->setFileOpened(whole);
    readInPart_ = !whole;
    CodeTemp->setModified(false);
    StatBar->setPanelText(1, QString());
    // A save that failed or was killed while writing the file in place may have torn it.
    if (const QStringList kept = CodeTemp->keptCopies(); !kept.isEmpty())
        Application::showMessage(QStringLiteral("A save of %1 did not finish. Its old contents "
                                                "are kept whole in %2")
                                     .arg(OpenDial->fileName(), kept.join(QStringLiteral(", "))));
}

void TMainForm::CloseFormExecute(QObject*) { close(); }

// Refusal comes as an exception before anything is written. A new name, with no file or link there
// and spelled by the dialog, is saved even though it was never opened.
void TMainForm::SaveExecute(QObject*) {
    const QString fileName = OpenDial->fileName();
    // After a failed Open the name stands for a file whose contents the editor never wholly
    // received; writing the editor there would replace them. A name the dialog could not
    // spell stands for such a file too, under other bytes. So does a link there, also one
    // that leads nowhere or that the system will not follow.
    const QFileInfo named(fileName);
    if (!OpenDial->fileOpened() &&
        (named.exists() || named.isSymLink() || !OpenDial->fileNameSpelled()))
        throw Exception(
            ("Cannot save file " + fileName +
             (readInPart_ ? " because it was read only in part" : " because it was not opened"))
                .toStdString());
    CodeTemp->saveToFile(fileName);
    // Reached only if saveToFile did not throw. The file now exists, so without this flag the next
    // Save to the same name would be refused.
    OpenDial->setFileOpened(true);
    CodeTemp->setModified(false);
    StatBar->setPanelText(1, QString());
}

void TMainForm::Copy1Execute(QObject*) { CodeTemp->copyToClipboard(); }

void TMainForm::Cut1Execute(QObject*) { CodeTemp->cutToClipboard(); }

void TMainForm::Paste1Execute(QObject*) { CodeTemp->pasteFromClipboard(); }

// Panel 0 changes only on the keys listed: a caret at x 4, y 10 shows as "4 : 10".
void TMainForm::CodeTempKeyDown(QObject*, quint16& Key, Qt::KeyboardModifiers) {
    switch (Key) {
    case VirtualKey::Prior:
    case VirtualKey::Next:
    case VirtualKey::Left:
    case VirtualKey::Up:
    case VirtualKey::Right:
    case VirtualKey::Down: {
        const QPoint pos = CodeTemp->caretPos();
        StatBar->setPanelText(0, QStringLiteral("%1 : %2").arg(pos.x()).arg(pos.y()));
        break;
    }
    default: break;
    }
    // Checked after every key, listed or not. It only ever sets the text; Open and Save clear it.
    if (CodeTemp->modified())
        StatBar->setPanelText(1, QStringLiteral("Modified"));
}
