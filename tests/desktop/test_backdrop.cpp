// A widget that fills itself from its backdrop draws the same pixels as before and is repainted
// without the widgets behind it.
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QImage>
#include <QTest>

#include "desktop/Backdrop.h"

using orvanel::desktop::FillFromBackdrop;

namespace {

// Counts the paint events a widget receives.
class PaintCount : public QObject {
  public:
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
};

// A coloured panel that fills its background, a frame without a background on it, and two
// check boxes on the frame, under a style sheet as the editor has one.
struct Form {
    QWidget window;
    QFrame* panel = new QFrame(&window);
    QFrame* middle = new QFrame(panel);
    QCheckBox* filled = new QCheckBox(QStringLiteral("Inclusão"), middle);
    QCheckBox* plain = new QCheckBox(QStringLiteral("Inclusão"), middle);

    Form() {
        window.setStyleSheet(QStringLiteral("QCheckBox::indicator { width: 13px; height: 13px; }"));
        window.resize(300, 120);
        panel->setGeometry(0, 0, 300, 120);
        panel->setAutoFillBackground(true);
        QPalette colours = panel->palette();
        colours.setColor(QPalette::Window, QColor(250, 240, 200));
        colours.setColor(QPalette::Disabled, QPalette::Window, QColor(200, 220, 250));
        panel->setPalette(colours);
        middle->setGeometry(10, 10, 280, 100);
        filled->setGeometry(10, 10, 120, 17);
        plain->setGeometry(140, 10, 120, 17);
        FillFromBackdrop(filled);
        window.show();
    }
    // The box's pixels as the window shows them, with what lies behind it.
    QImage Look(QCheckBox* box) {
        return window.grab(QRect(box->mapTo(&window, QPoint(0, 0)), box->size()))
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
};

}  // namespace

class BackdropTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void drawsTheSamePixels();
    void followsTheBackdropState();
    void repaintsAlone();
};

void BackdropTest::drawsTheSamePixels() {
    Form form;
    QVERIFY(QTest::qWaitForWindowExposed(&form.window));
    for (const bool checked : {false, true}) {
        form.filled->setChecked(checked);
        form.plain->setChecked(checked);
        QCOMPARE(form.Look(form.filled), form.Look(form.plain));
    }
    // Far from the caption, the backdrop's colour.
    QCOMPARE(form.Look(form.filled).pixelColor(118, 8), QColor(250, 240, 200));
}

void BackdropTest::followsTheBackdropState() {
    Form form;
    QVERIFY(QTest::qWaitForWindowExposed(&form.window));
    form.panel->setEnabled(false);
    QCOMPARE(form.Look(form.filled).pixelColor(118, 8), QColor(200, 220, 250));
    QCOMPARE(form.Look(form.filled), form.Look(form.plain));
}

void BackdropTest::repaintsAlone() {
    Form form;
    QVERIFY(QTest::qWaitForWindowExposed(&form.window));
    PaintCount behind(form.middle);
    PaintCount box(form.filled);
    form.filled->setChecked(true);
    QTRY_VERIFY(box.count > 0);
    QCOMPARE(behind.count, 0);
    // The box without a fill of its own brings the frame behind it along.
    form.plain->setChecked(true);
    QTRY_VERIFY(behind.count > 0);
}

QTEST_MAIN(BackdropTest)
#include "test_backdrop.moc"
