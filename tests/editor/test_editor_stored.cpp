// What the editor stores, byte for byte, on every schema of the fixture: changes, additions and
// deletions of accounts whose login, nickname and sector have accented letters, another
// program's change of each kind of column caught by the save, and the history of changes.
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <optional>
#include <string>
#include <vector>

#include "rights/Catalogue.h"
#include "tests/editor/EditorFixture.h"
#include "tests/editor/EditorTestCase.h"

using namespace Qt::StringLiterals;
using orvanel::test::Hex;
using orvanel::test::Stored;
using orvanel::test::StoredRow;
using orvanel::test::Type;

namespace {

// Employee 7 of the fixture: the name cut to the login's 15 characters, the nickname, a sector.
const std::string kLogin = "JOS\xC9 APARECIDO ";
const std::string kNickname = "Z\xE9";
const std::string kSector = "GER\xCANCIA";

const QString kChangedElsewhere =
    u"Esta conta foi alterada por outro programa enquanto era editada. Nada foi gravado."_s;

// The plain flags Orvanel writes for a module whose stored plain string is `plain`.
std::string Rebuilt(const orvanel::rights::Module& module, const std::string& plain) {
    std::string flags;
    for (int p = 1; p <= module.n; ++p) flags += orvanel::rights::FlagIsSet(plain, p) ? 'S' : 'N';
    return flags;
}

// A row without what the server stamps: the key it gives and the TIMESTAMP it moves.
StoredRow Unstamped(StoredRow row) {
    row.erase("Codigo");
    row.erase("dataprocessamento");
    return row;
}

}  // namespace

class TestEditorStored : public orvanel::test::EditorTestCase {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase_data() { AddSchemaRows(); }

    void changeStoresWhatItShowsAndKeepsTheRest();
    void additionStoresTheEmployeesTexts();
    void deletionRemovesOnlyTheAccount();
    void peerChangeOfEachKindOfColumnIsCaught_data();
    void peerChangeOfEachKindOfColumnIsCaught();
    void historyRecordsTheAccentedLogin();
    void saveSendsNoOldPassword();

  private:
    QLineEdit* Password() { return f->Find<QLineEdit>(u"passwordEdit"_s); }
    // Employee 7's account with an accented login, nickname and sector, granted every client
    // flag and half the utilities; the suite's login tracking and, where the schema has it, the
    // column Orvanel does not know hold values of their own.
    void InsertAccentedAccount();
    // Salvar; with refusal, the "Atenção" box it gives starts with it.
    void Save(const QString& refusal = {});
    bool Editing() { return f->Find(u"saveToolBar"_s)->isVisible(); }
};

void TestEditorStored::InsertAccentedAccount() {
    f->Insert({kLogin, {{"CLI", "SSSSS"}, {"UTI", "SNSNSN"}}, "velha", "7"});
    f->db.Exec("UPDATE setup_i SET apelido = " + Hex(kNickname) + ", setor = " + Hex(kSector) +
               ", contrasenha = 'VELHA', NomeMaquinaLogado = " + Hex("CAIXA \xD1") +
               " WHERE CODFUN = '7'");
    if (f->Row("CODFUN = '7'").contains("Observacao")) {
        f->db.Exec("UPDATE setup_i SET Observacao = " + Hex("importada \xE0 m\xE3o"));
    }
}

void TestEditorStored::Save(const QString& refusal) {
    const std::size_t before = f->boxes.Shown().size();
    if (!refusal.isEmpty()) f->boxes.Expect(QMessageBox::Ok);
    f->Click("saveButton");
    QCOMPARE(f->boxes.Shown().size(), before + (refusal.isEmpty() ? 0 : 1));
    if (refusal.isEmpty()) {
        QVERIFY(!Editing());
        return;
    }
    const auto& box = f->boxes.Shown().back();
    QCOMPARE(box.title, u"Atenção"_s);
    QVERIFY2(box.text.startsWith(refusal), qPrintable(box.text));
    QVERIFY(Editing());
}

// Altera on the accented account, one flag refused and a new password: the 24 strings, SENHA and
// contrasenha are written; every other byte of the row stays as it was.
void TestEditorStored::changeStoresWhatItShowsAndKeepsTheRest() {
    InsertAccentedAccount();
    const StoredRow before = f->Row("CODFUN = '7'");
    QVERIFY(!before.empty());
    QVERIFY(f->Show());
    // The company's name from configuracao, the account's sector from setup_i.
    QVERIFY2(f->editor->windowTitle().endsWith(u" - Ótica Exemplo"_s),
             qPrintable(f->editor->windowTitle()));
    QCOMPARE(f->Find<QComboBox>(u"sectorCombo"_s)->currentText(), u"GERÊNCIA"_s);
    f->Click("changeButton");
    QTest::mouseClick(f->Box("cbxCliAcesso"), Qt::LeftButton);
    Type(Password(), u"nova"_s);
    Save();

    StoredRow expected = Unstamped(before);
    expected["SENHA"] = Stored("NOVA");
    expected["contrasenha"] = "NOVA";
    for (const auto& module : orvanel::rights::Catalogue()) {
        const std::string column(module.column);
        const std::string plain = column == "CLI" ? "NSSSS" : column == "UTI" ? "SNSNSN" : "";
        expected[column] = Stored(Rebuilt(module, plain));
    }
    QCOMPARE(Unstamped(f->Row("CODFUN = '7'")), expected);
    QCOMPARE(f->AccountCount(), 1);
}

// Incluir for employee 7 with a typed accented sector and the clients refused: the login, the
// nickname and the sector arrive as the employee register and the operator gave them.
void TestEditorStored::additionStoresTheEmployeesTexts() {
    f->Insert({"ANA PAULA", {}, "a", "1"});
    QVERIFY(f->Show());
    f->Click("addButton");
    f->PickEmployee(u"JOSÉ APARECIDO DA SILVA"_s);
    Type(f->Find<QComboBox>(u"sectorCombo"_s)->lineEdit(), u"Gerência"_s);
    QTest::mouseClick(f->Box("cbxCliAcesso"), Qt::LeftButton);
    Type(Password(), u"abc1"_s);
    Save();

    const StoredRow stored = f->Row("CODFUN = '7'");
    QVERIFY(!stored.empty());
    StoredRow expected;
    for (const auto& [column, value] : Unstamped(stored)) expected[column] = std::nullopt;
    expected["USUARIO"] = kLogin;
    expected["CODFUN"] = "7";
    expected["apelido"] = kNickname;
    expected["setor"] = "Ger\xEAncia";
    expected["SENHA"] = Stored("ABC1");
    expected["contrasenha"] = "ABC1";
    for (const auto& module : orvanel::rights::Catalogue()) {
        expected[std::string(module.column)] =
            Stored(std::string(static_cast<std::size_t>(module.n),
                               std::string_view(module.column) == "CLI" ? 'N' : 'S'));
    }
    QCOMPARE(Unstamped(stored), expected);
    QCOMPARE(f->AccountCount(), 2);
}

void TestEditorStored::deletionRemovesOnlyTheAccount() {
    f->Insert({"ANA PAULA", {{"CLI", "SNSNS"}}, "a", "1"});
    InsertAccentedAccount();
    const StoredRow other = f->Row("CODFUN = '1'");
    QVERIFY(f->Show());
    f->Click("lastButton");
    QCOMPARE(f->Find<QLineEdit>(u"loginEdit"_s)->text(), u"JOSÉ APARECIDO "_s);
    f->boxes.Expect(QMessageBox::Yes);
    f->Click("deleteButton");
    QCOMPARE(f->AccountCount(), 1);
    QCOMPARE(f->Row("CODFUN = '1'"), other);
    QCOMPARE(f->Find<QLineEdit>(u"loginEdit"_s)->text(), u"ANA PAULA"_s);
}

void TestEditorStored::peerChangeOfEachKindOfColumnIsCaught_data() {
    QTest::addColumn<QByteArray>("column");
    QTest::addColumn<QByteArray>("value");  // one byte other than the window read
    QTest::newRow("login, an accented letter")
        << QByteArray("USUARIO") << QByteArray("JOS\xC8 APARECIDO ");
    QTest::newRow("nickname, an accented letter") << QByteArray("apelido") << QByteArray("Z\xEA");
    QTest::newRow("sector, a trailing blank") << QByteArray("setor") << QByteArray("GER\xCANCIA ");
    QTest::newRow("employee code") << QByteArray("CODFUN") << QByteArray("07");
    QTest::newRow("permissions, one flag")
        << QByteArray("CLI") << QByteArray(Stored("SSSSN").c_str());
    QTest::newRow("scrambled password")
        << QByteArray("SENHA") << QByteArray(Stored("velho").c_str());
    QTest::newRow("password") << QByteArray("contrasenha") << QByteArray("VELH\xC3");
}

// Another program changes one column this window writes while the account is being changed:
// nothing is stored, and once the operator cancels and changes the account again, it saves.
void TestEditorStored::peerChangeOfEachKindOfColumnIsCaught() {
    QFETCH(QByteArray, column);
    QFETCH(QByteArray, value);
    InsertAccentedAccount();
    QVERIFY(f->Show());
    f->Click("changeButton");
    f->db.Exec("UPDATE setup_i SET " + column.toStdString() + " = " + Hex(value.toStdString()));
    const StoredRow peers = f->Row("Codigo > 0");
    QCOMPARE(peers.at(column.toStdString()), std::optional<std::string>(value.toStdString()));
    Type(Password(), u"nova"_s);
    Save(kChangedElsewhere);
    QCOMPARE(f->Row("Codigo > 0"), peers);

    f->Click("cancelButton");
    f->Click("changeButton");
    Type(Password(), u"nova"_s);
    Save();
    QCOMPARE(f->Row("Codigo > 0").at("SENHA"), std::optional<std::string>(Stored("NOVA")));
    QCOMPARE(f->AccountCount(), 1);
}

void TestEditorStored::historyRecordsTheAccentedLogin() {
    InsertAccentedAccount();
    f->Build();
    f->KeepHistory();
    QVERIFY(f->Show());
    f->Click("changeButton");
    QTest::mouseClick(f->Box("cbxCliAcesso"), Qt::LeftButton);
    Type(Password(), u"nova"_s);
    Save();
    QCOMPARE(f->Row("CODFUN = '7'").at("CLI"), std::optional<std::string>(Stored("NSSSS")));
    f->boxes.Expect(QMessageBox::Yes);
    f->Click("deleteButton");
    QCOMPARE(f->AccountCount(), 0);

    using Rows = std::vector<std::vector<std::optional<std::string>>>;
    QCOMPARE(f->db.Rows("SELECT login, acao FROM historico_contas ORDER BY Codigo"),
             (Rows{{kLogin, "Altera\xE7\xE3o"}, {kLogin, "Exclus\xE3o"}}));
    QCOMPARE(f->db.Rows("SELECT coluna, posicao, antes, depois FROM historico_contas_itens WHERE "
                        "historico = (SELECT MIN(Codigo) FROM historico_contas) ORDER BY ordem"),
             (Rows{{"SENHA", "0", std::nullopt, "senha alterada"}, {"CLI", "1", "S", "N"}}));
}

// The server's general log of a change holds the new password the change stores, and neither the
// old password nor its scrambled form: the save's guard sends a salted digest in their place.
void TestEditorStored::saveSendsNoOldPassword() {
    f->Insert({"BETO", {}, "velhasenha", "2"});
    f->db.Exec("UPDATE setup_i SET contrasenha = 'VELHASENHA'");
    QVERIFY(f->Show());
    f->Click("changeButton");
    Type(Password(), u"novasenha"_s);
    const unsigned long session = f->dm->connection.ServerThreadId();
    QVERIFY(session != 0);
    f->db.Exec("SET GLOBAL log_output = 'TABLE'");
    f->db.Exec("SET GLOBAL general_log = 'ON'");
    Save();
    f->db.Exec("SET GLOBAL general_log = 'OFF'");
    QCOMPARE(f->Row("CODFUN = '2'").at("SENHA"), std::optional<std::string>(Stored("NOVASENHA")));

    std::string logged;
    for (const auto& row : f->db.Rows("SELECT argument FROM mysql.general_log WHERE thread_id = " +
                                      std::to_string(session))) {
        logged += row.at(0).value_or("") + "\n";
    }
    QVERIFY2(logged.find("UPDATE") != std::string::npos, logged.c_str());
    // What the change sends is in the log, as the old values would be.
    QVERIFY2(logged.find("NOVASENHA") != std::string::npos, logged.c_str());
    QVERIFY2(logged.find(Stored("NOVASENHA")) != std::string::npos, logged.c_str());
    QVERIFY2(logged.find("VELHASENHA") == std::string::npos, logged.c_str());
    QVERIFY2(logged.find(Stored("velhasenha")) == std::string::npos, logged.c_str());
    QVERIFY2(logged.find("SHA2(") != std::string::npos, logged.c_str());
}

QTEST_MAIN(TestEditorStored)
#include "test_editor_stored.moc"
