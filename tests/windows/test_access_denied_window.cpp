// The access-denied window: its heading, animated padlock and sentence, and an OK button
// that closes it while Esc does nothing.
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>

#include "tests/support/ScriptedMessageBoxes.h"
#include "windows/AccessDeniedWindow.h"

using orvanel::windows::AccessDeniedWindow;
#include "windows/LoopingGif.h"
#include "windows/ShadowLabel.h"

using orvanel::test::ScriptedMessageBoxes;
using orvanel::windows::LoopingGif;
using orvanel::windows::ShadowLabel;

class AccessDeniedWindowTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void init();
    void cleanup();
    void createdHiddenWithItsContents();
    void captionsAreNotClipped();
    void buttonPicture();
    void padlockLoopsWhileShown();
    void okClosesAModelessWindow();
    void okEndsAModalRunWithCancel();
    void enterPressesOk();
    void escapeDoesNothing();
    void closeBoxDoesWhatOkDoes();

  private:
    template <typename T>
    T* Child(const char* name) {
        return window_->findChild<T*>(QString::fromLatin1(name));
    }
    void ShowActive();

    ScriptedMessageBoxes boxes_;
    std::unique_ptr<AccessDeniedWindow> window_;
};

void AccessDeniedWindowTest::init() {
    boxes_.Clear();
    window_ = std::make_unique<AccessDeniedWindow>(boxes_);
}

void AccessDeniedWindowTest::cleanup() {
    window_.reset();
    QVERIFY(boxes_.Shown().empty());
}

void AccessDeniedWindowTest::ShowActive() {
    window_->show();
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
}

void AccessDeniedWindowTest::createdHiddenWithItsContents() {
    AccessDeniedWindow& w = *window_;
    QVERIFY(w.isHidden());
    QCOMPARE(w.windowTitle(), QStringLiteral("Quelvar - Tecnologia e Informação"));
    QCOMPARE(w.size(), QSize(353, 126));
    QCOMPARE(w.minimumSize(), w.maximumSize());
    const Qt::WindowFlags flags = w.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(w.windowIcon().availableSizes().contains(QSize(32, 32)));

    auto* panel = Child<QWidget>("headingPanel");
    QVERIFY(panel != nullptr);
    QCOMPARE(panel->geometry(), QRect(0, 0, 353, 54));
    QVERIFY(!panel->isEnabled());
    QCOMPARE(panel->palette().color(QPalette::Window), QColor(Qt::white));

    auto* heading = Child<ShadowLabel>("headingLabel");
    QVERIFY(heading != nullptr);
    QCOMPARE(heading->parentWidget(), panel);
    QCOMPARE(heading->text(), QStringLiteral("Acesso Negado"));
    QCOMPARE(heading->pos(), QPoint(94, 4));
    QCOMPARE(heading->font().pixelSize(), 24);
    QVERIFY2(QFontInfo(heading->font()).family().startsWith(QStringLiteral("URW Gothic")),
             qPrintable(QFontInfo(heading->font()).family()));
    QCOMPARE(heading->shadowColor(), QColor(192, 192, 192));
    QCOMPARE(heading->shadowSize(), 2);

    auto* sentence = Child<QLabel>("messageLabel");
    QVERIFY(sentence != nullptr);
    QCOMPARE(sentence->text(),
             QStringLiteral("Usuário não possui acesso a este módulo do sistema."));
    QCOMPARE(sentence->pos(), QPoint(31, 63));
    QVERIFY(sentence->font().bold());

    auto* bevel = Child<QWidget>("separator");
    QVERIFY(bevel != nullptr);
    QCOMPARE(bevel->geometry(), QRect(1, 56, 352, 70));

    auto* ok = Child<QPushButton>("okButton");
    QVERIFY(ok != nullptr);
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QCOMPARE(ok->geometry(), QRect(136, 86, 85, 34));
    QVERIFY(ok->isDefault());
}

void AccessDeniedWindowTest::captionsAreNotClipped() {
    // The labels size themselves to their text in whatever face stands in for the Windows one.
    auto* heading = Child<ShadowLabel>("headingLabel");
    const QFontMetrics headingMetrics(heading->font());
    const QRect headingInk = headingMetrics.boundingRect(heading->text());
    QVERIFY2(headingMetrics.horizontalAdvance(heading->text()) + heading->shadowSize() <=
                 heading->width(),
             qPrintable(QString::number(heading->width())));
    QVERIFY(headingInk.height() + heading->shadowSize() <= heading->height());
    QVERIFY(heading->geometry().bottom() < Child<QWidget>("headingPanel")->height());

    auto* sentence = Child<QLabel>("messageLabel");
    const int needed = QFontMetrics(sentence->font()).horizontalAdvance(sentence->text());
    QVERIFY2(needed <= sentence->width(), qPrintable(QString::number(sentence->width())));
    QVERIFY(sentence->geometry().right() < window_->width());
}

void AccessDeniedWindowTest::buttonPicture() {
    auto* ok = Child<QPushButton>("okButton");
    QCOMPARE(ok->iconSize().height(), 24);
    const QImage glyph = ok->icon().pixmap(ok->iconSize()).toImage();
    // The picture's bottom-left colour is transparent, its green square is not.
    QCOMPARE(qAlpha(glyph.pixel(0, 23)), 0);
    QCOMPARE(qAlpha(glyph.pixel(23, 0)), 0);
    QCOMPARE(qAlpha(glyph.pixel(4, 12)), 255);
    QVERIFY(qGreen(glyph.pixel(4, 12)) > qRed(glyph.pixel(4, 12)));
    // Columns right of the picture stand for the gap before the caption.
    for (int x = 24; x < glyph.width(); ++x) {
        QCOMPARE(qAlpha(glyph.pixel(x, 12)), 0);
    }
}

void AccessDeniedWindowTest::padlockLoopsWhileShown() {
    auto* padlock = Child<QLabel>("padlockAnimation");
    QVERIFY(padlock != nullptr);
    QCOMPARE(padlock->geometry(), QRect(17, 8, 35, 35));
    QMovie* movie = padlock->movie();
    QVERIFY(movie != nullptr);
    QCOMPARE(movie->frameCount(), 2);
    QCOMPARE(movie->currentFrameNumber(), 1);
    QCOMPARE(movie->currentPixmap().size(), QSize(35, 35));
    // The file itself plays once; the window must not rely on it.
    QVERIFY(movie->loopCount() != -1);
    auto* animation = window_->findChild<LoopingGif*>();
    QVERIFY(animation != nullptr);
    QVERIFY(!animation->Running());

    QSignalSpy frames(movie, &QMovie::frameChanged);
    window_->show();
    QVERIFY(animation->Running());
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 5, 5000);
    for (int i = 0; i < frames.count(); ++i) {
        QCOMPARE(frames.at(i).at(0).toInt(), i % 2 == 0 ? 0 : 1);
    }
    window_->hide();
    QVERIFY(!animation->Running());
}

void AccessDeniedWindowTest::okClosesAModelessWindow() {
    ShowActive();
    QTest::mouseClick(Child<QPushButton>("okButton"), Qt::LeftButton);
    QVERIFY(window_->isHidden());
    QCOMPARE(window_->result(), int(QDialog::Rejected));
    // Hidden, not destroyed: it can be shown again.
    ShowActive();
    QVERIFY(window_->isVisible());
}

void AccessDeniedWindowTest::okEndsAModalRunWithCancel() {
    QTimer::singleShot(0, this, [this] {
        QTRY_VERIFY(window_->isVisible());
        Child<QPushButton>("okButton")->click();
    });
    window_->setResult(QDialog::Accepted);
    QCOMPARE(window_->exec(), int(QDialog::Rejected));
    QVERIFY(window_->isHidden());
}

void AccessDeniedWindowTest::enterPressesOk() {
    ShowActive();
    QTest::keyClick(window_.get(), Qt::Key_Return);
    QVERIFY(window_->isHidden());
}

void AccessDeniedWindowTest::escapeDoesNothing() {
    ShowActive();
    QTest::keyClick(window_.get(), Qt::Key_Escape);
    QVERIFY(window_->isVisible());
    QTest::keyClick(Child<QPushButton>("okButton"), Qt::Key_Escape);
    QVERIFY(window_->isVisible());
}

void AccessDeniedWindowTest::closeBoxDoesWhatOkDoes() {
    ShowActive();
    window_->setResult(QDialog::Accepted);
    QVERIFY(window_->close());
    QVERIFY(window_->isHidden());
    QCOMPARE(window_->result(), int(QDialog::Rejected));
}

QTEST_MAIN(AccessDeniedWindowTest)
#include "test_access_denied_window.moc"
