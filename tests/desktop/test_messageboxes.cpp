// The program's message boxes: centred over the window, or over the screen when the window is
// not shown, in the window's font; once closed, the window is active again.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "desktop/Fonts.h"
#include "desktop/MessageBoxes.h"

using orvanel::desktop::BoxIcon;
using orvanel::desktop::QtMessageBoxService;
using orvanel::desktop::WindowFont;

namespace {

// What a box looked like while it was open. ShowAndAnswer fills it from inside the box's own event
// loop, and the tests compare it with the window or the screen once the box is gone. The frame
// stays null if no message box was found or the answer was wrong, so each test checks isValid()
// before anything else.
struct SeenBox {
    QRect frame;
    QFont font;
    QFont textFont;
};

// Shows a box over parent and records where it stood and its fonts before answering it.
SeenBox ShowAndAnswer(QWidget* parent) {
    SeenBox seen;
    // Must be set up before Show, which returns only after the box is answered. The timer fires
    // inside the box's event loop, when the box is already up.
    QTimer::singleShot(0, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        seen.frame = box->frameGeometry();
        seen.font = box->font();
        // This is the object name Qt gives the label with the message text. The label can have a
        // font other than the box's, so it is recorded separately.
        if (auto* label = box->findChild<QWidget*>(QStringLiteral("qt_msgbox_label"))) {
            seen.textFont = label->font();
        }
        // Comes last, since the click closes the box and its geometry and fonts must be read
        // before that.
        box->button(QMessageBox::Ok)->click();
    });
    QtMessageBoxService boxes;
    const QMessageBox::StandardButton answer =
        boxes.Show(parent, {QStringLiteral("Atenção"),
                            QStringLiteral("Por Favor preencha a Senha!"), BoxIcon::Exclamation});
    // A wrong answer is reported through the frame too, so one isValid() check in the tests covers
    // both failures.
    if (answer != QMessageBox::Ok) seen.frame = QRect();
    return seen;
}

// Centres may differ by a pixel from rounding halves.
bool NearlyCentred(const QRect& box, const QRect& over) {
    // The distance is the sum of both axes: one pixel off in x and one in y gives 2 and passes,
    // two and one gives 3 and fails.
    return (box.center() - over.center()).manhattanLength() <= 2;
}

}  // namespace

class MessageBoxesTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // Qt Test calls this once before the other slots, so the substitutes are in place before a
    // window or box is created.
    void initTestCase() { orvanel::desktop::InstallFontSubstitutes(); }
    void centredOverTheShownWindow();
    void centredOverTheScreenWhenTheWindowIsNotShown_data();
    void centredOverTheScreenWhenTheWindowIsNotShown();
    void theWindowIsActiveAgainAfterTheBoxCloses();
};

void MessageBoxesTest::centredOverTheShownWindow() {
    QWidget window;
    window.setFont(WindowFont());
    window.setGeometry(40, 30, 614, 496);
    window.show();
    // Being exposed is enough here: the test compares positions and sends no keys.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const SeenBox seen = ShowAndAnswer(&window);
    QVERIFY(seen.frame.isValid());
    // Compares frame with frame, so a title bar counts on both sides.
    QVERIFY2(NearlyCentred(seen.frame, window.frameGeometry()),
             qPrintable(QStringLiteral("box at %1,%2").arg(seen.frame.x()).arg(seen.frame.y())));
    QCOMPARE(seen.textFont.family(), WindowFont().family());
    QCOMPARE(seen.textFont.pixelSize(), WindowFont().pixelSize());
}

void MessageBoxesTest::centredOverTheScreenWhenTheWindowIsNotShown_data() {
    QTest::addColumn<bool>("withWindow");
    QTest::newRow("window not shown") << true;
    // Without a parent there is no window to take a font from, yet the same font is expected
    // below.
    QTest::newRow("no window") << false;
}

void MessageBoxesTest::centredOverTheScreenWhenTheWindowIsNotShown() {
    QFETCH(bool, withWindow);
    QWidget window;
    window.setFont(WindowFont());
    // The window is given a place but never shown. Its centre is near 306,247, so on a larger
    // screen a box centred over it by mistake would miss the screen's centre.
    window.setGeometry(0, 0, 614, 496);
    const SeenBox seen = ShowAndAnswer(withWindow ? &window : nullptr);
    QVERIFY(seen.frame.isValid());
    // The available area leaves out space reserved by the desktop, such as a taskbar.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(NearlyCentred(seen.frame, screen),
             qPrintable(QStringLiteral("box at %1,%2").arg(seen.frame.x()).arg(seen.frame.y())));
    QCOMPARE(seen.font.family(), WindowFont().family());
    QCOMPARE(seen.font.pixelSize(), WindowFont().pixelSize());
}

// Without a window manager nobody hands the activation back: the keyboard would stay dead.
void MessageBoxesTest::theWindowIsActiveAgainAfterTheBoxCloses() {
    QWidget window;
    window.setGeometry(40, 30, 614, 496);
    window.show();
    window.activateWindow();
    // The window must be active first, or the check at the end would not show that the activation
    // came back.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const SeenBox seen = ShowAndAnswer(&window);
    QVERIFY(seen.frame.isValid());
    // Activation arrives through events after the box has closed, so the comparison is repeated
    // until it holds or times out.
    QTRY_COMPARE(QApplication::activeWindow(), &window);
}

QTEST_MAIN(MessageBoxesTest)
#include "test_messageboxes.moc"
