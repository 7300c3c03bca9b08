#pragma once

#include "platform/TAction.h"
#include "platform/TActionList.h"
#include "platform/TControlBar.h"
#include "platform/TEditActions.h"
#include "platform/TForm.h"
#include "platform/TImageList.h"
#include "platform/TMemo.h"
#include "platform/TMenuItem.h"
#include "platform/TOpenDialog.h"
#include "platform/TStatusBar.h"
#include "platform/TToolBar.h"

// The editor's one window: the band container with the menu toolbar, the editor, the status
// bar, and the commands that act on them.
class TMainForm : public TForm {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);

    TControlBar* ControlBar1;
    TToolBar* MenuTool;
    TImageList* ImageList1;
    TMainMenu* MainMenu1;
    TOpenDialog* OpenDial;
    TMemo* CodeTemp;
    TActionList* ActionL;
    TMenuItem* File1;
    TMenuItem* Open1;
    TAction* Open;
    TAction* Save;
    TAction* CloseForm;
    TMenuItem* Save1;
    TMenuItem* N1;
    TMenuItem* Close1;
    TToolButton* ToolButton1;
    TEditCopy* Copy1;
    TEditCut* Cut1;
    TEditPaste* Paste1;
    TMenuItem* Edit1;
    TMenuItem* Paste2;
    TMenuItem* Copy2;
    TMenuItem* Cut2;
    TToolButton* ToolButton2;
    TStatusBar* StatBar;

    void OpenExecute(QObject* Sender);
    void CloseFormExecute(QObject* Sender);
    void SaveExecute(QObject* Sender);
    void Copy1Execute(QObject* Sender);
    void Cut1Execute(QObject* Sender);
    void Paste1Execute(QObject* Sender);
    void CodeTempKeyDown(QObject* Sender, quint16& Key, Qt::KeyboardModifiers Shift);

private:
    void createComponents();
    void layOut();

    // The last Open showed a file it could read only in part.
    bool readInPart_ = false;
};
