// The report's long work on the private test server, with enough accounts and history lines
// for its progress to be asked many times and no delay before it shows: the views built as the
// report opens, given up from the keyboard at any of their steps, and the history's
// spreadsheet file, whose cancel leaves no file.
#include <QAbstractItemModel>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <chrono>
#include <memory>
#include <set>

#include "accounts/ProfileStore.h"
#include "report/ReportWindow.h"
#include "tests/editor/EditorFixture.h"
#include "tests/report/ReportWindowFixture.h"
#include "tests/support/TestConnection.h"

using orvanel::report::ReportWindow;
using orvanel::test::EditorFixture;
using orvanel::test::Hex;

namespace {

constexpr int kAccounts = 3000;
constexpr int kHistoryLines = 3000;

// The steps of the opening as its progress tells them, each a quarter of the bar: reading the
// accounts, decoding them, the window's views, the profiles' view.
constexpr int kViewsStep = 2;
constexpr int kProfilesStep = 3;

// Watches the progress window of parent's children: once it has moved within the part-th of
// parts equal parts of its bar (two values seen there, so that the step reports how far it
// got), it is given up with Esc.
struct ProgressWatch {
    QObject* parent = nullptr;
    int part = 0;
    int parts = 1;
    std::set<int> inPart;
    bool cancel = true;
    QString label;
    int valueAtCancel = -1;
    int maximum = 0;
    bool seen = false;
    bool reportShown = false;  // a report window was ever visible meanwhile
    QTimer timer;

    void Start() {
        QObject::connect(&timer, &QTimer::timeout, [this] { Look(); });
        timer.start(0);
    }
    void Look() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<ReportWindow*>(widget) != nullptr && widget->isVisible()) {
                reportShown = true;
            }
        }
        auto* progress = parent->findChild<QProgressDialog*>(QStringLiteral("progressDialog"));
        if (progress == nullptr || !progress->isVisible() || progress->wasCanceled()) return;
        seen = true;
        label = progress->labelText();
        maximum = progress->maximum();
        if (!cancel || valueAtCancel >= 0) return;
        const int value = progress->value();
        if (value * parts < part * maximum || value * parts >= (part + 1) * maximum) return;
        inPart.insert(value);
        if (inPart.size() < 2) return;
        QCOMPARE(progress->findChild<QPushButton*>()->text(), QStringLiteral("Cancelar"));
        valueAtCancel = value;
        QTest::keyClick(progress, Qt::Key_Escape);
    }
};

}  // namespace

class TestReportProgress : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void init();
    void cleanup();
    void openingGivenUpWhileTheViewsAreBuilt_data();
    void openingGivenUpWhileTheViewsAreBuilt();
    void historySpreadsheetCancelledLeavesNoFile();

  private:
    std::unique_ptr<EditorFixture> f_;
    QTemporaryDir dir_;
};

void TestReportProgress::init() {
    f_ = std::make_unique<EditorFixture>();
    f_->db.Exec("INSERT INTO setup_i (USUARIO, setor) SELECT CONCAT('CONTA ', seq), " +
                Hex("GER\xCANCIA") + " FROM seq_1_to_" + std::to_string(kAccounts));
    f_->settings.progressDelay = std::chrono::milliseconds(0);
}

void TestReportProgress::cleanup() {
    QVERIFY(!f_->boxes.Unexpected());
    f_.reset();
}

void TestReportProgress::openingGivenUpWhileTheViewsAreBuilt_data() {
    QTest::addColumn<bool>("profiles");
    QTest::addColumn<int>("step");
    QTest::newRow("the views") << false << kViewsStep;
    QTest::newRow("the views, with profiles") << true << kViewsStep;
    QTest::newRow("the profiles' view") << true << kProfilesStep;
}

// Esc while the window makes its views gives the opening up at once: no report window is ever
// shown, the progress goes, and the editor is as it was; left to run, the report opens whole.
void TestReportProgress::openingGivenUpWhileTheViewsAreBuilt() {
    QFETCH(bool, profiles);
    QFETCH(int, step);
    if (profiles) {
        // A cashier that differs from its profile in the cash desk's first two flags.
        f_->Insert({"CAIXA 9", {{"CAI", "SS"}}, "caixa", "1"});
        orvanel::data::Connection connection(orvanel::test::SettingsFor(f_->db));
        orvanel::accounts::ProfileStore store(connection);
        const auto id = store.Add("CAIXAS", orvanel::accounts::NoRights());
        for (const char* login : {"CONTA 7", "CAIXA 9"}) {
            const auto key = f_->db.Rows("SELECT Codigo FROM setup_i WHERE USUARIO = '" +
                                         std::string(login) + "'");
            QCOMPARE(key.size(), std::size_t{1});
            store.Link(key[0][0].value_or(""), id);
        }
    }
    f_->Build();
    QVERIFY(f_->Show());
    ProgressWatch watch;
    watch.parent = f_->editor.get();
    watch.part = step;
    watch.parts = 4;
    watch.Start();
    QTest::keyClick(f_->editor.get(), Qt::Key_R, Qt::AltModifier);
    QTRY_VERIFY_WITH_TIMEOUT(watch.valueAtCancel >= 0, 30000);
    QCOMPARE(watch.label, QStringLiteral("Abrindo o relatório de permissões…"));
    QTRY_VERIFY(f_->editor->findChild<QProgressDialog*>() == nullptr);
    QTest::qWait(200);
    QVERIFY(f_->editor->findChild<ReportWindow*>() == nullptr);
    QVERIFY(!watch.reportShown);
    QTRY_COMPARE(QApplication::activeWindow(), f_->editor.get());
    QCOMPARE(f_->ShownMode(), orvanel::data::DataSetState::Browse);

    // Left to run, it opens with every account and, with profiles, their view.
    watch.cancel = false;
    ReportWindow* report = orvanel::test::OpenReport(*f_);
    QVERIFY(report != nullptr);
    QCOMPARE(report->Model().AccountCount(), std::size_t{kAccounts} + (profiles ? 1 : 0));
    auto* tabs = report->findChild<QTabWidget*>(QStringLiteral("viewTabs"));
    auto* profileTab = report->findChild<QWidget*>(QStringLiteral("profileTab"));
    QCOMPARE(tabs->indexOf(profileTab) >= 0, profiles);
    if (profiles) {
        // The profile and its two accounts (in the report's order), then those without one.
        QAbstractItemModel* tree =
            report->findChild<QTreeView*>(QStringLiteral("profileView"))->model();
        const auto text = [tree](std::initializer_list<int> rows, int column) {
            QModelIndex index;
            for (const int row : rows) index = tree->index(row, 0, index);
            return tree->index(index.row(), column, index.parent()).data().toString();
        };
        QCOMPARE(tree->rowCount(), 2);
        QCOMPARE(text({0}, 0), QStringLiteral("CAIXAS"));
        QCOMPARE(text({0}, 1), QStringLiteral("2 contas"));
        QCOMPARE(text({1}, 0), QStringLiteral("Sem perfil"));
        QCOMPARE(text({1}, 1), QStringLiteral("%1 contas").arg(kAccounts - 1));
        QCOMPARE(text({0, 0}, 0), QStringLiteral("CAIXA 9"));
        QCOMPARE(text({0, 0}, 3), QStringLiteral("2 diferenças"));
        QCOMPARE(text({0, 0, 1}, 0), QStringLiteral("Caixa: Inclusão"));
        QCOMPARE(text({0, 0, 1}, 3), QStringLiteral("concedida"));
        QCOMPARE(tree->rowCount(tree->index(0, 0, tree->index(0, 0))), 2);
        QCOMPARE(text({0, 1}, 0), QStringLiteral("CONTA 7"));
        QCOMPARE(text({0, 1}, 3), QStringLiteral("segue o perfil"));
        QCOMPARE(tree->rowCount(tree->index(1, 0, tree->index(0, 0))), 0);
        QCOMPARE(tree->parent(tree->index(1, 0, tree->index(0, 0, tree->index(0, 0)))),
                 tree->index(0, 0, tree->index(0, 0)));
    }
    QVERIFY(f_->editor->findChild<QProgressDialog*>() == nullptr);
    QTest::keyClick(report, Qt::Key_Escape);
}

// The history's spreadsheet file shows its progress with "Cancelar"; while it is made it is
// written beside its name, and a cancel leaves the file that was there as it was.
void TestReportProgress::historySpreadsheetCancelledLeavesNoFile() {
    QVERIFY(dir_.isValid());
    f_->Build();
    f_->KeepHistory();
    f_->db.Exec(
        "INSERT INTO historico_contas (quando, operador, maquina, conta, login, acao) SELECT "
        "'2024-01-02 08:30:00', 'DONO', 'ESCRITORIO', seq, CONCAT('CONTA ', seq), " +
        Hex("Exclus\xE3o") + " FROM seq_1_to_" + std::to_string(kHistoryLines));
    QVERIFY(f_->Show());
    ReportWindow* report = orvanel::test::OpenReport(*f_);
    QVERIFY(report != nullptr);
    QTest::keyClick(report, Qt::Key_H, Qt::AltModifier);
    auto* count = report->findChild<QLabel*>(QStringLiteral("historyCountLabel"));
    QTRY_COMPARE(count->text(), QStringLiteral("%1 linhas").arg(kHistoryLines));

    const QString path = dir_.filePath(QStringLiteral("historico.csv"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    report->chooseSaveFile = [&](const QString&, const QString&, const QString&) { return path; };
    bool partialSeen = false;
    ProgressWatch watch;
    watch.parent = report;
    QTimer partial;
    connect(&partial, &QTimer::timeout, [&] {
        if (watch.seen && watch.valueAtCancel < 0) {
            partialSeen = partialSeen || QFile::exists(path + QStringLiteral(".parcial"));
        }
    });
    partial.start(0);
    watch.Start();
    QTest::keyClick(report, Qt::Key_I, Qt::AltModifier);
    QTRY_VERIFY_WITH_TIMEOUT(watch.valueAtCancel >= 0, 30000);
    QCOMPARE(watch.label, QStringLiteral("Gravando a planilha do histórico…"));
    auto* status = report->findChild<QLabel*>(QStringLiteral("statusLabel"));
    QTRY_COMPARE(status->text(), QStringLiteral("Cancelado: nada foi gravado."));
    QVERIFY(partialSeen);
    QVERIFY(!QFile::exists(path + QStringLiteral(".parcial")));
    QFile old(path);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old"));
    old.close();

    // Left to run, the whole file takes the old one's place.
    watch.cancel = false;
    watch.seen = false;
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(report));
    QTest::keyClick(report, Qt::Key_I, Qt::AltModifier);
    QTRY_VERIFY(status->text().startsWith(QStringLiteral("Planilha do histórico salva em")));
    QVERIFY(watch.seen);
    QVERIFY(!QFile::exists(path + QStringLiteral(".parcial")));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    QCOMPARE(bytes.count('\n'), kHistoryLines + 1);
    QVERIFY(bytes.contains("CONTA 2999;Exclus\xC3\xA3o"));
    QTest::keyClick(report, Qt::Key_Escape);
}

QTEST_MAIN(TestReportProgress)
#include "test_report_progress.moc"
