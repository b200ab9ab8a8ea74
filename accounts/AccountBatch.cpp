#include "accounts/AccountBatch.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "accounts/Columns.h"
#include "data/CodePage.h"
#include "data/DataSet.h"
#include "data/Digest.h"
#include "data/Statement.h"
#include "data/Text.h"

namespace orvanel::accounts {
namespace {

using data::CodePageMessage;
using data::DatabaseError;
using data::detail::Parameter;
using data::detail::QuoteIdentifier;

constexpr std::size_t kDescriptionSize = 100;
constexpr std::size_t kRowsPerInsert = 500;  // history rows sent in one statement
constexpr std::size_t kProgressEvery = 50;   // accounts between two progress calls
constexpr std::size_t kLoginsNamed = 20;     // in the refusal's text; all are in the error
constexpr std::string_view kLoginColumn = account::kLogin;

constexpr const char* kCreateBatches =
    "CREATE TABLE historico_lotes ("
    "Codigo BIGINT NOT NULL AUTO_INCREMENT,"
    "quando DATETIME NOT NULL,"
    "operador VARCHAR(100) NOT NULL,"
    "maquina VARCHAR(255) NOT NULL,"
    "descricao VARCHAR(100) NOT NULL,"
    "PRIMARY KEY (Codigo)"
    ") ENGINE=InnoDB DEFAULT CHARSET=latin1";
constexpr const char* kCreateBatchRecords =
    "CREATE TABLE historico_lotes_contas ("
    "historico BIGINT NOT NULL,"
    "lote BIGINT NOT NULL,"
    "PRIMARY KEY (historico),"
    "KEY ix_historico_lotes_contas_lote (lote),"
    "CONSTRAINT fk_historico_lotes_contas_historico FOREIGN KEY (historico) "
    "REFERENCES historico_contas (Codigo) ON DELETE CASCADE,"
    "CONSTRAINT fk_historico_lotes_contas_lote FOREIGN KEY (lote) "
    "REFERENCES historico_lotes (Codigo) ON DELETE CASCADE"
    ") ENGINE=InnoDB DEFAULT CHARSET=latin1";

// Rows of one table gathered and sent many to a statement; the values live here until sent.
class RowBuffer {
  public:
    RowBuffer(data::Connection& connection, std::string table, std::vector<std::string> columns)
        : connection_(connection), table_(std::move(table)), columns_(std::move(columns)) {}

    void Add(std::vector<std::optional<std::string>> row, std::size_t& statements) {
        for (auto& value : row) values_.push_back(std::move(value));
        if (values_.size() >= kRowsPerInsert * columns_.size()) Flush(statements);
    }

    void Flush(std::size_t& statements) {
        if (values_.empty()) return;
        std::string sql = "INSERT INTO " + QuoteIdentifier(table_) + " (";
        std::string row = "(";
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            sql += (i == 0 ? "" : ",") + QuoteIdentifier(columns_[i]);
            row += i == 0 ? "?" : ",?";
        }
        row += ')';
        sql += ") VALUES ";
        std::vector<Parameter> parameters;
        parameters.reserve(values_.size());
        for (std::size_t i = 0; i < values_.size(); ++i) {
            if (i % columns_.size() == 0) sql += (i == 0 ? "" : ",") + row;
            parameters.push_back(values_[i] ? Parameter(*values_[i]) : std::nullopt);
        }
        data::detail::Write(connection_, sql, parameters);
        ++statements;
        values_.clear();
    }

  private:
    data::Connection& connection_;
    std::string table_;
    std::vector<std::string> columns_;
    std::vector<std::optional<std::string>> values_;
};

// What the history of one batch writes: the batch, then each account's change, its items and
// its mark as part of the batch.
class BatchRecorder {
  public:
    BatchRecorder(data::Connection& connection, AccountHistory& history,
                  const std::string& description, std::size_t& statements)
        : history_(history),
          change_(connection,
                  "INSERT INTO historico_contas (quando, operador, maquina, conta, login, acao) "
                  "VALUES (NOW(), ?, ?, ?, ?, ?)"),
          items_(connection, "historico_contas_itens",
                 {"historico", "ordem", "coluna", "posicao", "modulo", "permissao", "antes",
                  "depois"}),
          marks_(connection, std::string(kBatchRecordsTable), {"historico", "lote"}),
          action_(ActionText(data::RowChange::Kind::Update)) {
        const Parameter parameters[] = {history.OperatorName(), history.Machine(), description};
        batch_ = data::detail::Write(connection,
                                     "INSERT INTO historico_lotes (quando, operador, maquina, "
                                     "descricao) VALUES (NOW(), ?, ?, ?)",
                                     parameters)
                     .insertId;
        ++statements;
    }

    unsigned long long Batch() const { return batch_; }

    void Record(const BatchAccount& account, const AccountValues& after, std::size_t& statements) {
        const auto items =
            ChangedItems(data::RowChange::Kind::Update, account.read, after, history_.FlagKeys());
        const Parameter parameters[] = {history_.OperatorName(), history_.Machine(), account.key,
                                        account.read(kLoginColumn), action_};
        const std::string change = std::to_string(change_.Run(parameters).insertId);
        ++statements;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const HistoryItem& item = items[i];
            items_.Add({change, std::to_string(i + 1), item.column, std::to_string(item.position),
                        item.module, item.permission, item.before, item.after},
                       statements);
        }
        marks_.Add({change, std::to_string(batch_)}, statements);
    }

    void Finish(std::size_t& statements) {
        items_.Flush(statements);
        marks_.Flush(statements);
    }

  private:
    AccountHistory& history_;
    data::detail::PreparedWrite change_;
    RowBuffer items_;
    RowBuffer marks_;
    std::string action_;
    unsigned long long batch_ = 0;
};

bool Unchanged(const BatchAccount& account) {
    std::size_t i = 0;
    for (const rights::Module& module : rights::Catalogue()) {
        const auto read = account.read(module.column);
        if (!read || *read != account.rights[i++]) return false;
    }
    return true;
}

std::string RefusalText(const std::vector<std::string>& logins) {
    std::string named;
    for (std::size_t i = 0; i < logins.size() && i < kLoginsNamed; ++i) {
        named += (i == 0 ? "" : ", ") + logins[i];
    }
    if (logins.size() > kLoginsNamed) {
        named += CodePageMessage(" e mais " + std::to_string(logins.size() - kLoginsNamed));
    }
    const std::string count =
        logins.size() == 1 ? "uma conta" : std::to_string(logins.size()) + " contas";
    return CodePageMessage("Nada foi gravado nas contas: outro programa alterou ou excluiu " +
                           count + " depois que foram lidas (") +
           named + CodePageMessage("). Leia as contas de novo e aplique outra vez.");
}

}  // namespace

AccountBatch::AccountBatch(data::Connection& connection, std::string table, std::string keyColumn,
                           std::vector<std::string> guardedColumns,
                           std::vector<std::string> secretColumns)
    : connection_(connection),
      table_(std::move(table)),
      keyColumn_(std::move(keyColumn)),
      guarded_(std::move(guardedColumns)),
      secrets_(std::move(secretColumns)) {}

bool AccountBatch::IsSecret(std::string_view column) const {
    return std::any_of(secrets_.begin(), secrets_.end(), [&](const std::string& secret) {
        return data::SameAsciiName(secret, column);
    });
}

void AccountBatch::SetHistory(AccountHistory* history, std::string description) {
    history_ = history;
    if (description.size() > kDescriptionSize) description.resize(kDescriptionSize);
    description_ = std::move(description);
}

BatchResult AccountBatch::Apply(std::span<const BatchAccount> accounts, const Progress& progress) {
    BatchResult result;
    CheckTransactional(result.statements);
    if (history_ != nullptr) {
        if (!history_->Prepared()) history_->Prepare();
        MakeBatchTables(result.statements);
    }
    std::vector<std::string> refused;
    connection_.Begin();
    ++result.statements;
    try {
        Send(accounts, progress, result, refused);
    } catch (const DatabaseError& error) {
        connection_.Rollback();
        if (data::detail::IsWriteConflict(error.Code())) {
            throw DatabaseError(CodePageMessage("Outra estação alterou uma destas contas ao mesmo "
                                                "tempo: nada foi gravado. Aplique de novo"),
                                error.Code());
        }
        throw DatabaseError(
            CodePageMessage("Nada foi gravado nas contas. Erro do servidor: ") + error.what(),
            error.Code());
    } catch (...) {
        connection_.Rollback();
        throw;
    }
    if (!refused.empty()) {
        connection_.Rollback();
        std::string text = RefusalText(refused);
        throw BatchRefusedError(std::move(text), std::move(refused));
    }
    if (result.cancelled) {
        connection_.Rollback();
        result.changed = 0;
        result.changedKeys.clear();
        result.batch = 0;
        return result;
    }
    try {
        connection_.Commit();
        ++result.statements;
    } catch (const DatabaseError& error) {
        // A cluster's certification conflict shows at the commit; a lost session is told by the
        // connection itself, since then nobody knows whether the commit arrived.
        if (data::detail::IsWriteConflict(error.Code())) {
            throw DatabaseError(CodePageMessage("Outra estação alterou uma destas contas ao mesmo "
                                                "tempo: nada foi gravado. Aplique de novo"),
                                error.Code());
        }
        throw;
    }
    return result;
}

void AccountBatch::Send(std::span<const BatchAccount> accounts, const Progress& progress,
                        BatchResult& result, std::vector<std::string>& refused) {
    std::string sql = "UPDATE " + QuoteIdentifier(table_) + " SET ";
    bool first = true;
    for (const rights::Module& module : rights::Catalogue()) {
        sql += (first ? "" : ",") + QuoteIdentifier(module.column) + "=?";
        first = false;
    }
    sql += " WHERE " + QuoteIdentifier(keyColumn_) + "=?";
    std::vector<bool> secret;
    for (const std::string& column : guarded_) {
        secret.push_back(IsSecret(column));
        sql += " AND " + data::detail::GuardCondition(column, secret.back());
    }
    data::detail::PreparedWrite update(connection_, sql);
    std::optional<BatchRecorder> recorder;
    if (history_ != nullptr) {
        recorder.emplace(connection_, *history_, description_, result.statements);
        result.batch = recorder->Batch();
    }

    std::vector<Parameter> parameters;
    std::vector<std::string> texts;  // the guards' values and the account's salt
    for (std::size_t done = 0; done < accounts.size(); ++done) {
        if (progress && done % kProgressEvery == 0 && !progress(done, accounts.size())) {
            result.cancelled = true;
            return;
        }
        const BatchAccount& account = accounts[done];
        if (Unchanged(account)) {
            ++result.unchanged;
            continue;
        }
        parameters.clear();
        texts.clear();
        // Room for every value and the salt: the parameters view them.
        texts.reserve(2 * guarded_.size() + 1);
        for (const std::string& rights : account.rights) parameters.emplace_back(rights);
        parameters.emplace_back(account.key);
        const std::string* salt = nullptr;
        for (std::size_t g = 0; g < guarded_.size(); ++g) {
            // Salted afresh for each account, as each single save is.
            if (secret[g] && salt == nullptr) salt = &texts.emplace_back(data::RandomSalt());
            const auto value = account.read(guarded_[g]);
            std::optional<std::string_view> read;
            if (value) read = texts.emplace_back(*value);
            data::detail::AppendGuardValues(read, secret[g] ? salt : nullptr, parameters, texts);
        }
        const auto written = update.Run(parameters);
        ++result.statements;
        if (written.rows == 0) {
            refused.emplace_back(account.read(kLoginColumn).value_or(account.key));
            continue;
        }
        ++result.changed;
        result.changedKeys.push_back(account.key);
        if (recorder && refused.empty()) {
            const AccountValues after = [&](std::string_view column) {
                if (const rights::Module* module = rights::FindModule(column)) {
                    const auto index =
                        static_cast<std::size_t>(module - rights::Catalogue().data());
                    return std::optional<std::string_view>(account.rights[index]);
                }
                return account.read(column);
            };
            recorder->Record(account, after, result.statements);
        }
    }
    if (progress) progress(accounts.size(), accounts.size());
    if (recorder && refused.empty()) recorder->Finish(result.statements);
}

void AccountBatch::CheckTransactional(std::size_t& statements) {
    if (checked_) return;
    data::Query engine(connection_, {{"TRANSACTIONS", data::FieldKind::Text, 0}},
                       "SELECT e.TRANSACTIONS FROM information_schema.TABLES t "
                       "JOIN information_schema.ENGINES e ON e.ENGINE = t.ENGINE "
                       "WHERE t.TABLE_SCHEMA = DATABASE() AND t.TABLE_NAME = ?");
    engine.SetParameters({table_});
    engine.Open();
    ++statements;
    if (engine.RecordCount() == 0 || engine.ValueAt(1, "TRANSACTIONS") != "YES") {
        throw DatabaseError(CodePageMessage(
            "A tabela " + table_ +
            " não guarda transações: várias contas não podem ser gravadas juntas, todas ou "
            "nenhuma. Nada foi gravado. Converta-a para InnoDB ou altere as contas uma a uma."));
    }
    checked_ = true;
}

void AccountBatch::MakeBatchTables(std::size_t& statements) {
    data::Query existing(connection_, {{"TABLE_NAME", data::FieldKind::Text, 0}},
                         "SELECT TABLE_NAME FROM information_schema.TABLES "
                         "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME IN (?, ?)");
    existing.SetParameters({std::string(kBatchTable), std::string(kBatchRecordsTable)});
    existing.Open();
    ++statements;
    const std::pair<std::string_view, const char*> tables[] = {
        {kBatchTable, kCreateBatches}, {kBatchRecordsTable, kCreateBatchRecords}};
    for (const auto& [table, create] : tables) {
        if (existing.FindRecNo("TABLE_NAME", table) != 0) continue;
        try {
            data::detail::Write(connection_, create, {});
            ++statements;
        } catch (const DatabaseError& error) {
            throw DatabaseError(
                CodePageMessage("Nada foi gravado: o histórico de alterações está ligado, mas a "
                                "tabela " +
                                std::string(table) +
                                " dos lotes de alterações não existe e o usuário do banco de "
                                "dados não pôde criá-la. Peça ao administrador do banco que dê a "
                                "esse usuário o direito de criar tabelas. Erro do servidor: ") +
                    error.what(),
                error.Code());
        }
    }
}

}  // namespace orvanel::accounts
