// Text between the database's Windows-1252 bytes and the screen: one conversion, both ways.
#include <QTest>

#include <string>

#include "data/CodePage.h"
#include "desktop/CodePage.h"

using orvanel::desktop::CodePageValidator;
using orvanel::desktop::FromCodePage;
using orvanel::desktop::FromUtf8;
using orvanel::desktop::ToCodePage;

// Checks the conversion between code page bytes and QString in both directions, the separate path
// that appends UTF-8, and the input validator. Qt Test runs a slot ending in _data first to fill a
// table, then runs the slot of the same name once per row, where QFETCH reads the columns by name.
// The tests share no state, so their order does not matter.
class CodePageTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void everyByteRoundTrips();
    void utf8OfEveryByteAgreesWithQt();
    void knownCharacters_data();
    void knownCharacters();
    void foreignCharactersBecomeQuestionMarks_data();
    void foreignCharactersBecomeQuestionMarks();
    void catalogueCaptionsAreUtf8();
    void validator_data();
    void validator();
};

void CodePageTest::everyByteRoundTrips() {
    std::string all;
    // The counter is an int because an 8-bit one would wrap from 255 back to 0 and the loop would
    // not end.
    for (int byte = 0; byte < 256; ++byte) {
        all.push_back(static_cast<char>(byte));
    }
    const QString text = FromCodePage(all);
    // One UTF-16 unit per byte. As byte 0 comes first, a conversion that stopped at a terminator
    // would give an empty text here.
    QCOMPARE(text.size(), 256);
    // The way back succeeds only if no two bytes share a character, so the mapping is one to one.
    QCOMPARE(ToCodePage(text), all);
}

// Files for other programs are written as UTF-8 without going through QString.
void CodePageTest::utf8OfEveryByteAgreesWithQt() {
    for (int byte = 0; byte < 256; ++byte) {
        const std::string one(1, static_cast<char>(byte));
        // Starts with a character so that the comparison also proves appending: byte 0x80 must
        // give x followed by E2 82 AC, not replace the x.
        std::string utf8 = "x";
        orvanel::data::AppendUtf8(one, utf8);
        QCOMPARE(QByteArray::fromStdString(utf8), "x" + FromCodePage(one).toUtf8());
    }
}

void CodePageTest::knownCharacters_data() {
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("unicode");
    QTest::newRow("euro") << 0x80 << 0x20AC;
    // Windows-1252 leaves 0x81, 0x8D, 0x8F, 0x90 and 0x9D unassigned. They map to the control
    // character of the same number, so that stored bytes survive a round trip.
    QTest::newRow("undefined 0x81") << 0x81 << 0x0081;
    QTest::newRow("single low quote") << 0x82 << 0x201A;
    QTest::newRow("undefined 0x8D") << 0x8D << 0x008D;
    QTest::newRow("undefined 0x8F") << 0x8F << 0x008F;
    QTest::newRow("undefined 0x90") << 0x90 << 0x0090;
    QTest::newRow("right quote") << 0x92 << 0x2019;
    QTest::newRow("trade mark") << 0x99 << 0x2122;
    QTest::newRow("undefined 0x9D") << 0x9D << 0x009D;
    QTest::newRow("Y diaeresis") << 0x9F << 0x0178;
    // From 0xA0 up the code page agrees with Latin-1, so byte and code point are the same number.
    QTest::newRow("no-break space") << 0xA0 << 0x00A0;
    QTest::newRow("middle dot") << 0xB7 << 0x00B7;
    QTest::newRow("C cedilla") << 0xC7 << 0x00C7;
    QTest::newRow("a acute") << 0xE1 << 0x00E1;
    QTest::newRow("a tilde") << 0xE3 << 0x00E3;
    QTest::newRow("y diaeresis") << 0xFF << 0x00FF;
}

void CodePageTest::knownCharacters() {
    QFETCH(int, byte);
    QFETCH(int, unicode);
    const std::string bytes(1, static_cast<char>(byte));
    // Each direction is compared with the table by itself; a round trip alone would also pass if
    // two wrong mappings cancelled out.
    QCOMPARE(FromCodePage(bytes), QString(QChar(static_cast<char16_t>(unicode))));
    QCOMPARE(ToCodePage(QString(QChar(static_cast<char16_t>(unicode)))), bytes);
}

void CodePageTest::foreignCharactersBecomeQuestionMarks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // U+0080 has no byte of its own, because 0x80 belongs to U+20AC. Copying the low byte would
    // turn it into a euro.
    QTest::newRow("C1 control 0x80 is not the euro") << QString(QChar(0x0080)) << QByteArray("?");
    QTest::newRow("Greek") << QStringLiteral("a\u03B1b") << QByteArray("a?b");
    // One question mark for a character outside the basic plane, not one per UTF-16 unit.
    QTest::newRow("emoji") << QStringLiteral("x\U0001F600y") << QByteArray("x?y");
}

void CodePageTest::foreignCharactersBecomeQuestionMarks() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(QByteArray::fromStdString(ToCodePage(text)), bytes);
}

void CodePageTest::catalogueCaptionsAreUtf8() {
    // The two bytes C3 A1 must become the single character á; read as code page bytes they would
    // give two characters.
    QCOMPARE(FromUtf8("Utilit\xC3\xA1rios"), QStringLiteral("Utilit\u00E1rios"));
}

void CodePageTest::validator_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("acceptable");
    // Empty input is Acceptable rather than Intermediate, so a box can be cleared.
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("ascii") << QStringLiteral("JOAO 123") << true;
    QTest::newRow("accents") << QStringLiteral("JOÃO CONCEIÇÃO") << true;
    QTest::newRow("euro and quotes") << QStringLiteral("\u20AC \u201Cx\u201D") << true;
    QTest::newRow("middle dot") << QStringLiteral("\u00B7\u00B7") << true;
    QTest::newRow("Cyrillic") << QStringLiteral("\u0416") << false;
    QTest::newRow("C1 control 0x80") << QString(QChar(0x0080)) << false;
    QTest::newRow("emoji after text") << QStringLiteral("ABC\U0001F600") << false;
}

void CodePageTest::validator() {
    QFETCH(QString, input);
    QFETCH(bool, acceptable);
    CodePageValidator validator;
    // validate takes the position by non-const reference, so it needs a variable.
    int pos = static_cast<int>(input.size());
    // The answer is one of two: Intermediate would let a line edit keep a character that cannot be
    // stored.
    QCOMPARE(validator.validate(input, pos),
             acceptable ? QValidator::Acceptable : QValidator::Invalid);
}

QTEST_GUILESS_MAIN(CodePageTest)
#include "test_codepage.moc"
