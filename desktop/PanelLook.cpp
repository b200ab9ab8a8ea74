#include "desktop/PanelLook.h"

#include <QEvent>
#include <QHash>
#include <QPalette>
#include <QStyle>

namespace orvanel::desktop {

namespace {

QPalette DisabledAsActive(QPalette palette) {
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto r = static_cast<QPalette::ColorRole>(role);
        palette.setBrush(QPalette::Disabled, r, palette.brush(QPalette::Active, r));
    }
    return palette;
}

// Under a style sheet palettes do not pass from a widget to its children, so every widget of the
// panel gets its own: the disabled colours of its palette when it is disabled on its own, the
// active colours for both states otherwise.
class EnabledLook : public QObject {
  public:
    explicit EnabledLook(QWidget* panel) : QObject(panel), panel_(panel) {}

    void Watch(QWidget* widget) {
        ordinary_.insert(widget, widget->palette());
        widget->installEventFilter(this);
        Follow(widget, true);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::EnabledChange && ordinary_.contains(watched)) {
            Follow(static_cast<QWidget*>(watched), false);
        }
        return false;
    }

  private:
    void Follow(QWidget* widget, bool first) {
        const bool ownDisabled = widget != panel_ && !widget->isEnabledTo(panel_);
        if (!first && widget->property(kDrawnDisabled).toBool() == ownDisabled) return;
        widget->setProperty(kDrawnDisabled, ownDisabled);
        // A style sheet puts back, when it unpolishes a widget, the palette it had when polished:
        // the palette is set in between. Rules on the property are matched again on polishing.
        widget->style()->unpolish(widget);
        const QPalette& ordinary = ordinary_[widget];
        widget->setPalette(ownDisabled ? ordinary : DisabledAsActive(ordinary));
        widget->style()->polish(widget);
        widget->update();
    }

    QWidget* panel_;
    QHash<QObject*, QPalette> ordinary_;
};

}  // namespace

void DrawContentsEnabledWhenDisabled(QWidget* panel) {
    auto* look = new EnabledLook(panel);
    look->Watch(panel);
    for (QWidget* widget : panel->findChildren<QWidget*>()) {
        // Pop-up lists are windows of their own and open only while the panel is enabled.
        if (widget->window() == panel->window()) look->Watch(widget);
    }
}

}  // namespace orvanel::desktop
