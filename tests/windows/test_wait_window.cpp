// The wait window: a gauge that advances once a second from the window's creation and closes
// the window when full, and the screen cursor it sets while shown.
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <memory>

#include "desktop/ScreenCursor.h"
#include "tests/support/ScriptedMessageBoxes.h"
#include "windows/WaitWindow.h"

using orvanel::windows::WaitWindow;

using orvanel::test::ScriptedMessageBoxes;

class WaitWindowTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void init();
    void cleanup();
    void createdHiddenWithItsContents();
    void shownAfterTicks_data();
    void shownAfterTicks();
    void shownAfterTheTimerStopped();
    void hiddenRunResetsTheCursor();
    void everyCloseSucceeds();
    void activationProcessesWaitingEvents();

  private:
    // The ticks of the tests come from AdvanceGauge() alone: the real timer stays active but
    // is pushed out of reach, so a slow run cannot add a tick.
    void Tick(int times);
    QProgressBar* Gauge() { return window_->findChild<QProgressBar*>(QStringLiteral("gauge")); }
    QTimer* Timer() { return window_->findChild<QTimer*>(QStringLiteral("gaugeTimer")); }

    ScriptedMessageBoxes boxes_;
    std::unique_ptr<WaitWindow> window_;
};

void WaitWindowTest::init() {
    boxes_.Clear();
    window_ = std::make_unique<WaitWindow>(boxes_);
    QVERIFY(Timer() != nullptr);
    QVERIFY(Gauge() != nullptr);
}

void WaitWindowTest::cleanup() {
    window_.reset();
    orvanel::desktop::SetScreenCursor(std::nullopt);
    QVERIFY(boxes_.Shown().empty());
}

void WaitWindowTest::Tick(int times) {
    for (int i = 0; i < times; ++i) {
        window_->AdvanceGauge();
    }
}

void WaitWindowTest::createdHiddenWithItsContents() {
    WaitWindow& w = *window_;
    QVERIFY(w.isHidden());
    QCOMPARE(w.windowTitle(), QStringLiteral("Tecnologia e Informática - Formulario de Aguarde "));
    QVERIFY(w.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(w.size(), QSize(320, 206));
    QCOMPARE(w.cursor().shape(), Qt::WaitCursor);

    auto* panel = w.findChild<QWidget*>(QStringLiteral("bannerPanel"));
    QVERIFY(panel != nullptr);
    QCOMPARE(panel->geometry(), QRect(-1, 0, 321, 206));
    QCOMPARE(panel->palette().color(QPalette::Window), QColor(164, 164, 255));

    auto* image = w.findChild<QLabel*>(QStringLiteral("picture"));
    QVERIFY(image != nullptr);
    QCOMPARE(image->geometry(), QRect(5, 5, 311, 196));
    QCOMPARE(image->pixmap().size(), QSize(311, 196));
    QVERIFY(!image->pixmap().hasAlphaChannel());
    QCOMPARE(image->cursor().shape(), Qt::WaitCursor);

    QProgressBar* gauge = Gauge();
    QCOMPARE(gauge->parentWidget(), panel);
    QCOMPARE(gauge->geometry(), QRect(16, 173, 289, 17));
    QCOMPARE(gauge->minimum(), 0);
    QCOMPARE(gauge->maximum(), 100);
    QCOMPARE(gauge->value(), 0);
    QVERIFY(gauge->isTextVisible());
    QCOMPARE(gauge->text(), QStringLiteral("0%"));
    QCOMPARE(gauge->palette().color(QPalette::Text), QColor(0, 128, 0));
    QCOMPARE(gauge->cursor().shape(), Qt::WaitCursor);

    // The timer runs from creation, not from showing.
    QVERIFY(Timer()->isActive());
    QCOMPARE(Timer()->interval(), 1000);
}

void WaitWindowTest::shownAfterTicks_data() {
    QTest::addColumn<int>("ticks");
    QTest::newRow("at once") << 0;
    QTest::newRow("after one tick") << 1;
    QTest::newRow("after 37 ticks") << 37;
    QTest::newRow("one tick before full") << 99;
}

void WaitWindowTest::shownAfterTicks() {
    QFETCH(int, ticks);
    Timer()->setInterval(24 * 3600 * 1000);
    Tick(ticks);
    QVERIFY(window_->isHidden());

    window_->show();
    QCOMPARE(Gauge()->value(), ticks);
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);

    Tick(100 - ticks - 1);
    QVERIFY(window_->isVisible());
    QVERIFY(Timer()->isActive());

    Tick(1);
    QCOMPARE(Gauge()->value(), 100);
    QVERIFY(window_->isHidden());
    QVERIFY(!Timer()->isActive());
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
}

void WaitWindowTest::shownAfterTheTimerStopped() {
    Timer()->setInterval(24 * 3600 * 1000);
    Tick(100);
    QVERIFY(!Timer()->isActive());

    window_->show();
    QVERIFY(window_->isVisible());
    QCOMPARE(Gauge()->value(), 100);
    QCOMPARE(Gauge()->text(), QStringLiteral("100%"));
    // Nothing starts the timer again, so no tick will close the window.
    QVERIFY(!Timer()->isActive());
}

void WaitWindowTest::hiddenRunResetsTheCursor() {
    // Nothing shows the window; its one effect is the default cursor when the gauge fills.
    Timer()->setInterval(24 * 3600 * 1000);
    orvanel::desktop::SetScreenCursor(Qt::WaitCursor);
    Tick(99);
    QVERIFY(QGuiApplication::overrideCursor() != nullptr);
    Tick(1);
    QVERIFY(window_->isHidden());
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    // The gauge keeps within its range.
    window_->AdvanceGauge();
    QCOMPARE(Gauge()->value(), 100);
}

void WaitWindowTest::everyCloseSucceeds() {
    for (int round = 0; round < 2; ++round) {
        window_->show();
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        QVERIFY(window_->close());
        QVERIFY(window_->isHidden());
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    }
    bool canClose = false;
    window_->AllowClose(canClose);
    QVERIFY(canClose);
}

void WaitWindowTest::activationProcessesWaitingEvents() {
    bool ran = false;
    QMetaObject::invokeMethod(
        this, [&ran] { ran = true; }, Qt::QueuedConnection);
    window_->ProcessPendingEvents();
    QVERIFY(ran);
}

QTEST_MAIN(WaitWindowTest)
#include "test_wait_window.moc"
