#pragma once

#include <QChar>

class QKeyEvent;

// The letter A to Z that a key stands for as an access key, or a null QChar. Under a layout
// that is not Latin (Cyrillic, Greek...) a key also stands for the Latin letter it has in
// another of the user's layouts, as menu bars match their access keys.
QChar accessLetterOf(const QKeyEvent* event);
