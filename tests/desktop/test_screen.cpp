// What the screen shows of the Windows names: font substitutes at Windows pixel heights, and
// the one application-wide screen cursor.
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QTest>

#include <vector>

#include "data/Connection.h"
#include "data/Errors.h"
#include "desktop/Fonts.h"
#include "desktop/ScreenCursor.h"

using orvanel::desktop::InstallFontSubstitutes;
using orvanel::desktop::SetScreenCursor;
using orvanel::desktop::WindowsFont;

class ScreenTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase();
    void substitutes_data();
    void substitutes();
    void pixelHeight();
    void oneScreenCursorAtMost();
    void waitCursorWhileTheConnectionWaits();
};

void ScreenTest::initTestCase() {
    // Without the substitutes this platform falls back to another face, which is what the
    // next test would show.
    InstallFontSubstitutes();
    InstallFontSubstitutes();  // a second call changes nothing
    // Qt keeps family names in lower case.
    QCOMPARE(QFont::substitutes(QStringLiteral("MS Sans Serif")),
             QStringList{QStringLiteral("liberation sans")});
}

void ScreenTest::substitutes_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QString>("resolved");
    QTest::newRow("MS Sans Serif")
        << QStringLiteral("MS Sans Serif") << false << QStringLiteral("Liberation Sans");
    QTest::newRow("MS Sans Serif bold")
        << QStringLiteral("MS Sans Serif") << true << QStringLiteral("Liberation Sans");
    QTest::newRow("Arial") << QStringLiteral("Arial") << true << QStringLiteral("Liberation Sans");
    QTest::newRow("Century Gothic")
        << QStringLiteral("Century Gothic") << false << QStringLiteral("URW Gothic");
}

void ScreenTest::substitutes() {
    QFETCH(QString, family);
    QFETCH(bool, bold);
    QFETCH(QString, resolved);
    const QFontInfo info(WindowsFont(family, 11, bold));
    // fontconfig may add the foundry, as in "URW Gothic [UKWN]".
    QVERIFY2(info.family() == resolved || info.family().startsWith(resolved + QStringLiteral(" [")),
             qPrintable(info.family()));
    QCOMPARE(info.bold(), bold);
}

void ScreenTest::pixelHeight() {
    const QFont font = WindowsFont(QStringLiteral("Century Gothic"), 24);
    QCOMPARE(font.pixelSize(), 24);
    QCOMPARE(QFontInfo(font).pixelSize(), 24);
}

void ScreenTest::oneScreenCursorAtMost() {
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    SetScreenCursor(Qt::WaitCursor);
    SetScreenCursor(Qt::WaitCursor);
    SetScreenCursor(Qt::BusyCursor);
    QVERIFY(QGuiApplication::overrideCursor() != nullptr);
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    SetScreenCursor(std::nullopt);
    // A stack of overrides would still hold one here.
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    SetScreenCursor(std::nullopt);
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
}

// Connecting is a wait for the server: the wait cursor shows during it, and the cursor shown
// before comes back after it, also when connecting fails.
void ScreenTest::waitCursorWhileTheConnectionWaits() {
    orvanel::data::ConnectionSettings settings;
    settings.port = 1;  // nothing listens there: refused at once
    orvanel::data::Connection connection(settings);
    const auto cursorHook = orvanel::desktop::WaitCursorHook();
    std::vector<Qt::CursorShape> seen;
    connection.SetBusyHook([&](bool busy) {
        cursorHook(busy);
        const QCursor* cursor = QGuiApplication::overrideCursor();
        seen.push_back(cursor != nullptr ? cursor->shape() : Qt::ArrowCursor);
    });
    QGuiApplication::setOverrideCursor(QCursor(Qt::PointingHandCursor));
    QVERIFY_THROWS_EXCEPTION(orvanel::data::DatabaseError, connection.Open());
    QCOMPARE(seen, (std::vector<Qt::CursorShape>{Qt::WaitCursor, Qt::PointingHandCursor}));
    SetScreenCursor(std::nullopt);

    QVERIFY_THROWS_EXCEPTION(orvanel::data::DatabaseError, connection.Open());
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

QTEST_MAIN(ScreenTest)
#include "test_screen.moc"
