#include "platform/TStatusBar.h"

#include "platform/AccessibleRole.h"

#include <QLabel>
#include <QSizeGrip>

namespace {
constexpr int kRightEdges[TStatusBar::kPanelCount - 1] = {70, 160};
const char* const kPanelNames[TStatusBar::kPanelCount] = {"Position", "Modification", "Panel 2"};
} // namespace

TStatusBar::TStatusBar(QWidget* parent) : QWidget(parent) {
    // Read as a status bar: a screen reader's "read the status bar" looks for that role.
    installAccessibleRole<TStatusBar, QAccessible::StatusBar>();
    setFixedHeight(kHeight);
    setFocusPolicy(Qt::NoFocus);
    for (int i = 0; i < kPanelCount; ++i) {
        panels_[i] = new QLabel(this);
        panels_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panels_[i]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        panels_[i]->setTextFormat(Qt::PlainText);
        panels_[i]->setIndent(2);
        // The text is what a screen reader reads; the description tells the panels apart.
        panels_[i]->setAccessibleDescription(QString::fromLatin1(kPanelNames[i]));
    }
    grip_ = new QSizeGrip(this);
    grip_->raise();
}

QString TStatusBar::panelText(int index) const { return panels_[index]->text(); }

void TStatusBar::setPanelText(int index, const QString& text) {
    if (panels_[index]->text() != text)
        panels_[index]->setText(text);
}

QRect TStatusBar::panelRect(int index) const { return panels_[index]->geometry(); }

void TStatusBar::resizeEvent(QResizeEvent*) {
    const int gripWidth = grip_->sizeHint().width();
    grip_->setGeometry(width() - gripWidth, 0, gripWidth, height());
    int left = 0;
    for (int i = 0; i < kPanelCount; ++i) {
        // The last panel always reaches the end of the bar; the grip lies over its corner.
        const int right = i < kPanelCount - 1 ? kRightEdges[i] : width();
        panels_[i]->setGeometry(left, 0, std::max(0, right - left), height());
        left = right;
    }
}
