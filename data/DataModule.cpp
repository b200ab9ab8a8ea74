#include "data/DataModule.h"

#include <vector>

#include "data/CodePage.h"
#include "data/Ini.h"

namespace orvanel::data {
namespace {

FieldDef Text(std::string name, std::size_t size) {
    return {std::move(name), FieldKind::Text, size};
}

std::vector<FieldDef> ConfiguracaoFields() {
    return {{"Controle", FieldKind::Integer, 0, true},
            Text("Nome", 50),
            Text("Endereco", 50),
            Text("Bairro", 40),
            Text("Cidade", 40),
            Text("Estado", 2),
            Text("Cep", 8),
            Text("Tel1", 15),
            Text("Tel2", 15),
            Text("Fax", 15),
            Text("Email", 50),
            Text("Setor", 50),
            Text("Cpf", 14),
            Text("Cnpj", 15),
            Text("Insc", 15),
            Text("NomeResponsavel", 50),
            Text("Email02", 50),
            {"codigoquelvar", FieldKind::Float}};
}

ConnectionSettings FromInstallation(const InstallationSettings& settings) {
    ConnectionSettings connection;
    connection.user = settings.dbUser;
    connection.password = settings.dbPassword;
    connection.refreshMargin = settings.refreshMargin;
    connection.timeout = settings.timeout;
    connection.connectTimeout = ConnectTimeout(settings);
    connection.otherNodes = settings.otherNodes;
    connection.tlsRequired = settings.tlsRequired;
    connection.tlsCaFile = settings.tlsCaFile;
    return connection;
}

std::string AdminIniIn(std::string directory) {
    if (!directory.empty() && directory.back() != '/') directory += '/';
    return directory + "Admin.ini";
}

}  // namespace

DataModule::DataModule(const InstallationSettings& settings, std::string adminDirectory)
    : connection(FromInstallation(settings)),
      companyTable(connection, "configuracao", ConfiguracaoFields()),
      adminIniPath_(AdminIniIn(std::move(adminDirectory))) {}

void DataModule::OpenDatabase() {
    const IniFile ini(adminIniPath_);
    if (ini.TooLarge()) throw DatabaseError(CodePageMessage(IniTooLargeMessage(adminIniPath_)));
    const long port = ini.ReadInteger("LOCAL", "PORTA", 0);
    const std::string server = ini.ReadString("LOCAL", "SERVIDOR", "");
    const std::string database = ini.ReadString("LOCAL", "BANCO", "");
    connection.Close();
    if (port < 0 || port > static_cast<long>(kHighestPort)) {
        throw DatabaseError(CodePageMessage(adminIniPath_ +
                                            ": PORTA não é um número de porta (0 a " +
                                            std::to_string(kHighestPort) + ")"));
    }
    connection.SetPort(static_cast<unsigned>(port));
    connection.SetServer(server);
    connection.SetDatabase(database);
    ConnectWhereAdminIniSays();
    companyTable.Open();
}

// A failure to connect, now or later, keeps the server's text and says where the address came
// from, so that the operator knows which file to mend. The password is never part of it.
void DataModule::ConnectWhereAdminIniSays() {
    std::string where = "\nEndereço lido de " + adminIniPath_ + ": servidor " + connection.Host() +
                        ", porta " + std::to_string(connection.Port());
    if (!connection.Settings().database.empty()) {
        where += ", banco " + connection.Settings().database;
    }
    connection.SetOrigin(CodePageMessage(where));
    connection.Open();
}

Field& DataModule::CompanyName() { return companyTable.FieldByName("Nome"); }

}  // namespace orvanel::data
