#include "windows/AccessDeniedWindow.h"

#include <QImage>
#include <QKeyEvent>
#include <QPainter>

#include "desktop/Fonts.h"
#include "desktop/HandlerGuard.h"
#include "ui_AccessDeniedWindow.h"
#include "windows/LoopingGif.h"
#include "windows/Resources.h"

namespace orvanel::windows {

namespace {

constexpr int kGlyphSpacing = 9;
// Qt's styles put a fixed 4 pixels between a button's icon and its caption.
constexpr int kStyleIconSpacing = 4;

// The picture with its bottom-left colour made transparent, widened by transparent columns
// on the right so that the caption stands kGlyphSpacing pixels from the picture.
QPixmap ButtonGlyph(const QString& file) {
    QImage picture = QImage(file).convertToFormat(QImage::Format_ARGB32);
    const QRgb clear = picture.pixel(0, picture.height() - 1);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixel(x, y) == clear) {
                picture.setPixel(x, y, qRgba(0, 0, 0, 0));
            }
        }
    }
    QImage glyph(picture.width() + kGlyphSpacing - kStyleIconSpacing, picture.height(),
                 QImage::Format_ARGB32);
    glyph.fill(Qt::transparent);
    QPainter(&glyph).drawImage(0, 0, picture);
    return QPixmap::fromImage(glyph);
}

}  // namespace

AccessDeniedWindow::AccessDeniedWindow(orvanel::desktop::MessageBoxService& boxes, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::AccessDeniedWindow>()),
      boxes_(boxes) {
    orvanel::windows::InitResources();
    orvanel::desktop::InstallFontSubstitutes();
    ui->setupUi(this);
    // What the form cannot hold: font heights in pixels, the fixed border, the picture's
    // transparency and the animation.
    setFont(orvanel::desktop::WindowsFont(QStringLiteral("MS Sans Serif"), 11));
    ui->headingLabel->setFont(orvanel::desktop::WindowsFont(QStringLiteral("Century Gothic"), 24));
    // Both labels size themselves to their text, so the substitute fonts clip nothing.
    ui->headingLabel->adjustSize();
    ui->messageLabel->adjustSize();
    setFixedSize(353, 126);
    setAttribute(Qt::WA_QuitOnClose, false);
    SetUpButtonPicture();

    padlock_ = new orvanel::windows::LoopingGif(
        ui->padlockAnimation, QStringLiteral(":/windows/images/padlock.gif"), 1, this);

    orvanel::desktop::ConnectGuarded(boxes_, this, ui->okButton, &QPushButton::clicked,
                                     [this] { CloseWindow(); });
}

AccessDeniedWindow::~AccessDeniedWindow() = default;

void AccessDeniedWindow::CloseWindow() { close(); }

void AccessDeniedWindow::keyPressEvent(QKeyEvent* event) {
    // No cancel button: Esc does nothing (QDialog would reject).
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AccessDeniedWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    padlock_->Start();
}

void AccessDeniedWindow::hideEvent(QHideEvent* event) {
    // The padlock moves only while it can be seen.
    padlock_->Stop();
    QDialog::hideEvent(event);
}

void AccessDeniedWindow::SetUpButtonPicture() {
    const QPixmap glyph = ButtonGlyph(QStringLiteral(":/windows/images/ok.png"));
    ui->okButton->setIcon(QIcon(glyph));
    ui->okButton->setIconSize(glyph.size());
}

}  // namespace orvanel::windows
