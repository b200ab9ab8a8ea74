#include "desktop/Backdrop.h"

#include <QAbstractButton>
#include <QBackingStore>
#include <QCheckBox>
#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <optional>
#include <vector>

namespace orvanel::desktop {

namespace {

const QWidget* BackdropOf(const QWidget* widget) {
    const QWidget* backdrop = widget->parentWidget();
    while (backdrop != nullptr && !backdrop->autoFillBackground() && !backdrop->isWindow()) {
        backdrop = backdrop->parentWidget();
    }
    return backdrop;
}

class BackdropFill : public QObject {
  public:
    explicit BackdropFill(QWidget* widget) : QObject(widget), widget_(widget) {
        widget->setAttribute(Qt::WA_OpaquePaintEvent);
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::Paint) {
            Fill(*static_cast<QPaintEvent*>(event));
            // A style sheet that polishes the widget again takes the attribute away.
            if (!widget_->testAttribute(Qt::WA_OpaquePaintEvent)) {
                widget_->setAttribute(Qt::WA_OpaquePaintEvent);
            }
        }
        return false;
    }

  private:
    void Fill(const QPaintEvent& event) const {
        const QWidget* backdrop = BackdropOf(widget_);
        if (backdrop == nullptr) return;
        // The backdrop's palette as it paints now: its colour group follows its own state.
        const QBrush brush = backdrop->palette().brush(backdrop->backgroundRole());
        QPainter painter(widget_);
        // A textured brush stays aligned with the backdrop, as if it showed through.
        painter.setBrushOrigin(-widget_->mapTo(backdrop, QPoint(0, 0)));
        for (const QRect& rect : event.region()) painter.fillRect(rect, brush);
    }

    QWidget* widget_;
};

// What a button's look is drawn from, beyond what clears the pictures when it changes.
struct Look {
    Qt::CheckState checked = Qt::Unchecked;
    bool enabled = false;
    bool focus = false;
    bool keyboardFocus = false;  // the window shows where the focus went by the keyboard
    bool activeWindow = false;
    QSize size;
    qreal pixelRatio = 1;
    QString text;
    qint64 icon = 0;
    QSize iconSize;
    QBrush backdrop;

    bool operator==(const Look&) const = default;
};

// Draws the button from a picture of its look once it has been drawn in that look. Installed
// after its BackdropFill, this filter sees the paint events first.
class ButtonPictures : public QObject {
  public:
    explicit ButtonPictures(QAbstractButton* button) : QObject(button), button_(button) {
        button->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != button_) return false;
        if (event->type() == QEvent::Paint) {
            return Paint(*static_cast<QPaintEvent*>(event));
        }
        if (ClearsPictures(event->type())) pictures_.clear();
        return false;
    }

  private:
    static bool ClearsPictures(QEvent::Type type) {
        switch (type) {
            case QEvent::StyleChange:
            case QEvent::PaletteChange:
            case QEvent::FontChange:
            case QEvent::LayoutDirectionChange:
            case QEvent::DynamicPropertyChange:
            case QEvent::Polish:
            case QEvent::ApplicationPaletteChange:
            case QEvent::ApplicationFontChange:
            case QEvent::LocaleChange:
            case QEvent::ParentChange:
            case QEvent::ThemeChange:
            case QEvent::ScreenChangeInternal:
                return true;
            default:
                return false;
        }
    }

    // The look the button has now; none where it is to draw itself.
    std::optional<Look> LookNow() const {
        const QWidget* backdrop = BackdropOf(button_);
        // Hovering and pressing change the look in ways a button does not tell.
        if (backdrop == nullptr || button_->underMouse() || button_->isDown()) return {};
        Look look;
        look.backdrop = backdrop->palette().brush(backdrop->backgroundRole());
        if (look.backdrop.style() != Qt::SolidPattern) return {};
        if (const auto* box = qobject_cast<const QCheckBox*>(button_)) {
            look.checked = box->checkState();
        } else {
            look.checked = button_->isChecked() ? Qt::Checked : Qt::Unchecked;
        }
        look.enabled = button_->isEnabled();
        look.focus = button_->hasFocus();
        look.keyboardFocus = button_->window()->testAttribute(Qt::WA_KeyboardFocusChange);
        look.activeWindow = button_->isActiveWindow();
        look.size = button_->size();
        look.pixelRatio = button_->devicePixelRatioF();
        look.text = button_->text();
        look.icon = button_->icon().cacheKey();
        look.iconSize = button_->iconSize();
        return look;
    }

    const QPixmap* PictureOf(const Look& look) const {
        for (const auto& [taken, picture] : pictures_) {
            if (taken == look) return &picture;
        }
        return nullptr;
    }

    // Where the button lies in its window's backing store; none where it cannot be read.
    std::optional<QRect> StoredRect() const {
        const QWidget* window = button_->window();
        QBackingStore* store = window->backingStore();
        if (store == nullptr || store->paintDevice() == nullptr ||
            store->paintDevice()->devType() != QInternal::Image) {
            return {};
        }
        const qreal ratio = button_->devicePixelRatioF();
        const QRect rect(button_->mapTo(window, QPoint(0, 0)), button_->size());
        return QRect((QPointF(rect.topLeft()) * ratio).toPoint(),
                     (QSizeF(rect.size()) * ratio).toSize());
    }

    // False when the button is to draw itself.
    bool Paint(const QPaintEvent& event) {
        const std::optional<Look> look = LookNow();
        if (!look) return false;
        if (const QPixmap* picture = PictureOf(*look)) {
            QPainter painter(button_);
            painter.setClipRegion(event.region());
            painter.drawPixmap(0, 0, *picture);
            return true;
        }
        // Drawn whole, it is taken from the window's backing store once this paint is done:
        // exactly the pixels the screen shows.
        if (event.region() == QRegion(button_->rect()) && !taking_) {
            taking_ = true;
            taken_ = {*look, StoredRect(), button_->window()->size()};
            QTimer::singleShot(0, this, [this] { TakePicture(); });
        }
        return false;
    }

    void TakePicture() {
        taking_ = false;
        const std::optional<Look> look = LookNow();
        // Nothing may have changed since it was drawn.
        if (!look || !(*look == taken_.look) || !taken_.rect || StoredRect() != taken_.rect ||
            button_->window()->size() != taken_.windowSize || !button_->isVisible() ||
            PictureOf(*look) != nullptr) {
            return;
        }
        const auto* stored =
            static_cast<const QImage*>(button_->window()->backingStore()->paintDevice());
        if (!stored->rect().contains(*taken_.rect)) return;
        QPixmap picture = QPixmap::fromImage(stored->copy(*taken_.rect));
        picture.setDevicePixelRatio(look->pixelRatio);
        // Checked and cleared, enabled and greyed, with and without the focus.
        constexpr std::size_t kLooksKept = 8;
        if (pictures_.size() == kLooksKept) pictures_.erase(pictures_.begin());
        pictures_.emplace_back(*look, std::move(picture));
    }

    struct Taken {
        Look look;
        std::optional<QRect> rect;
        QSize windowSize;
    };

    QAbstractButton* button_;
    bool taking_ = false;
    Taken taken_;
    std::vector<std::pair<Look, QPixmap>> pictures_;
};

}  // namespace

void FillFromBackdrop(QWidget* widget) { new BackdropFill(widget); }

void FillFromBackdropWithPictures(QAbstractButton* button) {
    FillFromBackdrop(button);
    new ButtonPictures(button);
}

}  // namespace orvanel::desktop
