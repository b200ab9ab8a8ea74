#include "accounts/ProfileStore.h"

#include <mysqld_error.h>

#include <functional>

#include "data/CodePage.h"
#include "data/Statement.h"
#include "rights/Catalogue.h"

namespace orvanel::accounts {
namespace {

using data::CodePageMessage;
using data::DatabaseError;
using data::detail::Parameter;

// The folded name is the unique key: two names a reader takes for the same are one profile,
// also when two operators store them at the same moment.
constexpr const char* kCreateProfiles =
    "CREATE TABLE IF NOT EXISTS perfis_acesso ("
    "Codigo INT NOT NULL AUTO_INCREMENT,"
    "nome VARCHAR(30) NOT NULL,"
    "chave VARBINARY(120) NOT NULL,"
    "permissoes VARCHAR(120) NOT NULL,"
    "PRIMARY KEY (Codigo),"
    "UNIQUE KEY ux_perfis_acesso_chave (chave)"
    ") ENGINE=InnoDB DEFAULT CHARSET=latin1";
constexpr const char* kCreateLinks =
    "CREATE TABLE IF NOT EXISTS perfis_acesso_contas ("
    "conta BIGINT NOT NULL,"
    "perfil INT NOT NULL,"
    "PRIMARY KEY (conta),"
    "KEY ix_perfis_acesso_contas_perfil (perfil),"
    "CONSTRAINT fk_perfis_acesso_contas_perfil FOREIGN KEY (perfil) "
    "REFERENCES perfis_acesso (Codigo) ON DELETE CASCADE"
    ") ENGINE=InnoDB DEFAULT CHARSET=latin1";

class Rows : public data::detail::RowSink {
  public:
    explicit Rows(std::function<void(const data::detail::ResultRow&)> each)
        : each_(std::move(each)) {}
    void OnColumns(const std::vector<data::detail::ResultColumn>&) override {}
    void OnRow(const data::detail::ResultRow& row) override { each_(row); }

  private:
    std::function<void(const data::detail::ResultRow&)> each_;
};

std::string Flat(const PlainRights& rights) {
    std::string flat;
    for (const std::string& module : Normalized(rights)) flat += module;
    return flat;
}

PlainRights Unflat(std::string_view flat) {
    PlainRights rights;
    std::size_t at = 0;
    std::size_t m = 0;
    for (const rights::Module& module : rights::Catalogue()) {
        const auto n = static_cast<std::size_t>(module.n);
        rights[m++] = at < flat.size() ? std::string(flat.substr(at, n)) : std::string();
        at += n;
    }
    return Normalized(rights);
}

std::string Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

ProfileStore::ProfileStore(data::Connection& connection) : connection_(connection) {}

std::string ProfileStore::CheckedName(std::string_view name) const {
    std::string trimmed = Trimmed(name);
    if (trimmed.empty()) {
        throw ProfileNameError(CodePageMessage("Dê um nome ao perfil. Nada foi gravado."));
    }
    if (trimmed.size() > kProfileNameSize) {
        throw ProfileNameError(CodePageMessage("O nome do perfil tem mais de " +
                                               std::to_string(kProfileNameSize) +
                                               " caracteres. Nada foi gravado."));
    }
    return trimmed;
}

std::string ProfileStore::Folded(std::string_view name) const {
    if (!folding_) folding_.emplace();
    return folding_->Fold(Trimmed(name));
}

bool ProfileStore::SameName(std::string_view a, std::string_view b) const {
    return Folded(a) == Folded(b);
}

void ProfileStore::FailNameTaken(const std::string& name) {
    // Named as it is stored, which may differ from what was typed in case and accents.
    std::string taken = name;
    Rows rows([&](const data::detail::ResultRow& row) { taken = row.Get(0).value_or(name); });
    const std::string key = Folded(name);
    const Parameter parameters[] = {key};
    data::detail::StreamStatement(connection_, "SELECT nome FROM perfis_acesso WHERE chave = ?",
                                  parameters, rows);
    throw ProfileNameError(CodePageMessage("Já existe um perfil chamado ") + taken +
                           CodePageMessage(" (maiúsculas e acentos não distinguem os nomes). "
                                           "Nada foi gravado."));
}

bool ProfileStore::TablesExist() {
    if (exist_) return true;
    int found = 0;
    Rows rows([&](const data::detail::ResultRow&) { ++found; });
    const Parameter parameters[] = {kProfilesTable, kProfileLinksTable};
    data::detail::StreamStatement(connection_,
                                  "SELECT TABLE_NAME FROM information_schema.TABLES WHERE "
                                  "TABLE_SCHEMA = DATABASE() AND TABLE_NAME IN (?, ?)",
                                  parameters, rows);
    exist_ = found == 2;
    return exist_;
}

void ProfileStore::MakeTables() {
    if (TablesExist()) return;
    // IF NOT EXISTS: another station may make them at the same moment.
    for (const char* create : {kCreateProfiles, kCreateLinks}) {
        try {
            data::detail::Write(connection_, create, {});
        } catch (const DatabaseError& error) {
            throw DatabaseError(
                CodePageMessage("O perfil não foi gravado: as tabelas dos perfis de acesso "
                                "(perfis_acesso e perfis_acesso_contas) ainda não existem e o "
                                "usuário do banco de dados não pôde criá-las. Peça ao "
                                "administrador do banco que dê a esse usuário o direito de "
                                "criar tabelas; o resto do programa funciona como sempre. "
                                "Erro do servidor: ") +
                    error.what(),
                error.Code());
        }
    }
    exist_ = true;
}

std::vector<Profile> ProfileStore::List() {
    std::vector<Profile> profiles;
    if (!TablesExist()) return profiles;
    Rows rows([&](const data::detail::ResultRow& row) {
        profiles.push_back({std::stoull(std::string(row.Get(0).value_or("0"))),
                            std::string(row.Get(1).value_or("")), Unflat(row.Get(2).value_or(""))});
    });
    data::detail::StreamQuery(
        connection_, "SELECT Codigo, nome, permissoes FROM perfis_acesso ORDER BY chave", rows);
    return profiles;
}

std::vector<ProfileLink> ProfileStore::Links() {
    std::vector<ProfileLink> links;
    if (!TablesExist()) return links;
    Rows rows([&](const data::detail::ResultRow& row) {
        links.push_back({std::string(row.Get(0).value_or("")),
                         std::stoull(std::string(row.Get(1).value_or("0")))});
    });
    data::detail::StreamQuery(connection_, "SELECT conta, perfil FROM perfis_acesso_contas", rows);
    return links;
}

unsigned long long ProfileStore::Add(std::string_view name, const PlainRights& rights) {
    const std::string stored = CheckedName(name);
    MakeTables();
    const std::string key = Folded(stored);
    const std::string flat = Flat(rights);
    const Parameter parameters[] = {stored, key, flat};
    try {
        return data::detail::Write(connection_,
                                   "INSERT INTO perfis_acesso (nome, chave, permissoes) "
                                   "VALUES (?, ?, ?)",
                                   parameters)
            .insertId;
    } catch (const DatabaseError& error) {
        if (error.Code() == ER_DUP_ENTRY) FailNameTaken(stored);
        throw;
    }
}

void ProfileStore::Change(const Profile& before, std::string_view name, const PlainRights& rights) {
    const std::string stored = CheckedName(name);
    MakeTables();
    const std::string key = Folded(stored);
    const std::string flat = Flat(rights);
    const std::string id = std::to_string(before.id);
    const std::string oldFlat = Flat(before.rights);
    const Parameter parameters[] = {stored, key, flat, id, before.name, oldFlat};
    unsigned long long rows = 0;
    try {
        rows = data::detail::Write(connection_,
                                   "UPDATE perfis_acesso SET nome = ?, chave = ?, permissoes = ? "
                                   "WHERE Codigo = ? AND CAST(nome AS BINARY) = CAST(? AS BINARY) "
                                   "AND CAST(permissoes AS BINARY) = CAST(? AS BINARY)",
                                   parameters)
                   .rows;
    } catch (const DatabaseError& error) {
        if (error.Code() == ER_DUP_ENTRY) FailNameTaken(stored);
        throw;
    }
    if (rows == 0) {
        throw ProfileChangedError(
            CodePageMessage("Outro operador alterou ou excluiu o perfil ") + before.name +
            CodePageMessage(" depois que ele foi lido. Nada foi gravado. Feche e abra de novo "
                            "a janela dos perfis para vê-lo como está agora."));
    }
}

void ProfileStore::Remove(unsigned long long id) {
    if (!TablesExist()) return;
    const std::string key = std::to_string(id);
    const Parameter parameters[] = {key};
    // The links go with it (ON DELETE CASCADE), in the same statement.
    data::detail::Write(connection_, "DELETE FROM perfis_acesso WHERE Codigo = ?", parameters);
}

void ProfileStore::Link(std::string_view account, unsigned long long profile) {
    MakeTables();
    const std::string id = std::to_string(profile);
    const Parameter parameters[] = {account, id};
    try {
        data::detail::Write(connection_,
                            "INSERT INTO perfis_acesso_contas (conta, perfil) VALUES (?, ?) "
                            "ON DUPLICATE KEY UPDATE perfil = VALUES(perfil)",
                            parameters);
    } catch (const DatabaseError& error) {
        if (error.Code() != ER_NO_REFERENCED_ROW_2) throw;
        throw ProfileChangedError(CodePageMessage(
            "Outro operador excluiu este perfil: a conta não segue perfil nenhum."));
    }
}

void ProfileStore::Unlink(std::string_view account) {
    if (!TablesExist()) return;
    const Parameter parameters[] = {account};
    data::detail::Write(connection_, "DELETE FROM perfis_acesso_contas WHERE conta = ?",
                        parameters);
}

}  // namespace orvanel::accounts
