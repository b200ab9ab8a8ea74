// The handler guard: an exception ends the handler at the failing step and the default error
// box shows it; nothing escapes into Qt's event dispatch.
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <stdexcept>
#include <vector>

#include "desktop/HandlerGuard.h"
#include "tests/support/ScriptedMessageBoxes.h"

using orvanel::desktop::BoxIcon;
using orvanel::desktop::ConnectGuarded;
using orvanel::desktop::DefaultErrorText;
using orvanel::desktop::Guarded;
using orvanel::test::ScriptedMessageBoxes;

// Runs handlers that throw through Guarded and ConnectGuarded and looks at what the scripted boxes
// recorded. A test first queues an answer with Expect, then runs the handler, then reads the box
// from Shown(). DefaultErrorText, which completes the message with a full stop, is tested alone
// from a table.
class HandlerGuardTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void fullStopRule_data();
    void fullStopRule();
    void stopsAtTheFailingStep();
    void errorTextComesFromTheCodePage();
    void somethingElseThrown();
    void handlerThatRunsThroughShowsNothing();
    void guardedSignalHandler();
    void scriptedBoxesCatchAnUnexpectedBox();
};

void HandlerGuardTest::fullStopRule_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << QStringLiteral("abc") << QStringLiteral("abc.");
    QTest::newRow("full stop") << QStringLiteral("abc.") << QStringLiteral("abc.");
    // A message ending in an exclamation mark, closing parenthesis, comma, hyphen, full stop or
    // blank stays as it is. The rows name the character codes because the rule goes by the last
    // character.
    QTest::newRow("exclamation 0x21") << QStringLiteral("abc!") << QStringLiteral("abc!");
    QTest::newRow("comma 0x2C") << QStringLiteral("a,") << QStringLiteral("a,");
    QTest::newRow("hyphen 0x2D") << QStringLiteral("a-") << QStringLiteral("a-");
    // The slash comes directly after the full stop in ASCII, 0x2F after 0x2E, and is the first
    // character past it to get a full stop again.
    QTest::newRow("slash 0x2F") << QStringLiteral("a/") << QStringLiteral("a/.");
    QTest::newRow("digit") << QStringLiteral("error 2003") << QStringLiteral("error 2003.");
    QTest::newRow("closing parenthesis 0x29")
        << QStringLiteral("(10061)") << QStringLiteral("(10061)");
    // A question mark does not count as an ending, so the text becomes "Why?." with both marks.
    QTest::newRow("question mark 0x3F") << QStringLiteral("Why?") << QStringLiteral("Why?.");
    QTest::newRow("blank") << QStringLiteral("abc ") << QStringLiteral("abc ");
    QTest::newRow("accented") << QStringLiteral("Não") << QStringLiteral("Não.");
    // There is no last character to look at, and the text stays empty instead of becoming a lone
    // full stop.
    QTest::newRow("empty") << QString() << QString();
}

void HandlerGuardTest::fullStopRule() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(DefaultErrorText(message), shown);
}

void HandlerGuardTest::stopsAtTheFailingStep() {
    ScriptedMessageBoxes boxes;
    // Queues the answer for the one box that the failing handler will bring up.
    boxes.Expect(QMessageBox::Ok);
    std::vector<int> steps;
    const bool ranThrough = Guarded(boxes, nullptr, [&] {
        steps.push_back(1);
        throw std::runtime_error("Lost connection to server during query");
        // Placed after the throw on purpose: a 2 in steps would mean that the handler went on
        // after its failing step.
        steps.push_back(2);
    });
    // The return value tells the caller whether the handler reached its end.
    QVERIFY(!ranThrough);
    QCOMPARE(steps, std::vector<int>{1});
    QCOMPARE(boxes.Shown().size(), std::size_t{1});
    const auto& box = boxes.Shown().front();
    QCOMPARE(box.title, QStringLiteral("Orvanel"));
    // The message ends in a letter, so the box adds the full stop.
    QCOMPARE(box.text, QStringLiteral("Lost connection to server during query."));
    QCOMPARE(box.icon, BoxIcon::Stop);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // The queued answer was used up, so the box really was asked.
    QCOMPARE(boxes.Pending(), 0);
}

void HandlerGuardTest::errorTextComesFromTheCodePage() {
    ScriptedMessageBoxes boxes;
    boxes.Expect(QMessageBox::Ok);
    // The server's latin1 text: "Tabela 'Funcionário' não existe".
    Guarded(boxes, nullptr,
            [] { throw std::runtime_error("Tabela 'Funcion\xE1rio' n\xE3o existe"); });
    QCOMPARE(boxes.Shown().size(), std::size_t{1});
    // The bytes E1 and E3 each become one character, á and ã. Taken as UTF-8 they would be
    // malformed, so the guard has to convert exception texts from the code page.
    QCOMPARE(boxes.Shown().front().text, QStringLiteral("Tabela 'Funcionário' não existe."));
}

void HandlerGuardTest::somethingElseThrown() {
    ScriptedMessageBoxes boxes;
    boxes.Expect(QMessageBox::Ok);
    // An int is not a std::exception and has no what() to show, so the box has a fixed text under
    // the same title.
    QVERIFY(!Guarded(boxes, nullptr, [] { throw 42; }));
    QCOMPARE(boxes.Shown().size(), std::size_t{1});
    QCOMPARE(boxes.Shown().front().title, QStringLiteral("Orvanel"));
    QCOMPARE(boxes.Shown().front().text, QStringLiteral("Erro desconhecido."));
}

void HandlerGuardTest::handlerThatRunsThroughShowsNothing() {
    ScriptedMessageBoxes boxes;
    int runs = 0;
    // No answer is queued, because a handler that ends normally must not bring up a box.
    QVERIFY(Guarded(boxes, nullptr, [&] { ++runs; }));
    QCOMPARE(runs, 1);
    QVERIFY(boxes.Shown().empty());
}

void HandlerGuardTest::guardedSignalHandler() {
    ScriptedMessageBoxes boxes;
    QWidget window;
    auto* button = new QPushButton(&window);
    // A checkable button emits toggled as well as clicked on one click, so a single click reaches
    // both handlers.
    button->setCheckable(true);
    std::vector<QString> steps;
    ConnectGuarded(boxes, &window, button, &QPushButton::clicked, [&] {
        steps.push_back(QStringLiteral("before"));
        throw std::runtime_error("Duplicate entry");
    });
    // A handler may also take the signal's argument.
    bool lastChecked = false;
    ConnectGuarded(boxes, &window, button, &QPushButton::toggled,
                   [&](bool checked) { lastChecked = checked; });

    boxes.Expect(QMessageBox::Ok);
    button->click();  // the exception would abort the test if it reached Qt
    QCOMPARE(steps, std::vector<QString>{QStringLiteral("before")});
    QCOMPARE(boxes.Shown().size(), std::size_t{1});
    QCOMPARE(boxes.Shown().front().text, QStringLiteral("Duplicate entry."));
    // The toggled handler has its own guard and did its work although the clicked handler threw.
    QVERIFY(lastChecked);
}

void HandlerGuardTest::scriptedBoxesCatchAnUnexpectedBox() {
    ScriptedMessageBoxes boxes;
    QStringList failures;
    // Collects the descriptions in a list, so the test can read the failure it provokes.
    boxes.OnFailure([&](const QString& description) { failures << description; });
    // No Expect came before this, so the error box has no answer waiting.
    Guarded(boxes, nullptr, [] { throw std::runtime_error("nobody asked"); });
    QVERIFY(boxes.Unexpected());
    QCOMPARE(failures.size(), 1);
    // The description quotes the text as shown, with the full stop added to the exception's
    // message.
    QVERIFY2(failures.front().contains(QStringLiteral("nobody asked.")),
             qPrintable(failures.front()));
    // An answer the box has no button for is a mistake of the test as well.
    boxes.Clear();
    // The default error box offers Ok only, so Yes cannot be its answer.
    boxes.Expect(QMessageBox::Yes);
    Guarded(boxes, nullptr, [] { throw std::runtime_error("x"); });
    QVERIFY(boxes.Unexpected());
}

QTEST_MAIN(HandlerGuardTest)
#include "test_guard.moc"
