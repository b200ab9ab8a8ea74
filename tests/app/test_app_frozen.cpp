// The start-up against a server that takes the connection and never answers (its process frozen
// with SIGSTOP): one connection attempt, one wait of the connection's limit, one box that says in
// Portuguese what failed and where the address came from, and the window shown without company.
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <string>

#include "app/Startup.h"
#include "editor/EditorWindow.h"
#include "tests/support/FrozenServer.h"
#include "tests/support/ScriptedMessageBoxes.h"
#include "tests/support/TestDatabase.h"

using orvanel::test::FrozenServer;
using orvanel::test::ScriptedMessageBoxes;
using orvanel::test::TestDatabase;

namespace {

const char* const kToken = "QvLaunch021";
// The connection's limit at start-up is two minutes (the default TEMPO_LIMITE is shorter); one
// wait and some slack, never two waits, and never given up before the limit.
constexpr auto kLimit = std::chrono::seconds(120);
constexpr auto kOneWait = std::chrono::seconds(150);

void Write(const QTemporaryDir& dir, const QString& name, const std::string& text) {
    QFile file(dir.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.data(), static_cast<qint64>(text.size()));
}

unsigned long long Connections(TestDatabase& session) {
    return std::stoull(
        session.Rows("SHOW GLOBAL STATUS LIKE 'Connections'").at(0).at(1).value_or("0"));
}

}  // namespace

class TestAppFrozen : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase() { orvanel::app::InitialiseApplication(); }
    void frozenServerAtStartUpGivesOneAttemptAndOneBox();
};

void TestAppFrozen::frozenServerAtStartUpGivesOneAttemptAndOneBox() {
    const auto server =
        orvanel::test::ReadServerFacts(std::string(ORVANEL_SECOND_DB_DIR) + "/server.ini");
    TestDatabase watch(server, false);  // opened before the freeze: it adds no connection later
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Write(dir, QStringLiteral("Admin.ini"),
          "[LOCAL]\r\nPORTA=" + std::to_string(server.port) +
              "\r\nSERVIDOR=127.0.0.1\r\nBANCO=" + watch.Name() + "\r\n");
    Write(dir, QStringLiteral("Orvanel.ini"),
          "[ORVANEL]\r\nDB_USUARIO=" + server.user + "\r\nDB_SENHA=" + server.password +
              "\r\nTOKEN=" + kToken + "\r\nCHAVE_GLOBAL=27/45\r\nCHAVE_FLAG=K\r\n");
    const auto before = Connections(watch);

    ScriptedMessageBoxes boxes;
    boxes.Expect(QMessageBox::Ok);
    QString caption;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* editor = qobject_cast<orvanel::editor::EditorWindow*>(widget);
            if (editor != nullptr && editor->isVisible() && caption.isEmpty()) {
                caption = editor->windowTitle();
                editor->close();
            }
        }
    });
    poll.start();
    std::chrono::steady_clock::duration took{};
    {
        FrozenServer frozen(ORVANEL_SECOND_DB_DIR);
        QVERIFY(frozen.Frozen());
        const auto start = std::chrono::steady_clock::now();
        const QStringList arguments{QStringLiteral("Orvanel"), QString::fromLatin1(kToken),
                                    QStringLiteral("MARIA")};
        QCOMPARE(orvanel::app::RunProgram(boxes, arguments, dir.path().toStdString() + '/'), 0);
        took = std::chrono::steady_clock::now() - start;
    }
    const QString seconds =
        QString::number(std::chrono::duration_cast<std::chrono::seconds>(took).count());
    QVERIFY2(took < kOneWait, qPrintable(seconds));
    QVERIFY2(took >= kLimit - std::chrono::seconds(1), qPrintable(seconds));
    QCOMPARE(boxes.Pending(), 0);
    QCOMPARE(boxes.Shown().size(), std::size_t{1});
    const QString text = boxes.Shown().front().text;
    QVERIFY2(text.startsWith(QStringLiteral(u"Não foi possível conectar ao servidor do banco de "
                                            u"dados: nada foi lido nem gravado.\n")),
             qPrintable(text));
    const QString where =
        QStringLiteral(u"\nEndereço lido de %1/Admin.ini: servidor 127.0.0.1, porta %2, banco %3.")
            .arg(dir.path())
            .arg(server.port)
            .arg(QString::fromStdString(watch.Name()));
    QVERIFY2(text.endsWith(where), qPrintable(text));
    QCOMPARE(caption,
             QStringLiteral("Atualizado 10-08-2021 - 19:30  - Nome do Usuario : MARIA - "));
    // The server takes the connections that waited in its queue once it runs again.
    QTRY_COMPARE_WITH_TIMEOUT(Connections(watch), before + 1, 5000);
    QTest::qWait(500);
    QCOMPARE(Connections(watch), before + 1);
}

QTEST_MAIN(TestAppFrozen)
#include "test_app_frozen.moc"
