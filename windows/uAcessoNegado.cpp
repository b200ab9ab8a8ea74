#include "windows/uAcessoNegado.h"

#include <QImage>
#include <QKeyEvent>
#include <QPainter>

#include "desktop/Fonts.h"
#include "desktop/HandlerGuard.h"
#include "ui_uAcessoNegado.h"
#include "windows/LoopingGif.h"
#include "windows/Resources.h"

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

TfrmAcessoNegado::TfrmAcessoNegado(orvanel::desktop::MessageBoxService& boxes, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TfrmAcessoNegado>()),
      boxes_(boxes) {
    orvanel::windows::InitResources();
    orvanel::desktop::InstallFontSubstitutes();
    ui->setupUi(this);
    // What the form cannot hold: font heights in pixels, the fixed border, the picture's
    // transparency and the animation.
    setFont(orvanel::desktop::WindowsFont(QStringLiteral("MS Sans Serif"), 11));
    ui->RxLabel1->setFont(orvanel::desktop::WindowsFont(QStringLiteral("Century Gothic"), 24));
    // Both labels size themselves to their text, so the substitute fonts clip nothing.
    ui->RxLabel1->adjustSize();
    ui->Label1->adjustSize();
    setFixedSize(353, 126);
    setAttribute(Qt::WA_QuitOnClose, false);
    SetUpButtonPicture();

    padlock_ = new orvanel::windows::LoopingGif(
        ui->RxGIFAnimator1, QStringLiteral(":/windows/images/padlock.gif"), 1, this);

    orvanel::desktop::ConnectGuarded(boxes_, this, ui->BitBtn1, &QPushButton::clicked,
                                     [this] { BitBtn1Click(); });
}

TfrmAcessoNegado::~TfrmAcessoNegado() = default;

void TfrmAcessoNegado::BitBtn1Click() { close(); }

void TfrmAcessoNegado::keyPressEvent(QKeyEvent* event) {
    // No cancel button: Esc does nothing (QDialog would reject).
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmAcessoNegado::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    padlock_->Start();
}

void TfrmAcessoNegado::hideEvent(QHideEvent* event) {
    // The padlock moves only while it can be seen.
    padlock_->Stop();
    QDialog::hideEvent(event);
}

void TfrmAcessoNegado::SetUpButtonPicture() {
    const QPixmap glyph = ButtonGlyph(QStringLiteral(":/windows/images/ok.png"));
    ui->BitBtn1->setIcon(QIcon(glyph));
    ui->BitBtn1->setIconSize(glyph.size());
}
