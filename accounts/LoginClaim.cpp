#include "accounts/LoginClaim.h"

#include <mysqld_error.h>

#include <optional>
#include <vector>

#include "data/CodePage.h"
#include "data/Statement.h"

namespace orvanel::accounts {
namespace {

using data::CodePageMessage;
using data::DatabaseError;
using data::FieldKind;
using data::Query;
using data::RowChange;
using data::Table;
using data::detail::Parameter;
using data::detail::QuoteIdentifier;
namespace detail = data::detail;

// InnoDB whatever the server's default, with a primary key: the claim must be undone with the
// account it goes with, and a Galera cluster replicates and certifies only such rows. The
// counter changes at every claim, so that each claim writes the row.
constexpr const char* kCreateClaims =
    "CREATE TABLE IF NOT EXISTS logins_contas ("
    "login VARBINARY(255) NOT NULL,"
    "gravacoes BIGINT UNSIGNED NOT NULL,"
    "PRIMARY KEY (login)"
    ") ENGINE=InnoDB";
constexpr const char* kClaim =
    "INSERT INTO logins_contas (login, gravacoes) VALUES (?, 1) "
    "ON DUPLICATE KEY UPDATE gravacoes = gravacoes + 1";

std::string TableMissingMessage() {
    return CodePageMessage(
        "Nada foi gravado: para gravar uma conta nova ou um login novo, o Orvanel precisa da "
        "tabela logins_contas, que garante que duas estações não gravem o mesmo login ao mesmo "
        "tempo. Ela não existe e o usuário do banco de dados não pôde criá-la. Peça ao "
        "administrador do banco que a crie ou que dê a esse usuário o direito de criar "
        "tabelas; as alterações que mantêm o login continuam sendo gravadas. Erro do "
        "servidor: ");
}

// The rows whose login the server finds equal to the one asked for: the key and the login.
class Holders : public detail::RowSink {
  public:
    void OnColumns(const std::vector<detail::ResultColumn>&) override {}
    void OnRow(const detail::ResultRow& row) override {
        rows.push_back({Copy(row.Get(0)), Copy(row.Get(1))});
    }
    struct Holder {
        std::optional<std::string> key;
        std::optional<std::string> login;
    };
    std::vector<Holder> rows;

  private:
    static std::optional<std::string> Copy(std::optional<std::string_view> value) {
        if (!value) return std::nullopt;
        return std::string(*value);
    }
};

}  // namespace

LoginClaim::LoginClaim(data::Connection& connection, std::string loginField)
    : connection_(connection), loginField_(std::move(loginField)) {}

void LoginClaim::Prepare() {
    if (prepared_) return;
    // Asked first: a user who may not create tables may still use the table once it is there.
    Query existing(connection_, {{"TABLE_NAME", FieldKind::Text, 0}},
                   "SELECT TABLE_NAME FROM information_schema.TABLES "
                   "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ?");
    existing.SetParameters({std::string(kLoginClaimsTable)});
    existing.Open();
    if (existing.RecordCount() == 0) {
        try {
            detail::Write(connection_, kCreateClaims, {});
        } catch (const DatabaseError& error) {
            throw DatabaseError(TableMissingMessage() + error.what(), error.Code());
        }
    }
    prepared_ = true;
}

bool LoginClaim::Prepare(const RowChange& change) {
    if (NewLogin(change).empty()) return false;
    Prepare();
    return true;
}

// The claim comes before the look at the accounts: on one server it waits until the other
// program's transaction has ended, and the look, the transaction's first read, then sees what
// that transaction stored.
void LoginClaim::Check(const RowChange& change) {
    const std::string login = NewLogin(change);
    const Parameter parameters[] = {login};
    try {
        detail::Write(connection_, kClaim, parameters);
    } catch (const DatabaseError& error) {
        if (error.Code() != ER_NO_SUCH_TABLE) throw;
        prepared_ = false;  // dropped meanwhile: made again at the next save
        throw DatabaseError(TableMissingMessage() + error.what(), error.Code());
    }
    if (HeldElsewhere(change, login)) Refuse(login);
}

void LoginClaim::Explain(const RowChange& change) {
    const std::string login = NewLogin(change);
    if (!login.empty() && HeldElsewhere(change, login)) Refuse(login);
}

std::string LoginClaim::NewLogin(const RowChange& change) const {
    if (change.GetKind() == RowChange::Kind::Delete) return {};
    const auto after = change.After(loginField_);
    if (!after || after->empty()) return {};
    if (change.GetKind() == RowChange::Kind::Update && change.Before(loginField_) == after) {
        return {};
    }
    return std::string(*after);
}

// The server finds the candidates (its comparison ignores case and trailing blanks); only the
// same bytes are the same login.
bool LoginClaim::HeldElsewhere(const RowChange& change, const std::string& login) {
    const Table& table = change.GetTable();
    const auto keyColumn = table.KeyColumn();
    std::optional<std::string> ownKey;
    if (keyColumn && change.GetKind() == RowChange::Kind::Update) {
        if (const auto key = change.Before(*keyColumn)) ownKey = std::string(*key);
    }
    const std::string loginColumn = QuoteIdentifier(loginField_);
    const std::string sql = "SELECT " + (keyColumn ? QuoteIdentifier(*keyColumn) : "NULL") + ", " +
                            loginColumn + " FROM " + QuoteIdentifier(table.TableName()) +
                            " WHERE " + loginColumn + " = ?";
    const Parameter parameters[] = {login};
    Holders holders;
    detail::StreamStatement(connection_, sql, parameters, holders);
    for (const Holders::Holder& holder : holders.rows) {
        if (holder.login == login && (!ownKey || holder.key != ownKey)) return true;
    }
    return false;
}

void LoginClaim::Refuse(const std::string& login) const {
    throw LoginTakenError(CodePageMessage("Usuário Já Cadastrado! Outra conta já tem o login \"") +
                          login + CodePageMessage("\": nada foi gravado."));
}

}  // namespace orvanel::accounts
