// The editor window on a two-node cluster, as a chain of shops runs it: Admin.ini names the first
// node and Orvanel.ini the second. Saves go on when the first node stops, and a node cut off
// from the cluster gives a clear message and keeps the edit.
#include <QLineEdit>
#include <QTest>

#include <memory>
#include <string>

#include "desktop/Fonts.h"
#include "editor/EditorWindow.h"
#include "tests/editor/EditorFixture.h"
#include "tests/support/Cluster.h"

using namespace Qt::StringLiterals;
using orvanel::data::DataSetState;
using orvanel::test::AtEnd;
using orvanel::test::ClusterNode;
using orvanel::test::EditorFixture;
using orvanel::test::NodeReady;
using orvanel::test::OnClusterNode;
using orvanel::test::SeeEverything;
using orvanel::test::Stored;
using orvanel::test::TestDatabase;
using orvanel::test::Type;
using orvanel::test::WaitUntil;

class TestEditorCluster : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase() { orvanel::desktop::InstallFontSubstitutes(); }
    void init();
    void cleanup();

    void saveGoesToTheSecondNodeWhenTheFirstStops();
    void nodeCutOffGivesAClearMessageAndKeepsTheEdit();

  private:
    // Altera, the Clientes access box clicked, a password typed, Salvar.
    void ChangeClientsAccess(const QString& password, bool expectError);
    std::string OnSecondNode(const char* column);

    std::unique_ptr<EditorFixture> f;
    std::unique_ptr<TestDatabase> second;
};

void TestEditorCluster::init() {
    f = std::make_unique<EditorFixture>();
    f->Insert({"BETO", {{"CLI", "SSSSS"}}, "b", "2"});
    second = std::make_unique<TestDatabase>(ClusterNode(2), f->db.Name());
    SeeEverything(*second);
    // The data module as an installation with NOS_CLUSTER builds it.
    const auto node = ClusterNode(2);
    f->settings.otherNodes = {{node.host, node.port}};
    f->settings.timeout = 3;
    f->dm =
        std::make_unique<orvanel::data::DataModule>(f->settings, f->config.path().toStdString());
    f->dm->OpenDatabase();
    QVERIFY(f->Show());
}

void TestEditorCluster::cleanup() {
    if (f) {
        f->editor.reset();
        QCOMPARE(f->boxes.Pending(), 0);
    }
    f.reset();
    second.reset();
}

void TestEditorCluster::ChangeClientsAccess(const QString& password, bool expectError) {
    f->Click("changeButton");
    QTest::mouseClick(f->Box("cbxCliAcesso"), Qt::LeftButton);
    Type(f->Find<QLineEdit>(u"passwordEdit"_s), password);
    const std::size_t before = f->boxes.Shown().size();
    if (expectError) f->boxes.Expect(QMessageBox::Ok);
    f->Click("saveButton");
    QCOMPARE(f->boxes.Shown().size(), before + (expectError ? 1 : 0));
}

std::string TestEditorCluster::OnSecondNode(const char* column) {
    const auto rows =
        second->Rows(std::string("SELECT ") + column + " FROM setup_i WHERE USUARIO = 'BETO'");
    return rows.size() == 1 ? rows[0][0].value_or("NULL") : "<no row>";
}

void TestEditorCluster::saveGoesToTheSecondNodeWhenTheFirstStops() {
    ChangeClientsAccess(u"nova"_s, false);
    QCOMPARE(OnSecondNode("CLI"), Stored("NSSSS"));
    QCOMPARE(f->dm->connection.CurrentNode().port, ClusterNode(1).port);

    AtEnd restart([] { OnClusterNode("start-node", 1); });
    QVERIFY(OnClusterNode("stop-node", 1));
    ChangeClientsAccess(u"outra"_s, false);
    QCOMPARE(f->dm->connection.CurrentNode().port, ClusterNode(2).port);
    QCOMPARE(OnSecondNode("CLI"), Stored("SSSSS"));
    QCOMPARE(OnSecondNode("contrasenha"), std::string("OUTRA"));
    QVERIFY(f->Box("cbxCliAcesso")->isChecked());  // reloaded from the stored row
}

void TestEditorCluster::nodeCutOffGivesAClearMessageAndKeepsTheEdit() {
    AtEnd resume([] { OnClusterNode("resume-node", 2); });
    QVERIFY(OnClusterNode("pause-node", 2));
    QVERIFY(WaitUntil([this] { return !NodeReady(f->db); }));

    ChangeClientsAccess(u"nova"_s, true);
    const QString text = f->boxes.Shown().back().text;
    QVERIFY2(text.contains(u"fora do componente primário"_s), qPrintable(text));
    QVERIFY2(text.contains(u"ada foi gravado"_s), qPrintable(text));
    QCOMPARE(f->ShownMode(), DataSetState::Edit);
    QVERIFY(!f->Box("cbxCliAcesso")->isChecked());

    QVERIFY(OnClusterNode("resume-node", 2));
    QCOMPARE(OnSecondNode("CLI"), Stored("SSSSS"));  // nothing was stored meanwhile
    f->Click("saveButton");
    QCOMPARE(OnSecondNode("CLI"), Stored("NSSSS"));
    QCOMPARE(f->ShownMode(), DataSetState::Browse);
}

QTEST_MAIN(TestEditorCluster)
#include "test_editor_cluster.moc"
