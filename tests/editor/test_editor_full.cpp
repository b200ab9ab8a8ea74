// The window on a server whose tablespace is full (a server of its own with a small fixed system
// tablespace and no file per table), on each schema: a new account's save is refused by the
// server, and so is a deletion whose history record no longer fits; the box says first that
// nothing was stored, then the server's own text, and the window goes on as before.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <stdexcept>
#include <string>

#include "editor/EditorWindow.h"
#include "tests/editor/EditorTestCase.h"

using namespace Qt::StringLiterals;
using orvanel::data::DataSetState;
using orvanel::test::Hex;
using orvanel::test::Type;

namespace {

// Runs the statement that adds `batch` rows after `added` until not even one more fits: halves
// the batch at each refusal. The number of rows added.
int Fill(orvanel::test::TestDatabase& db,
         const std::function<std::string(int added, int batch)>& insert) {
    // The pages of an earlier test's tables, dropped with its database, are freed by the
    // server's purge, later: waited for, so that each test fills the same room.
    db.Exec("SET GLOBAL innodb_max_purge_lag_wait = 0");
    int added = 0;
    for (int batch = 4096; batch >= 1;) {
        try {
            db.Exec(insert(added, batch));
            added += batch;
        } catch (const std::runtime_error&) {
            batch /= 2;
        }
    }
    return added;
}

int FillAccounts(orvanel::test::TestDatabase& db) {
    return Fill(db, [](int added, int batch) {
        return "INSERT INTO setup_i (USUARIO, setor) SELECT CONCAT('F', seq + " +
               std::to_string(added) + "), 'X' FROM seq_1_to_" + std::to_string(batch);
    });
}

constexpr const char* kShortChange =
    "INSERT INTO historico_contas (quando, operador, maquina, acao) VALUES (NOW(), '', '', '')";

// Records of the shortest kind until the disk holds no more: every page left goes to them.
int FillHistory(orvanel::test::TestDatabase& db) {
    return Fill(db, [](int, int batch) {
        return "INSERT INTO historico_contas (quando, operador, maquina, acao) "
               "SELECT NOW(), '', '', '' FROM seq_1_to_" +
               std::to_string(batch);
    });
}

// True when the statement is refused for a full table.
bool RefusedAsFull(orvanel::test::TestDatabase& db, const std::string& sql, std::string& said) {
    try {
        db.Exec(sql);
        said = "the statement was taken";
        return false;
    } catch (const std::runtime_error& e) {
        said = e.what();
        return said.find("is full") != std::string::npos;
    }
}

}  // namespace

class TestEditorFull : public orvanel::test::EditorTestCase {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase_data() { AddSchemaRows(); }
    void newAccountOnAFullTableSaysFirstThatNothingWasStored();
    void deletionWhoseRecordNoLongerFitsDeletesNothing();
};

void TestEditorFull::newAccountOnAFullTableSaysFirstThatNothingWasStored() {
    f->Insert({"BETO", {}, "b", "2"});
    const int filled = FillAccounts(f->db);
    QVERIFY(filled > 0);
    // The seam is the server's: a short account no longer fits.
    std::string said;
    QVERIFY2(RefusedAsFull(f->db, "INSERT INTO setup_i (USUARIO, setor) VALUES ('ZZ', 'X')", said),
             said.c_str());
    const std::string count = "SELECT COUNT(*) FROM setup_i";
    const auto before = f->db.Rows(count).at(0).at(0);
    QVERIFY(f->Show());

    f->Click("addButton");
    f->PickEmployee(u"JOSÉ APARECIDO DA SILVA"_s);
    Type(f->Find<QLineEdit>(u"passwordEdit"_s), u"abc1"_s);
    const std::size_t shown = f->boxes.Shown().size();
    f->boxes.Expect(QMessageBox::Ok);
    f->Click("saveButton");
    QCOMPARE(f->boxes.Shown().size(), shown + 1);
    const QString text = f->boxes.Shown().back().text;
    QVERIFY2(text.startsWith(u"Nada foi gravado. "_s), qPrintable(text));
    QVERIFY2(text.contains(u"The table 'setup_i' is full"_s), qPrintable(text));
    QCOMPARE(f->ShownMode(), DataSetState::Insert);
    QVERIFY(!f->Find<QWidget>(u"saveToolBar"_s)->isHidden());
    QCOMPARE(f->Find<QLineEdit>(u"passwordEdit"_s)->text(), u"ABC1"_s);
    QCOMPARE(f->db.Rows(count).at(0).at(0), before);
    QCOMPARE(f->db.Rows("SELECT COUNT(*) FROM setup_i WHERE CODFUN = '7'").at(0).at(0),
             std::optional<std::string>("0"));

    f->Click("cancelButton");
}

// Deleting an account needs no room of its own (the row is only marked), but with the history
// on its record does: on a full disk the record is refused, and the account is not deleted
// without it.
void TestEditorFull::deletionWhoseRecordNoLongerFitsDeletesNothing() {
    const std::string login = "CONCEI\xC7\xC3O";
    f->Insert({login, {{"CLI", "SSNSN"}, {"CAI", "SNSS"}}, "c", "3"});
    f->Insert({"ZULMIRA", {}, "z", "4"});
    f->Build();
    f->KeepHistory();
    const int filled = FillHistory(f->db);
    QVERIFY(filled > 0);
    std::string said;
    QVERIFY2(RefusedAsFull(f->db, kShortChange, said), said.c_str());
    const std::string where = "USUARIO = " + Hex(login);
    const auto stored = f->Row(where);
    QVERIFY(!stored.empty());
    const std::string changes = "SELECT COUNT(*) FROM historico_contas WHERE acao <> ''";
    QVERIFY(f->Show());
    auto* shownLogin = f->Find<QLineEdit>(u"loginEdit"_s);
    auto* position = f->Find<QLabel>(u"positionLabel"_s);
    QCOMPARE(shownLogin->text().trimmed(), u"CONCEIÇÃO"_s);
    QCOMPARE(position->text(), u"Conta 1 de 2"_s);

    f->boxes.Expect(QMessageBox::Yes);
    f->boxes.Expect(QMessageBox::Ok);
    f->Click("deleteButton");
    QCOMPARE(f->boxes.Shown().size(), std::size_t{2});
    const QString text = f->boxes.Shown().back().text;
    QVERIFY2(text.startsWith(u"Nada foi gravado: o servidor recusou o registro da alteração no "
                             u"histórico de alterações, e a conta não é excluída sem ele. Erro do "
                             u"servidor: "_s),
             qPrintable(text));
    QVERIFY2(text.contains(u"The table 'historico_contas' is full"_s), qPrintable(text));
    // Still stored byte for byte, unrecorded, and still the account shown.
    QCOMPARE(f->Row(where), stored);
    QCOMPARE(f->db.Rows(changes).at(0).at(0), std::optional<std::string>("0"));
    QCOMPARE(f->ShownMode(), DataSetState::Browse);
    QCOMPARE(shownLogin->text().trimmed(), u"CONCEIÇÃO"_s);
    QCOMPARE(position->text(), u"Conta 1 de 2"_s);
    QVERIFY(f->Box("cbxCliAcesso")->isChecked());
    QVERIFY(f->Box("cbxCliInc")->isChecked());
    QVERIFY(!f->Box("cbxCliAtu")->isChecked());
    // The window still holds it: moving away and back shows it again.
    f->Click("lastButton");
    QCOMPARE(shownLogin->text().trimmed(), u"ZULMIRA"_s);
    f->Click("firstButton");
    QCOMPARE(shownLogin->text().trimmed(), u"CONCEIÇÃO"_s);
    QCOMPARE(position->text(), u"Conta 1 de 2"_s);
}

QTEST_MAIN(TestEditorFull)
#include "test_editor_full.moc"
