// The history of account changes through the editor window, on the private test server: an
// operator adds, changes and deletes accounts as usual, and each save leaves its record; a
// record the server refuses leaves the account unchanged and the edit open.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accounts/AccountHistory.h"
#include "data/CodePage.h"
#include "editor/EditorWindow.h"
#include "tests/editor/EditorFixture.h"

using namespace Qt::StringLiterals;
using orvanel::data::CodePageMessage;
using orvanel::data::DataSetState;
using orvanel::test::Account;
using orvanel::test::EditorFixture;
using orvanel::test::Stored;
using orvanel::test::Type;

namespace {

using Rows = std::vector<std::vector<std::optional<std::string>>>;

// Operator, machine, login and action of every change recorded, oldest first.
const char* const kChanges =
    "SELECT operador, maquina, login, acao FROM historico_contas ORDER BY Codigo";
// Column, position, before and after of the items of the newest change.
const char* const kNewestItems =
    "SELECT coluna, posicao, antes, depois FROM historico_contas_itens WHERE historico = "
    "(SELECT MAX(Codigo) FROM historico_contas) ORDER BY ordem";

std::vector<std::optional<std::string>> Change(const char* login, const char* action) {
    return {"GERENTE", "CAIXA-07", login, CodePageMessage(action)};
}

}  // namespace

class TestEditorHistory : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void init() {
        f = std::make_unique<EditorFixture>();
        // A cashier who may work the cash desk, but not cancel sales.
        Account cashier{"BETO", {{"CAI", "SSSSS"}, {"UTI", "NNNNNN"}}, "b", "2"};
        f->Insert(cashier);
        f->db.Exec("UPDATE setup_i SET apelido = 'Beto', contrasenha = 'B'");
        f->Build();
        history = std::make_unique<orvanel::accounts::AccountHistory>(
            f->dm->connection, orvanel::test::kKeys, "GERENTE", "CAIXA-07");
        history->Prepare();
        history->Attach(f->Accounts());
        QVERIFY(f->Show());
    }
    void cleanup() {
        history.reset();
        if (f) {
            f->editor.reset();
            QCOMPARE(f->boxes.Pending(), 0);
        }
        f.reset();
    }

    void grantingTheCancellationOfSalesIsRecorded();
    void additionAndDeletionAreRecorded();
    void refusedRecordKeepsTheEditAndTheAccount();
    void changeRefusedForAnotherProgramsChangeIsNotRecorded();

  private:
    void ChangeCashier() {
        f->Click("changeButton");
        f->Find<QTabWidget>(u"mainPages"_s)->setCurrentIndex(1);
        QTest::mouseClick(f->Box("cbxCancelamento"), Qt::LeftButton);
        Type(f->Find<QLineEdit>(u"passwordEdit"_s), u"nova"_s);
    }

    std::unique_ptr<EditorFixture> f;
    std::unique_ptr<orvanel::accounts::AccountHistory> history;
};

void TestEditorHistory::grantingTheCancellationOfSalesIsRecorded() {
    ChangeCashier();
    f->Click("saveButton");
    QCOMPARE(f->ShownMode(), DataSetState::Browse);
    QCOMPARE(f->db.Rows(kChanges), Rows{Change("BETO", "Alteração")});
    QCOMPARE(f->db.Rows(kNewestItems),
             (Rows{{"SENHA", "0", std::nullopt, "senha alterada"}, {"UTI", "2", "N", "S"}}));
}

void TestEditorHistory::additionAndDeletionAreRecorded() {
    f->Click("addButton");
    auto* employees = f->Find<QComboBox>(u"employeeCombo"_s);
    employees->setFocus();
    QTest::keyClicks(employees, u"JOS"_s);
    QCOMPARE(employees->currentText(), u"JOSÉ APARECIDO DA SILVA"_s);
    // Every box starts checked: refusing the clients' access refuses the whole module.
    QTest::mouseClick(f->Box("cbxCliAcesso"), Qt::LeftButton);
    Type(f->Find<QLineEdit>(u"passwordEdit"_s), u"abc1"_s);
    f->Click("saveButton");
    QCOMPARE(f->ShownMode(), DataSetState::Browse);

    const std::string login = "JOS\xC9 APARECIDO ";  // the name cut to the login's 15
    QCOMPARE(f->db.Rows(kChanges), (Rows{Change(login.c_str(), "Inclusão")}));
    const Rows items = f->db.Rows(kNewestItems);
    QVERIFY(items.size() > 4);
    QCOMPARE(items[0], (Rows::value_type{"USUARIO", "0", std::nullopt, login}));
    QCOMPARE(items[1], (Rows::value_type{"CODFUN", "0", std::nullopt, "7"}));
    QCOMPARE(items[2], (Rows::value_type{"apelido", "0", std::nullopt, "Z\xE9"}));
    QCOMPARE(items[3], (Rows::value_type{"SENHA", "0", std::nullopt, "senha definida"}));
    // The granted flags, all of them and only those: 103 less the five of the clients.
    QCOMPARE(items.size(), std::size_t{4 + 103 - 5});
    for (std::size_t i = 4; i < items.size(); ++i) {
        QVERIFY(items[i][0] != std::optional<std::string>("CLI"));
        QCOMPARE(items[i][3], std::optional<std::string>("S"));
    }

    f->boxes.Expect(QMessageBox::Yes);
    f->Click("deleteButton");
    QCOMPARE(f->AccountCount(), 1);
    const Rows changes = f->db.Rows(kChanges);
    QCOMPARE(changes.size(), std::size_t{2});
    QCOMPARE(changes[1], Change(login.c_str(), "Exclusão"));
    QCOMPARE(f->db.Rows(kNewestItems).size(), std::size_t{3 + 103 - 5});
}

void TestEditorHistory::refusedRecordKeepsTheEditAndTheAccount() {
    f->db.Exec(
        "CREATE TRIGGER refused BEFORE INSERT ON historico_contas FOR EACH ROW "
        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'recusado pelo teste'");
    const Rows before = f->db.Rows("SELECT HEX(UTI), HEX(SENHA) FROM setup_i");
    ChangeCashier();
    f->boxes.Expect(QMessageBox::Ok);
    f->Click("saveButton");
    QCOMPARE(f->boxes.Shown().size(), std::size_t{1});
    QCOMPARE(f->boxes.Shown().back().title, u"Orvanel"_s);
    // What became of the change first, in Portuguese, then the server's text.
    const QString text = f->boxes.Shown().back().text;
    QVERIFY2(text.startsWith(u"Nada foi gravado: o servidor recusou o registro da alteração no "
                             u"histórico de alterações, e a conta não é gravada sem ele. Erro do "
                             u"servidor: recusado pelo teste"_s),
             qPrintable(text));
    // Nothing stored; the operator is still changing the account and may save again.
    QCOMPARE(f->db.Rows("SELECT HEX(UTI), HEX(SENHA) FROM setup_i"), before);
    QCOMPARE(f->ShownMode(), DataSetState::Edit);
    QVERIFY(f->Find(u"saveToolBar"_s)->isVisible());
    QVERIFY(f->Box("cbxCancelamento")->isChecked());

    f->db.Exec("DROP TRIGGER refused");
    f->Click("saveButton");
    QCOMPARE(f->ShownMode(), DataSetState::Browse);
    QCOMPARE(f->db.Rows("SELECT UTI FROM setup_i"), Rows{{Stored("NSNNNN")}});
    QCOMPARE(f->db.Rows(kChanges), Rows{Change("BETO", "Alteração")});
}

// Another program changed the account meanwhile: nothing is stored, so nothing is recorded.
void TestEditorHistory::changeRefusedForAnotherProgramsChangeIsNotRecorded() {
    ChangeCashier();
    f->db.Exec("UPDATE setup_i SET setor = 'CAIXA'");
    f->boxes.Expect(QMessageBox::Ok);
    f->Click("saveButton");
    QCOMPARE(f->boxes.Shown().size(), std::size_t{1});
    QVERIFY(
        f->boxes.Shown().back().text.startsWith(u"Esta conta foi alterada por outro programa"_s));
    QCOMPARE(f->ShownMode(), DataSetState::Edit);
    QCOMPARE(f->db.Rows(kChanges), Rows{});
    QCOMPARE(f->db.Rows("SELECT UTI FROM setup_i"), Rows{{Stored("NNNNNN")}});
}

QTEST_MAIN(TestEditorHistory)
#include "test_editor_history.moc"
