#include "tests/editor/EditorFixture.h"

#include <QComboBox>
#include <QFile>
#include <QTest>
#include <QToolButton>

#include <stdexcept>

#include "desktop/CodePage.h"

namespace orvanel::test {

std::string Stored(std::string_view plain) { return rights::ScrambleText(plain, kKeys); }

void Type(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex = "_latin1 X'";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex + "'";
}

const std::vector<Employee>& Employees() {
    static const std::vector<Employee> employees{
        {1, "ANA PAULA", "A", "Ana"},
        {2, "BETO", "S", "Beto"},
        {3, "CAIO", "N", "Caio"},  // not active
        {7, "JOS\xC9 APARECIDO DA SILVA", "S", "Z\xE9"},
    };
    return employees;
}

EditorFixture::EditorFixture(const Schema& schema) : db(schema) {
    if (!config.isValid()) throw std::runtime_error("no temporary directory");
    db.Exec("INSERT INTO configuracao (Nome) VALUES (" + Hex(desktop::ToCodePage(kCompany)) + ")");
    for (const Employee& e : Employees()) {
        db.Exec(
            "INSERT INTO Funcionario (codigofuncionario, nomefuncionario, ativo, apelido) "
            "VALUES (" +
            std::to_string(e.code) + ", " + Hex(e.name) + ", " + Hex(e.active) + ", " +
            Hex(e.nickname) + ")");
    }

    const ServerFacts& server = Server();
    QFile admin(config.filePath(QStringLiteral("Admin.ini")));
    if (!admin.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write Admin.ini");
    admin.write(("[LOCAL]\r\nPORTA=" + std::to_string(server.port) + "\r\nSERVIDOR=" + server.host +
                 "\r\nBANCO=" + db.Name() + "\r\n")
                    .c_str());
    admin.close();

    settings.dbUser = server.user;
    settings.dbPassword = server.password;
    settings.launchToken = desktop::ToCodePage(kToken);
    settings.keys = kKeys;
    dm = std::make_unique<data::DataModule>(settings, config.path().toStdString());
    dm->OpenDatabase();
}

EditorFixture::~EditorFixture() {
    history.reset();
    editor.reset();
    accounts.reset();
    dm.reset();
}

void EditorFixture::Insert(const Account& account) {
    std::string columns = "USUARIO, SENHA, CODFUN";
    std::string values = Hex(account.login) + ", " + Hex(Stored(account.password)) + ", " +
                         Hex(account.employeeCode);
    for (const auto& [column, plain] : account.rights) {
        columns += ", " + column;
        values += ", " + Hex(Stored(plain));
    }
    db.Exec("INSERT INTO setup_i (" + columns + ") VALUES (" + values + ")");
}

StoredRow EditorFixture::Row(const std::string& where) {
    const auto names = db.Rows(
        "SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
        "TABLE_NAME = 'setup_i' ORDER BY ORDINAL_POSITION");
    const auto rows = db.Rows("SELECT * FROM setup_i WHERE " + where);
    StoredRow row;
    if (rows.size() != 1 || rows[0].size() != names.size()) return row;
    for (std::size_t i = 0; i < names.size(); ++i) row[names[i].at(0).value_or("")] = rows[0][i];
    return row;
}

int EditorFixture::AccountCount() {
    return std::stoi(*db.Rows("SELECT COUNT(*) FROM setup_i").at(0).at(0));
}

QStringList EditorFixture::LaunchArguments() {
    return {QStringLiteral("Orvanel"), kToken, QStringLiteral("GERENTE")};
}

EditorWindow& EditorFixture::Build(const QStringList& arguments,
                                   desktop::MessageBoxService* service) {
    editor.reset();
    if (history) history->Detach();
    accounts = std::make_unique<accounts::HeldAccounts>(dm->connection);
    editor = std::make_unique<EditorWindow>(*dm, *accounts, settings, arguments,
                                            service != nullptr ? *service : boxes);
    return *editor;
}

data::DataSetState EditorFixture::ShownMode() const {
    using data::DataSetState;
    const bool saving = !Find(QStringLiteral("saveToolBar"))->isHidden();
    const bool browsing = !Find(QStringLiteral("actionToolBar"))->isHidden() &&
                          !Find(QStringLiteral("navigationToolBar"))->isHidden();
    const bool adding = !Find(QStringLiteral("employeeCombo"))->isHidden() &&
                        Find(QStringLiteral("loginEdit"))->isHidden();
    DataSetState shown = DataSetState::Inactive;
    if (browsing && !saving && !adding) shown = DataSetState::Browse;
    if (saving && !browsing) shown = adding ? DataSetState::Insert : DataSetState::Edit;
    // A change on a table without rows inserts, and shows the login as a change does.
    const DataSetState held = Accounts().State();
    if (shown == DataSetState::Edit && held == DataSetState::Insert) return held;
    return shown == held ? shown : DataSetState::Inactive;
}

std::optional<bool> EditorFixture::EditPanelsEnabled() const {
    int enabled = 0;
    const QString panels[] = {QStringLiteral("modulesPanel1"), QStringLiteral("modulesPanel2"),
                              QStringLiteral("modulesPanel3"), QStringLiteral("modulesPanel4"),
                              QStringLiteral("releasePanel"),  QStringLiteral("loginPanel")};
    for (const QString& name : panels) enabled += Find(name)->isEnabled() ? 1 : 0;
    if (enabled == 0) return false;
    if (enabled == static_cast<int>(std::size(panels))) return true;
    return std::nullopt;
}

bool EditorFixture::Show() {
    if (!editor) Build();
    editor->show();
    // As the program does: without a window manager (Xvfb) nothing else activates it.
    editor->activateWindow();
    return QTest::qWaitForWindowActive(editor.get());
}

void EditorFixture::KeepHistory() {
    // The window learns at its making that the installation keeps the history.
    settings.keepHistory = true;
    if (editor) Build();
    history =
        std::make_unique<accounts::AccountHistory>(dm->connection, kKeys, "GERENTE", "CAIXA-07");
    history->Prepare();
    history->Attach(Accounts());
}

QCheckBox* EditorFixture::Box(std::string_view name) const {
    return Find<QCheckBox>(desktop::FromUtf8(name));
}

void EditorFixture::Click(const char* button) const {
    QToolButton* tool = Find<QToolButton>(QString::fromLatin1(button));
    if (tool == nullptr) throw std::logic_error(std::string("no tool button ") + button);
    QTest::mouseClick(tool, Qt::LeftButton);
}

void EditorFixture::PickEmployee(const QString& name) const {
    auto* lookup = Find<QComboBox>(QStringLiteral("employeeCombo"));
    const int index = lookup->findText(name);
    QVERIFY2(index >= 0, qPrintable(name));
    QTest::keyClick(lookup, Qt::Key_Home);
    for (int i = 0; i < index; ++i) QTest::keyClick(lookup, Qt::Key_Down);
}

}  // namespace orvanel::test
