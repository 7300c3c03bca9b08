#pragma once

#include <QIcon>
#include <QString>

// A picture built into the program (a toolbar button's, or the window's icon) by its name:
// rendered from its SVG when the program was built, at each size a screen asks for, of which
// the icon draws the nearest.
QIcon builtInPicture(const QString& name);
