/*
 * Draws a scroll bar whose range is empty as disabled and without its slider, and hands everything
 * else to the base style unchanged. One shared instance serves every caller.
 */
#include "platform/MemoScrollBarStyle.h"

#include "platform/SharedStyle.h"

#include <QProxyStyle>
#include <QStyleOptionSlider>

namespace {

class MemoScrollBarStyle : public QProxyStyle {
public:
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control == CC_ScrollBar && bar && bar->minimum == bar->maximum) {
            // The option passed in is const and belongs to the caller, so the changes go into a
            // copy; the bar itself stays enabled.
            QStyleOptionSlider idle(*bar);
            idle.subControls &= ~SC_ScrollBarSlider;
            idle.state &= ~State_Enabled;
            QProxyStyle::drawComplexControl(control, &idle, painter, widget);
            return;
        }
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
};

} // namespace

QStyle* memoScrollBarStyle() { return sharedStyle<MemoScrollBarStyle>(); }
