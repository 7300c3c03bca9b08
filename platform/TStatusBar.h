#pragma once

#include <QWidget>

class QLabel;
class QSizeGrip;

// A status bar of three lowered, left-aligned text panels laid out by cumulative right edges
// (0-70, 70-160, 160 to the end), with a size grip. It never shows command hints.
class TStatusBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 19;
    static constexpr int kPanelCount = 3;

    explicit TStatusBar(QWidget* parent = nullptr);

    QString panelText(int index) const;
    // Setting the text a panel shows already changes nothing and repaints nothing.
    void setPanelText(int index, const QString& text);
    QRect panelRect(int index) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* panels_[kPanelCount];
    QSizeGrip* grip_;
};
