#pragma once

#include "platform/TAction.h"

class TMemo;

// The standard edit commands. Their target is the focused control when it is an editor (in
// menu mode, the control that had the focus when it began); with no such target a refresh
// leaves the flag as it was.
class TEditAction : public TAction {
    Q_OBJECT
public:
    using TAction::TAction;
    void update() override;

protected:
    virtual bool availableFor(const TMemo* target) const = 0;
};

class TEditCopy : public TEditAction {
    Q_OBJECT
public:
    using TEditAction::TEditAction;

protected:
    bool availableFor(const TMemo* target) const override;
};

class TEditCut : public TEditAction {
    Q_OBJECT
public:
    using TEditAction::TEditAction;

protected:
    bool availableFor(const TMemo* target) const override;
};

class TEditPaste : public TEditAction {
    Q_OBJECT
public:
    using TEditAction::TEditAction;

protected:
    bool availableFor(const TMemo* target) const override;
};
