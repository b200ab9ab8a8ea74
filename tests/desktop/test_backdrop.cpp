// A widget that fills itself from its backdrop draws the same pixels as before and is repainted
// without the widgets behind it.
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QImage>
#include <QTest>

#include "desktop/Backdrop.h"

using orvanel::desktop::FillFromBackdrop;
using orvanel::desktop::FillFromBackdropWithPictures;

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

// A check box that counts how often it draws itself.
class CountingBox : public QCheckBox {
  public:
    using QCheckBox::QCheckBox;
    int drawn = 0;

  protected:
    void paintEvent(QPaintEvent* event) override {
        ++drawn;
        QCheckBox::paintEvent(event);
    }
};

// The form's panel with a box drawn from pictures beside one that draws itself.
struct PictureForm : Form {
    CountingBox* pictured = new CountingBox(QStringLiteral("Inclusão"), middle);

    PictureForm() {
        pictured->setGeometry(10, 40, 120, 17);
        plain->setGeometry(10, 70, 120, 17);
        FillFromBackdropWithPictures(pictured);
        FillFromBackdrop(plain);
        pictured->show();
    }
    // Both boxes as the screen shows them, once every paint is done.
    void ExpectSameLook() {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(Look(pictured), Look(plain));
    }
    template <typename Change>
    void ChangeBoth(Change change) {
        change(pictured);
        change(plain);
        ExpectSameLook();
    }
};

}  // namespace

class BackdropTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void drawsTheSamePixels();
    void followsTheBackdropState();
    void repaintsAlone();
    void picturesDrawWhatTheBoxDraws();
    void aLookSeenBeforeIsNotDrawnAgain();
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

void BackdropTest::picturesDrawWhatTheBoxDraws() {
    PictureForm form;
    QVERIFY(QTest::qWaitForWindowExposed(&form.window));
    form.ExpectSameLook();
    // Every change twice over, so that the second time a picture could answer for it.
    for (int round = 0; round < 2; ++round) {
        form.ChangeBoth([](QCheckBox* box) { box->setChecked(true); });
        form.ChangeBoth([](QCheckBox* box) { box->setChecked(false); });
        form.ChangeBoth([](QCheckBox* box) { box->setEnabled(false); });
        form.ChangeBoth([](QCheckBox* box) { box->setChecked(true); });
        form.ChangeBoth([](QCheckBox* box) { box->setEnabled(true); });
    }
    // What is drawn from other things than the state: no picture of before may show.
    form.ChangeBoth([](QCheckBox* box) { box->setText(QStringLiteral("Exclusão")); });
    form.ChangeBoth([](QCheckBox* box) { box->setText(QStringLiteral("Inclusão")); });
    form.ChangeBoth([](QCheckBox* box) {
        QFont font = box->font();
        font.setBold(true);
        box->setFont(font);
    });
    form.ChangeBoth([](QCheckBox* box) {
        QPalette colours = box->palette();
        colours.setColor(QPalette::WindowText, Qt::darkRed);
        box->setPalette(colours);
    });
    form.ChangeBoth([](QCheckBox* box) { box->resize(100, 17); });
    form.ChangeBoth([](QCheckBox* box) {
        box->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: 9px; height: 9px; }"));
    });
    form.ChangeBoth([](QCheckBox* box) { box->setChecked(false); });
    // The backdrop's own brush, as it changes with the panel's state.
    form.panel->setEnabled(false);
    form.ExpectSameLook();
    QCOMPARE(form.Look(form.pictured).pixelColor(98, 8), QColor(200, 220, 250));
    form.panel->setEnabled(true);
    form.ExpectSameLook();
    QCOMPARE(form.Look(form.pictured).pixelColor(98, 8), QColor(250, 240, 200));
}

void BackdropTest::aLookSeenBeforeIsNotDrawnAgain() {
    PictureForm form;
    QVERIFY(QTest::qWaitForWindowExposed(&form.window));
    PaintCount painted(form.pictured);
    const auto setAndPaint = [&](bool checked) {
        const int before = painted.count;
        form.pictured->setChecked(checked);
        QTRY_VERIFY(painted.count > before);
        // The picture is taken once the paint is done.
        QCoreApplication::processEvents();
    };
    setAndPaint(true);
    setAndPaint(false);
    const int drawn = form.pictured->drawn;
    QVERIFY(drawn > 0);
    for (int i = 0; i < 3; ++i) {
        setAndPaint(true);
        setAndPaint(false);
    }
    QCOMPARE(form.pictured->drawn, drawn);
    // A new text is a new look: drawn once, then from its picture.
    form.pictured->setText(QStringLiteral("Exclusão"));
    QTRY_COMPARE(form.pictured->drawn, drawn + 1);
    QCoreApplication::processEvents();
    form.pictured->update();
    const int before = painted.count;
    QTRY_VERIFY(painted.count > before);
    QCOMPARE(form.pictured->drawn, drawn + 1);
}

QTEST_MAIN(BackdropTest)
#include "test_backdrop.moc"
