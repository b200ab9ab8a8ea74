// Saving an account through the editor window, end to end on the private test server: the
// stored row byte for byte, the refusals, changes of stored accounts, and other programs
// changing the table meanwhile.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop/CodePage.h"
#include "desktop/Fonts.h"
#include "editor/EditorWindow.h"
#include "rights/Catalogue.h"
#include "rights/Scrambler.h"
#include "tests/data/DataTestSupport.h"
#include "tests/editor/EditorFixture.h"
#include "tests/editor/EditorTestCase.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using orvanel::data::DataSetState;
using orvanel::desktop::BoxIcon;
using orvanel::test::Account;
using orvanel::test::EditorFixture;
using orvanel::test::Hex;
using orvanel::test::Stored;
using orvanel::test::Type;

namespace {

// With the fixture's keys "S" is stored as "3", "N" as "."; "ABC1" becomes "!\"#Q".
const char* const kEmployeeList =
    "Select codigofuncionario,nomefuncionario,ativo,Apelido from Funcionario\r\n"
    "Where ((ativo ='A') OR (ativo ='S'))";

std::string ColumnList() {
    std::string columns;
    for (const auto& module : orvanel::rights::Catalogue()) {
        columns += ", " + std::string(module.column);
    }
    return columns;
}

}  // namespace

class TestEditorSave : public orvanel::test::EditorTestCase {
    Q_OBJECT

  private Q_SLOTS:
    void addStoresTheRow();
    void refusals_data();
    void refusals();
    void passwordsThatDoNotReadBack_data();
    void passwordsThatDoNotReadBack();
    void additionAtTheSameMomentAsAnotherStation();
    void duplicateCheckReadsLoginsAfresh();
    void duplicateCheckIsExact_data();
    void duplicateCheckIsExact();
    void changeRewritesStrings_data();
    void changeRewritesStrings();
    void changeKeepsItsEmployee();
    void changeOfInactiveEmployee();
    void completionErrorRestoresEmployeeList();
    void rowDeletedMeanwhile();
    void rowChangedMeanwhile();

  private:
    EditorWindow& Editor() { return *f->editor; }
    void Save(std::optional<QString> refusal = std::nullopt);
    void ExpectStillEditing(DataSetState state);
    std::map<std::string, std::optional<std::string>> StoredRow(const std::string& where);
};

void TestEditorSave::Save(std::optional<QString> refusal) {
    const std::size_t before = f->boxes.Shown().size();
    if (refusal) f->boxes.Expect(QMessageBox::Ok);
    f->Click("saveButton");
    if (!refusal) {
        QCOMPARE(f->boxes.Shown().size(), before);
        return;
    }
    QCOMPARE(f->boxes.Shown().size(), before + 1);
    const auto& box = f->boxes.Shown().back();
    QCOMPARE(box.title, u"Atenção"_s);
    QVERIFY2(box.text.startsWith(*refusal), qPrintable(box.text));
    QCOMPARE(box.icon, BoxIcon::Exclamation);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

void TestEditorSave::ExpectStillEditing(DataSetState state) {
    QCOMPARE(f->ShownMode(), state);
    QCOMPARE(f->EditPanelsEnabled(), std::optional<bool>(true));
    QVERIFY(f->Find(u"saveToolBar"_s)->isVisible());
    QVERIFY(!f->Find(u"actionToolBar"_s)->isVisible());
    QVERIFY(f->Find(u"modulesPanel1"_s)->isEnabled());
}

std::map<std::string, std::optional<std::string>> TestEditorSave::StoredRow(
    const std::string& where) {
    const std::vector<std::string> names{"USUARIO", "SENHA",       "CODFUN",           "setor",
                                         "apelido", "contrasenha", "NomeMaquinaLogado"};
    std::string sql =
        "SELECT USUARIO, SENHA, CODFUN, setor, apelido, contrasenha, "
        "NomeMaquinaLogado" +
        ColumnList() + " FROM setup_i WHERE " + where;
    const auto rows = f->db.Rows(sql);
    std::map<std::string, std::optional<std::string>> row;
    if (rows.size() != 1) return row;
    std::size_t i = 0;
    for (const std::string& name : names) row[name] = rows[0][i++];
    for (const auto& module : orvanel::rights::Catalogue()) {
        row[std::string(module.column)] = rows[0][i++];
    }
    return row;
}

// ---------------------------------------------------------------------------------------------

void TestEditorSave::addStoresTheRow() {
    f->Insert({"BETO", {}, "b", "2"});
    QVERIFY(f->Show());
    f->Click("addButton");
    f->PickEmployee(u"JOSÉ APARECIDO DA SILVA"_s);
    QCOMPARE(f->Find<QComboBox>(u"employeeCombo"_s)->currentText(), u"JOSÉ APARECIDO DA SILVA"_s);
    // Clients refused; a box the cascade greyed, checked by code, is still stored as granted.
    QTest::mouseClick(f->Box("cbxCliAcesso"), Qt::LeftButton);
    QVERIFY(!f->Box("cbxCliInc")->isEnabled());
    f->Box("cbxCliInc")->setChecked(true);
    f->Find<QTabWidget>(u"modulePages"_s)->setCurrentIndex(1);
    QTest::mouseClick(f->Box("cbxProExc"), Qt::LeftButton);
    f->Find<QTabWidget>(u"mainPages"_s)->setCurrentIndex(1);
    QTest::mouseClick(f->Box("cbxCorrigir"), Qt::LeftButton);
    Type(f->Find<QLineEdit>(u"passwordEdit"_s), u"abc1"_s);
    Type(f->Find<QComboBox>(u"sectorCombo"_s)->lineEdit(), u"VENDAS"_s);
    Save();
    if (QTest::currentTestFailed()) return;

    auto row = StoredRow("CODFUN = '7'");
    QVERIFY(!row.empty());
    QCOMPARE(row["USUARIO"], std::string("JOS\xC9 APARECIDO "));  // the name cut to 15
    QCOMPARE(row["SENHA"], std::string("!\"#Q"));
    QCOMPARE(row["contrasenha"], std::string("ABC1"));
    QCOMPARE(row["setor"], std::string("VENDAS"));
    QCOMPARE(row["apelido"], std::string("Z\xE9"));
    const std::map<std::string, std::string> strings{
        {"CLI", ".3..."}, {"FOR_", "3333"}, {"FUN", "33333"}, {"DEP", "3333"},  {"FIL", "333"},
        {"REC", "33333"}, {"SUB", "3333"},  {"GRU", "333"},   {"GRI", "333"},   {"ORC", "33333"},
        {"ENT", "3333"},  {"PRO", "33.33"}, {"TRF", "3333"},  {"CMO", "33333"}, {"BAI", "33333"},
        {"CMOC", "333"},  {"TCO", "333"},   {"CAI", "33333"}, {"CPG", "3333"},  {"CHQ", "33333"},
        {"TSF", "3333"},  {"TFS", "3333"},  {"RFS", "33333"}, {"UTI", "33333."}};
    for (const auto& [column, expected] : strings) {
        QVERIFY2(row[column] == expected, column.c_str());
    }
    QCOMPARE(f->AccountCount(), 2);

    // Browsing again on the stored account, the login box back in its place.
    QCOMPARE(f->ShownMode(), DataSetState::Browse);
    QCOMPARE(f->EditPanelsEnabled(), std::optional<bool>(false));
    QVERIFY(!f->Find(u"saveToolBar"_s)->isVisible());
    QCOMPARE(f->Find(u"saveToolBar"_s)->x(), 286);
    QVERIFY(f->Find(u"actionToolBar"_s)->isVisible() &&
            f->Find(u"navigationToolBar"_s)->isVisible());
    QVERIFY(!f->Find(u"loginPanel"_s)->isEnabled());
    QVERIFY(f->Find(u"loginEdit"_s)->isVisible());
    QVERIFY(f->Find(u"employeeCombo"_s)->isHidden());
    QCOMPARE(f->Find(u"employeeCombo"_s)->x(), 5);
    QCOMPARE(f->Find<QLineEdit>(u"loginEdit"_s)->text(), u"JOSÉ APARECIDO "_s);
    QVERIFY(!f->Box("cbxCliAcesso")->isChecked());
    QVERIFY(f->Box("cbxCliInc")->isChecked());
    QVERIFY(!f->Box("cbxCorrigir")->isChecked());
    QVERIFY(f->Box("cbxPermissoes")->isChecked());
    // The employee list serves every account again, on the completed employee.
    QCOMPARE(f->accounts->Employees().Sql(), std::string(kEmployeeList));
    QCOMPARE(f->accounts->Employees().RecordCount(), 3);
    QCOMPARE(f->accounts->Employees().FieldByName("codigofuncionario").AsInteger(), 7);
}

void TestEditorSave::refusals_data() {
    QTest::addColumn<QString>("employee");  // picked, empty for none
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("refusal");
    const QString exists = u"Usuário Já Cadastrado! Por Favor, insira outro nome para Login!"_s;
    QTest::newRow("no employee") << QString() << u"abc"_s << u"Por Favor escolha o Funcionário!"_s;
    QTest::newRow("no password") << u"ANA PAULA"_s << QString() << u"Por Favor preencha a Senha!"_s;
    QTest::newRow("login exists") << u"BETO"_s << u"abc"_s << exists;
    QTest::newRow("login exists as the name cut to 15")
        << u"JOSÉ APARECIDO DA SILVA"_s << u"abc"_s << exists;
    QTest::newRow("employee no longer active")
        << u"ANA PAULA"_s << u"abc"_s
        << u"Nome do Funcionario não Encontrado, Cadastre o funcionario antes !!!"_s;
    // Cut to three digits, 1234 would name employee 123.
    QTest::newRow("code of four digits") << u"LARISSA"_s << u"abc"_s << u"O código 1234"_s;
}

void TestEditorSave::refusals() {
    QFETCH(QString, employee);
    QFETCH(QString, password);
    QFETCH(QString, refusal);
    f->Insert({"BETO", {}, "b", "2"});
    f->Insert({"JOS\xC9 APARECIDO ", {}, "j", "7"});
    f->db.Exec(
        "INSERT INTO Funcionario (codigofuncionario, nomefuncionario, ativo) VALUES "
        "(1234, 'LARISSA', 'A'), (123, 'OT\xC1VIO', 'A')");
    QVERIFY(f->Show());
    f->Click("addButton");
    if (!employee.isEmpty()) f->PickEmployee(employee);
    if (employee == u"LARISSA"_s) {
        // The lookup box already shows the employee the cut code names.
        QCOMPARE(f->Find<QComboBox>(u"employeeCombo"_s)->currentText(), u"OTÁVIO"_s);
    }
    Type(f->Find<QLineEdit>(u"passwordEdit"_s), password);
    if (refusal.startsWith(u"Nome do Funcionario"_s)) {
        f->db.Exec("UPDATE Funcionario SET ativo = 'N' WHERE codigofuncionario = 1");
    }
    Save(refusal);
    // The first two refusals send the operator to the box that needs filling in.
    if (employee.isEmpty()) {
        QCOMPARE(QApplication::focusWidget(), f->Find(u"employeeCombo"_s));
    } else if (password.isEmpty()) {
        QCOMPARE(QApplication::focusWidget(), f->Find(u"passwordEdit"_s));
    }
    QCOMPARE(f->AccountCount(), 2);
    ExpectStillEditing(DataSetState::Insert);
    QVERIFY(f->Find(u"employeeCombo"_s)->isVisible());
    QVERIFY(f->Find(u"loginEdit"_s)->isHidden());
    // Whatever the refusal, the employee list is the declared one again.
    QCOMPARE(f->accounts->Employees().Sql(), std::string(kEmployeeList));

    f->Click("cancelButton");
    QCOMPARE(f->ShownMode(), DataSetState::Browse);
    QCOMPARE(f->AccountCount(), 2);
    QCOMPARE(f->Accounts().RecordCount(), 2);
}

// "12/34" makes the global passes give '+': with "K" the character "`" reads back as "+", with
// "\xE2" it is "\xC9"; "98/76" gives '/', and with "Q" "~" reads back as "/".
void TestEditorSave::passwordsThatDoNotReadBack_data() {
    QTest::addColumn<QString>("scrambleKey");
    QTest::addColumn<QByteArray>("flagKey");
    QTest::addColumn<QString>("password");  // as typed
    QTest::addColumn<QString>("refused");   // the character named, empty when it is stored
    QTest::newRow("in the middle") << u"12/34"_s << QByteArray("K") << u"A`B"_s << u"`"_s;
    QTest::newRow("alone") << u"12/34"_s << QByteArray("K") << u"`"_s << u"`"_s;
    QTest::newRow("fifteenth") << u"12/34"_s << QByteArray("K") << u"ABCDEFGHIJKLMN`"_s << u"`"_s;
    QTest::newRow("sixteenth, which the box never takes")
        << u"12/34"_s << QByteArray("K") << u"ABCDEFGHIJKLMNO`"_s << QString();
    QTest::newRow("what it reads back as")
        << u"12/34"_s << QByteArray("K") << u"A+B"_s << QString();
    QTest::newRow("its neighbours") << u"12/34"_s << QByteArray("K") << u"_@a"_s << QString();
    QTest::newRow("other keys, other character")
        << u"98/76"_s << QByteArray("Q") << u"X~"_s << u"~"_s;
    QTest::newRow("other keys keep the first pair's")
        << u"98/76"_s << QByteArray("Q") << u"A`B"_s << QString();
    QTest::newRow("accented, typed in lower case")
        << u"12/34"_s << QByteArray("\xE2") << u"josé"_s << u"É"_s;
}

void TestEditorSave::passwordsThatDoNotReadBack() {
    QFETCH(QString, scrambleKey);
    QFETCH(QByteArray, flagKey);
    QFETCH(QString, password);
    QFETCH(QString, refused);
    const orvanel::rights::Keys keys{scrambleKey.toStdString(), flagKey.toStdString()};
    f->settings.keys = keys;
    QVERIFY(f->Show());
    f->Click("addButton");
    f->PickEmployee(u"ANA PAULA"_s);
    Type(f->Find<QLineEdit>(u"passwordEdit"_s), password);
    if (!refused.isEmpty()) {
        Save(u"Nada foi gravado: a senha não pode ter o caractere \""_s + refused + u"\""_s);
        QCOMPARE(f->AccountCount(), 0);
        QCOMPARE(QApplication::focusWidget(), f->Find(u"passwordEdit"_s));
        QVERIFY(f->Find(u"saveToolBar"_s)->isVisible());
        return;
    }
    Save();
    const auto rows = f->db.Rows("SELECT SENHA, contrasenha FROM setup_i");
    QCOMPARE(rows.size(), std::size_t{1});
    // What the suite reads back from SENHA is the password kept in contrasenha.
    QCOMPARE(orvanel::rights::ScrambleText(rows[0][0].value_or(""), keys),
             rows[0][1].value_or("-"));
    QCOMPARE(rows[0][1].value_or(""), orvanel::desktop::ToCodePage(password.toUpper().left(15)));
}

// Another station stores ANA PAULA's account while this window saves the same addition: the
// window waits for it, finds her login taken and lets the operator pick another employee.
void TestEditorSave::additionAtTheSameMomentAsAnotherStation() {
    QVERIFY(f->Show());
    f->Click("addButton");
    f->PickEmployee(u"ANA PAULA"_s);
    Type(f->Find<QLineEdit>(u"passwordEdit"_s), u"abc"_s);

    orvanel::data::test::Station other(orvanel::test::SettingsFor(f->db));
    orvanel::test::TestDatabase watcher(orvanel::test::Server(), f->db.Name());
    std::promise<void> holding;
    orvanel::data::test::HoldChanges(other, watcher, f->dm->connection.ServerThreadId(),
                                     [&holding] { holding.set_value(); });
    std::string otherOutcome;
    std::thread station([&] {
        otherOutcome = orvanel::data::test::Outcome([&] { return other.Add("ANA PAULA"); });
    });
    const bool held = holding.get_future().wait_for(30s) == std::future_status::ready;
    if (held) Save(u"Usuário Já Cadastrado! Por Favor, insira outro nome para Login!"_s);
    station.join();
    QVERIFY(held);
    QCOMPARE(otherOutcome, std::string("stored"));
    QCOMPARE(f->db.Rows("SELECT COUNT(*) FROM setup_i WHERE USUARIO = 'ANA PAULA'")[0][0],
             std::optional<std::string>("1"));
    QVERIFY(f->Find(u"saveToolBar"_s)->isVisible());
    QVERIFY(f->Find(u"employeeCombo"_s)->isVisible());
    QVERIFY(f->Find(u"loginEdit"_s)->isHidden());

    f->PickEmployee(u"BETO"_s);
    Save();
    QCOMPARE(f->db.Rows("SELECT GROUP_CONCAT(USUARIO ORDER BY USUARIO) FROM setup_i")[0][0],
             std::optional<std::string>("ANA PAULA,BETO"));
    QVERIFY(f->Find(u"actionToolBar"_s)->isVisible());
}

// A refused save must not leave the logins it read for the next save to search.
void TestEditorSave::duplicateCheckReadsLoginsAfresh() {
    f->Insert({"BETO", {}, "b", "2"});
    QVERIFY(f->Show());
    f->Click("addButton");
    f->PickEmployee(u"BETO"_s);
    Type(f->Find<QLineEdit>(u"passwordEdit"_s), u"abc"_s);
    Save(u"Usuário Já Cadastrado!"_s);
    f->db.Exec("INSERT INTO setup_i (USUARIO, CODFUN) VALUES ('ANA PAULA', '1')");
    f->PickEmployee(u"ANA PAULA"_s);
    Save(u"Usuário Já Cadastrado!"_s);
    QCOMPARE(f->AccountCount(), 2);
    f->PickEmployee(u"JOSÉ APARECIDO DA SILVA"_s);
    Save();
    QCOMPARE(f->AccountCount(), 3);
    QCOMPARE(f->ShownMode(), DataSetState::Browse);
}

// The server finds logins without regard to case, accents or trailing blanks; only the same
// bytes are a duplicate.
void TestEditorSave::duplicateCheckIsExact_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("other case") << QByteArray("Beto");
    QTest::newRow("trailing blank") << QByteArray("BETO ");
    QTest::newRow("accented") << QByteArray("B\xC9TO");
}

void TestEditorSave::duplicateCheckIsExact() {
    QFETCH(QByteArray, stored);
    f->Insert({stored.toStdString(), {}, "b", "9"});
    QVERIFY(f->Show());
    f->Click("addButton");
    f->PickEmployee(u"BETO"_s);
    Type(f->Find<QLineEdit>(u"passwordEdit"_s), u"abc"_s);
    Save();
    QCOMPARE(f->AccountCount(), 2);
    QCOMPARE(StoredRow("CODFUN = '2'")["USUARIO"], std::string("BETO"));
}

void TestEditorSave::changeRewritesStrings_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("rewritten");
    QTest::newRow("shorter than the module") << QByteArray("SS") << QByteArray("33...");
    QTest::newRow("longer than the module") << QByteArray("SNSNSNSN") << QByteArray("3.3.3");
}

void TestEditorSave::changeRewritesStrings() {
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, rewritten);
    f->Insert({"BETO", {{"CLI", stored.toStdString()}}, "b", "2"});
    QVERIFY(f->Show());
    f->Click("changeButton");
    Type(f->Find<QLineEdit>(u"passwordEdit"_s), u"nova"_s);
    Save();
    auto row = StoredRow("CODFUN = '2'");
    QVERIFY(!row.empty());
    QCOMPARE(row["CLI"], rewritten.toStdString());
    QCOMPARE(row["UTI"], std::string("......"));
    QCOMPARE(row["CMOC"], std::string("..."));
    QCOMPARE(row["SENHA"], std::string("./6!"));
    QCOMPARE(row["contrasenha"], std::string("NOVA"));
}

// The employee query stands on its first row (ANA PAULA): changing BETO's account keeps BETO.
void TestEditorSave::changeKeepsItsEmployee() {
    f->Insert({"BETO", {}, "b", "2"});
    QVERIFY(f->Show());
    QCOMPARE(f->accounts->Employees().FieldByName("codigofuncionario").AsInteger(), 1);
    f->Click("changeButton");
    Type(f->Find<QLineEdit>(u"passwordEdit"_s), u"nova"_s);
    Save();
    auto row = StoredRow("Codigo > 0");
    QVERIFY(!row.empty());
    QCOMPARE(row["CODFUN"], std::string("2"));
    QCOMPARE(row["USUARIO"], std::string("BETO"));
    QCOMPARE(row["apelido"], std::string("Beto"));
    QCOMPARE(row["setor"], std::string());
    QCOMPARE(f->accounts->Employees().FieldByName("codigofuncionario").AsInteger(), 2);
}

void TestEditorSave::changeOfInactiveEmployee() {
    f->Insert({"BETO", {{"CLI", "SSSSS"}}, "b", "2"});
    QVERIFY(f->Show());
    f->Click("changeButton");
    f->db.Exec("UPDATE Funcionario SET ativo = 'N' WHERE codigofuncionario = 2");
    QTest::mouseClick(f->Box("cbxCliAcesso"), Qt::LeftButton);
    Type(f->Find<QLineEdit>(u"passwordEdit"_s), u"nova"_s);
    Save(
        u"O funcionário desta conta não está ativo no cadastro de funcionários. Nada foi gravado."_s);
    ExpectStillEditing(DataSetState::Edit);
    auto row = StoredRow("CODFUN = '2'");
    QCOMPARE(row["CLI"], Stored("SSSSS"));
    QCOMPARE(row["SENHA"], Stored("b"));
}

// A database error in the completion abandons the post like a refusal: the employee list must not
// stay on the one employee of the failed lookup.
void TestEditorSave::completionErrorRestoresEmployeeList() {
    f->Insert({"BETO", {}, "b", "2"});
    QVERIFY(f->Show());
    f->Click("addButton");
    f->PickEmployee(u"ANA PAULA"_s);
    Type(f->Find<QLineEdit>(u"passwordEdit"_s), u"abc"_s);
    f->db.Exec("RENAME TABLE Funcionario TO Funcionario_fora");
    f->boxes.Expect(QMessageBox::Ok);
    f->Click("saveButton");
    f->db.Exec("RENAME TABLE Funcionario_fora TO Funcionario");
    QCOMPARE(f->boxes.Shown().size(), std::size_t{1});
    QCOMPARE(f->boxes.Shown().back().title, u"Orvanel"_s);
    QCOMPARE(f->boxes.Shown().back().icon, BoxIcon::Stop);
    ExpectStillEditing(DataSetState::Insert);
    QCOMPARE(f->AccountCount(), 1);
    QCOMPARE(f->accounts->Employees().Sql(), std::string(kEmployeeList));

    f->Click("cancelButton");
    f->Click("addButton");
    QCOMPARE(f->Find<QComboBox>(u"employeeCombo"_s)->count(), 3);
    f->PickEmployee(u"ANA PAULA"_s);
    Type(f->Find<QLineEdit>(u"passwordEdit"_s), u"abc"_s);
    Save();
    QCOMPARE(f->AccountCount(), 2);
}

// The change cannot be stored: said clearly, nothing else lost, and the operator can cancel.
void TestEditorSave::rowDeletedMeanwhile() {
    f->Insert({"BETO", {}, "b", "2"});
    QVERIFY(f->Show());
    f->Click("changeButton");
    f->db.Exec("DELETE FROM setup_i");
    Type(f->Find<QLineEdit>(u"passwordEdit"_s), u"nova"_s);
    f->boxes.Expect(QMessageBox::Ok);
    f->Click("saveButton");
    QCOMPARE(f->boxes.Shown().size(), std::size_t{1});
    QCOMPARE(f->boxes.Shown().back().title, u"Orvanel"_s);
    QCOMPARE(f->boxes.Shown().back().icon, BoxIcon::Stop);
    QVERIFY2(f->boxes.Shown().back().text.contains(u"não está mais na tabela"_s),
             qPrintable(f->boxes.Shown().back().text));
    QCOMPARE(f->ShownMode(), DataSetState::Edit);
    QVERIFY(f->Find(u"saveToolBar"_s)->isVisible());
    QCOMPARE(f->AccountCount(), 0);
    f->Click("cancelButton");
    QCOMPARE(f->ShownMode(), DataSetState::Browse);
    f->Click("reloadButton");
    QCOMPARE(f->Accounts().RecordCount(), 0);
}

// The suite's login tracking changes the row at every login: that never stops a save, and what
// it wrote is kept.
void TestEditorSave::rowChangedMeanwhile() {
    f->Insert({"BETO", {{"CLI", "SSSSS"}}, "b", "2"});
    QVERIFY(f->Show());
    f->Click("changeButton");
    f->db.Exec(
        "UPDATE setup_i SET NomeMaquinaLogado = 'CAIXA-9', DataHoraLogado = NOW(), "
        "dataprocessamento = NOW() + INTERVAL 1 SECOND");
    f->Find<QTabWidget>(u"mainPages"_s)->setCurrentIndex(1);
    QTest::mouseClick(f->Box("cbxPermissoes"), Qt::LeftButton);
    Type(f->Find<QLineEdit>(u"passwordEdit"_s), u"nova"_s);
    Save();
    auto row = StoredRow("CODFUN = '2'");
    QCOMPARE(row["CLI"], Stored("SSSSS"));
    QCOMPARE(row["UTI"], std::string("3....."));
    QCOMPARE(row["NomeMaquinaLogado"], std::string("CAIXA-9"));
    QCOMPARE(row["contrasenha"], std::string("NOVA"));
}

QTEST_MAIN(TestEditorSave)
#include "test_editor_save.moc"
