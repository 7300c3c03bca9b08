#pragma once

#include <QApplication>
#include <QPointer>
#include <QStyle>

// One instance of a style for every widget that uses it, made at the first use and owned by the
// application, so that it lives as long as the widgets and goes with the application.
template <class Style> QStyle* sharedStyle() {
    static QPointer<QStyle> style;
    if (!style) {
        style = new Style;
        style->setParent(qApp);
    }
    return style;
}
