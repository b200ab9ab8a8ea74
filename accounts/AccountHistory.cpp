#include "accounts/AccountHistory.h"

#include <errmsg.h>
#include <mysqld_error.h>

#include <array>
#include <chrono>
#include <thread>
#include <unordered_set>

#include "accounts/Columns.h"
#include "data/CodePage.h"
#include "data/Statement.h"
#include "rights/Catalogue.h"

namespace orvanel::accounts {
namespace {

using data::CodePageMessage;
using data::Connection;
using data::DatabaseError;
using data::FieldKind;
using data::Query;
using data::RowChange;
using data::StoredChangeError;
using data::Table;
using data::detail::Parameter;
namespace detail = data::detail;
constexpr std::size_t kOperatorSize = 100;
constexpr std::size_t kMachineSize = 255;
constexpr std::size_t kValueSize = 50;

// InnoDB whatever the server's default: a record must be undone with the change it goes with.
constexpr const char* kCreateChanges =
    "CREATE TABLE historico_contas ("
    "Codigo BIGINT NOT NULL AUTO_INCREMENT,"
    "quando DATETIME NOT NULL,"
    "operador VARCHAR(100) NOT NULL,"
    "maquina VARCHAR(255) NOT NULL,"
    "conta INT NULL,"
    "login VARCHAR(15) NULL,"
    "acao VARCHAR(10) NOT NULL,"
    "PRIMARY KEY (Codigo),"
    "KEY ix_historico_contas_quando (quando),"
    "KEY ix_historico_contas_conta (conta),"
    "KEY ix_historico_contas_operador (operador)"
    ") ENGINE=InnoDB DEFAULT CHARSET=latin1";
constexpr const char* kCreateItems =
    "CREATE TABLE historico_contas_itens ("
    "historico BIGINT NOT NULL,"
    "ordem SMALLINT NOT NULL,"
    "coluna VARCHAR(16) NOT NULL,"
    "posicao TINYINT NOT NULL,"
    "modulo VARCHAR(50) NOT NULL,"
    "permissao VARCHAR(50) NOT NULL,"
    "antes VARCHAR(50) NULL,"
    "depois VARCHAR(50) NULL,"
    "PRIMARY KEY (historico, ordem),"
    "KEY ix_historico_contas_itens_coluna (coluna),"
    "CONSTRAINT fk_historico_contas_itens FOREIGN KEY (historico) "
    "REFERENCES historico_contas (Codigo) ON DELETE CASCADE"
    ") ENGINE=InnoDB DEFAULT CHARSET=latin1";

// The account's own values a record names, in the order it names them.
struct AccountColumn {
    std::string_view column;
    std::string_view caption;  // UTF-8
};
constexpr std::array<AccountColumn, 4> kAccountColumns = {{{account::kLogin, "Login"},
                                                           {account::kEmployeeCode, "Funcionário"},
                                                           {account::kNickname, "Apelido"},
                                                           {account::kSector, "Setor"}}};

std::string Cut(std::string text, std::size_t size) {
    if (text.size() > size) text.resize(size);
    return text;
}

class Recorder {
  public:
    Recorder(RowChange::Kind kind, const AccountValues& before, const AccountValues& after)
        : kind_(kind), before_(before), after_(after) {}

    std::optional<std::string> Before(std::string_view column) const {
        if (kind_ == RowChange::Kind::Insert) return std::nullopt;
        const auto value = before_(column);
        return std::string(value.value_or(""));
    }
    std::optional<std::string> After(std::string_view column) const {
        if (kind_ == RowChange::Kind::Delete) return std::nullopt;
        const auto value = after_(column);
        return std::string(value.value_or(""));
    }

    void AccountValue(const AccountColumn& account) {
        auto before = Before(account.column);
        auto after = After(account.column);
        // An addition or a deletion names what the account has; an empty value is nothing.
        if (before && before->empty() && !after) return;
        if (after && after->empty() && !before) return;
        if (before == after) return;
        Add(std::string(account.column), 0, "Conta", CodePageMessage(account.caption),
            std::move(before), std::move(after));
    }

    // Never the password itself, scrambled or not.
    void Password() {
        if (kind_ == RowChange::Kind::Delete) return;
        bool changed = false;
        for (const std::string_view column : {account::kPassword, account::kPlainPassword}) {
            const auto before = Before(column);
            const auto after = After(column);
            changed = changed || (before ? before != after : !after->empty());
        }
        if (!changed) return;
        Add(std::string(account::kPassword), 0, "Conta", "Senha", std::nullopt,
            kind_ == RowChange::Kind::Insert ? "senha definida" : "senha alterada");
    }

    void Flags(const rights::Module& module, const rights::Keys& keys) {
        const auto decoded = [&](const std::optional<std::string>& stored) {
            return stored ? rights::DecodeColumn(*stored, keys) : std::string();
        };
        const std::string before = decoded(Before(module.column));
        const std::string after = decoded(After(module.column));
        const std::string moduleCaption = CodePageMessage(rights::ModuleCaption(module));
        for (int p = 1; p <= module.n; ++p) {
            const bool held = rights::FlagIsSet(before, p);
            const bool granted = rights::FlagIsSet(after, p);
            std::optional<std::string> from;
            std::optional<std::string> to;
            if (kind_ == RowChange::Kind::Insert) {
                if (!granted) continue;
                to = "S";
            } else if (kind_ == RowChange::Kind::Delete) {
                if (!held) continue;
                from = "S";
            } else {
                if (held == granted) continue;
                from = held ? "S" : "N";
                to = granted ? "S" : "N";
            }
            const auto& flag = module.flags[static_cast<std::size_t>(p - 1)];
            Add(std::string(module.column), p, moduleCaption, CodePageMessage(flag.caption),
                std::move(from), std::move(to));
        }
    }

    std::vector<HistoryItem> Take() { return std::move(items_); }

  private:
    void Add(std::string column, int position, std::string module, std::string permission,
             std::optional<std::string> before, std::optional<std::string> after) {
        const auto cut = [](std::optional<std::string> value) {
            if (value) value = Cut(std::move(*value), kValueSize);
            return value;
        };
        items_.push_back({std::move(column), position, std::move(module), std::move(permission),
                          cut(std::move(before)), cut(std::move(after))});
    }

    RowChange::Kind kind_;
    const AccountValues& before_;
    const AccountValues& after_;
    std::vector<HistoryItem> items_;
};

Parameter ViewOf(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    return std::string_view(*value);
}

// Builds the lines while the server streams them.
class LineSink : public detail::RowSink {
  public:
    explicit LineSink(std::vector<HistoryLine>& lines) : lines_(lines) {}
    void OnColumns(const std::vector<detail::ResultColumn>&) override {}
    void OnRow(const detail::ResultRow& row) override {
        const auto text = [&](std::size_t column) {
            return std::string(row.Get(column).value_or(""));
        };
        const auto optional = [&](std::size_t column) -> std::optional<std::string> {
            if (const auto value = row.Get(column)) return std::string(*value);
            return std::nullopt;
        };
        HistoryLine line;
        line.change = std::stoull(text(0));
        line.when = text(1);
        line.operatorName = text(2);
        line.machine = text(3);
        line.account = optional(4);
        line.login = text(5);
        line.action = text(6);
        if (row.Get(7)) {
            line.item = HistoryItem{text(7),  std::stoi(text(8)), text(9),
                                    text(10), optional(11),       optional(12)};
        }
        lines_.push_back(std::move(line));
    }

  private:
    std::vector<HistoryLine>& lines_;
};

}  // namespace

std::vector<HistoryLine> ReadHistory(Connection& connection, const HistoryFilter& filter) {
    std::string sql =
        "SELECT h.Codigo, DATE_FORMAT(h.quando, '%Y-%m-%d %H:%i:%s'), h.operador, h.maquina, "
        "h.conta, h.login, h.acao, i.coluna, i.posicao, i.modulo, i.permissao, i.antes, i.depois "
        "FROM historico_contas h LEFT JOIN historico_contas_itens i ON i.historico = h.Codigo";
    std::vector<Parameter> parameters;
    const auto narrow = [&](const std::string& value, const char* condition) {
        if (value.empty()) return;
        sql += parameters.empty() ? " WHERE " : " AND ";
        sql += condition;
        parameters.emplace_back(value);
    };
    narrow(filter.login, "h.login = ?");
    narrow(filter.operatorName, "h.operador = ?");
    narrow(filter.module, "i.modulo = ?");
    narrow(filter.from, "h.quando >= CAST(? AS DATE)");
    narrow(filter.to, "h.quando < CAST(? AS DATE) + INTERVAL 1 DAY");
    // The parameters view their texts: this one lives as long as they do.
    const std::string change = filter.change == 0 ? std::string() : std::to_string(filter.change);
    narrow(change, "h.Codigo = ?");
    sql += " ORDER BY h.quando DESC, h.Codigo DESC, i.ordem";
    std::vector<HistoryLine> lines;
    LineSink sink(lines);
    detail::StreamStatement(connection, sql, parameters, sink);
    return lines;
}

std::vector<HistoryItem> ChangedItems(RowChange::Kind kind, const AccountValues& before,
                                      const AccountValues& after, const rights::Keys& keys) {
    Recorder recorder(kind, before, after);
    for (const AccountColumn& account : kAccountColumns) recorder.AccountValue(account);
    recorder.Password();
    for (const rights::Module& module : rights::Catalogue()) recorder.Flags(module, keys);
    return recorder.Take();
}

std::string ActionText(RowChange::Kind kind) {
    switch (kind) {
        case RowChange::Kind::Insert:
            return CodePageMessage("Inclusão");
        case RowChange::Kind::Update:
            return CodePageMessage("Alteração");
        case RowChange::Kind::Delete:
            break;
    }
    return CodePageMessage("Exclusão");
}

AccountHistory::AccountHistory(Connection& connection, rights::Keys keys, std::string operatorName,
                               std::string machine)
    : connection_(connection),
      keys_(std::move(keys)),
      operatorName_(Cut(std::move(operatorName), kOperatorSize)),
      machine_(Cut(std::move(machine), kMachineSize)) {}

AccountHistory::~AccountHistory() { Detach(); }

void AccountHistory::Attach(Table& accounts) {
    Detach();
    accounts.SetWriteWrapper([this](const RowChange& change, const Table::StoreChange& store) {
        Record(change, store);
    });
    attached_ = &accounts;
}

void AccountHistory::Detach() {
    if (attached_ != nullptr) attached_->SetWriteWrapper({});
    attached_ = nullptr;
}

void AccountHistory::Prepare() {
    MakeTables();
    const auto transactional = TablesStoringTransactions();
    for (const std::string_view table : {kHistoryTable, kHistoryItemsTable}) {
        if (!transactional.contains(std::string(table))) {
            throw DatabaseError(CodePageMessage(
                "A tabela " + std::string(table) +
                " do histórico de alterações não guarda transações: um registro não poderia ser "
                "desfeito com a alteração que registra. Converta-a para InnoDB. Nada foi "
                "gravado."));
        }
    }
    accountsTransactional_ = transactional.contains(std::string(kAccountsTable));
    prepared_ = true;
}

void AccountHistory::MakeTables() {
    Query existing(connection_, {{"TABLE_NAME", FieldKind::Text, 0}},
                   "SELECT TABLE_NAME FROM information_schema.TABLES "
                   "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME IN (?, ?)");
    existing.SetParameters({std::string(kHistoryTable), std::string(kHistoryItemsTable)});
    existing.Open();
    const auto exists = [&](std::string_view table) {
        return existing.FindRecNo("TABLE_NAME", table) != 0;
    };
    // The items refer to the changes, so the changes come first.
    const std::pair<std::string_view, const char*> tables[] = {{kHistoryTable, kCreateChanges},
                                                               {kHistoryItemsTable, kCreateItems}};
    for (const auto& [table, sql] : tables) {
        if (exists(table)) continue;
        try {
            detail::Write(connection_, sql, {});
        } catch (const DatabaseError& error) {
            throw DatabaseError(
                CodePageMessage("O histórico de alterações das contas está ligado (HISTORICO=S "
                                "em Orvanel.ini), mas a tabela " +
                                std::string(table) +
                                " não existe e o usuário do banco de dados não pôde criá-la. "
                                "Peça ao administrador do banco que a crie ou que dê a esse "
                                "usuário o direito de criar tabelas; até lá nenhuma alteração "
                                "de conta é gravada. Erro do servidor: ") +
                    error.what(),
                error.Code());
        }
    }
}

// Of the history's tables and setup_i, those whose engine keeps transactions; one question for
// all three.
std::unordered_set<std::string> AccountHistory::TablesStoringTransactions() {
    Query engines(connection_, {{"TABLE_NAME", FieldKind::Text, 0}},
                  "SELECT t.TABLE_NAME FROM information_schema.TABLES t "
                  "JOIN information_schema.ENGINES e ON e.ENGINE = t.ENGINE "
                  "WHERE t.TABLE_SCHEMA = DATABASE() AND t.TABLE_NAME IN (?, ?, ?) "
                  "AND e.TRANSACTIONS = 'YES'");
    engines.SetParameters(
        {std::string(kHistoryTable), std::string(kHistoryItemsTable), std::string(kAccountsTable)});
    engines.Open();
    std::unordered_set<std::string> tables;
    for (int recNo = 1; recNo <= engines.RecordCount(); ++recNo) {
        tables.insert(engines.ValueAt(recNo, "TABLE_NAME"));
    }
    return tables;
}

namespace {

// The server answered the record with a refusal of its own (a trigger, a full disk, a missing
// right): nothing of the change was sent yet. A lost session, a time-out, a lock wait or a node
// cut off from its cluster already say in their own message what became of the change.
bool RecordRefused(unsigned code) {
    const bool clientLibrary = code >= CR_MIN_ERROR && code <= CR_MAX_ERROR;
    return code != 0 && !clientLibrary && code != ER_LOCK_WAIT_TIMEOUT &&
           !data::IsNodeUnavailable(code);
}

// A deletion is not "gravada": the message says what the operator asked for.
std::string RecordRefusedMessage(RowChange::Kind kind) {
    const char* what = kind == RowChange::Kind::Delete ? "excluída" : "gravada";
    return CodePageMessage(std::string("Nada foi gravado: o servidor recusou o registro da "
                                       "alteração no histórico de alterações, e a conta não é ") +
                           what + " sem ele. Erro do servidor: ");
}

}  // namespace

// The record goes first: a record the server refuses stops the change before anything of it is
// stored, whatever the engine of setup_i. When setup_i keeps no transactions, only a failure
// after its statement (the record's account key, the commit) leaves a change without its
// record, and that is said plainly.
//
// A conflict with a change made at the same moment elsewhere (another program's login tracking,
// another node of a cluster) undoes the whole transaction, record included: it is sent again
// whole, as a statement alone would be, while setup_i undoes with it. When the other change
// touched a column the update guards, the update then finds it and refuses.
void AccountHistory::Record(const RowChange& change, const Table::StoreChange& store) {
    if (!prepared_) Prepare();
    const AccountValues before = [&](std::string_view column) { return change.Before(column); };
    const AccountValues after = [&](std::string_view column) { return change.After(column); };
    const auto items = ChangedItems(change.GetKind(), before, after, keys_);
    const unsigned attempts = 1 + connection_.Settings().conflictRetries;
    bool remade = false;
    for (unsigned attempt = 1;; ++attempt) {
        bool stored = false;
        bool recording = true;  // a statement of the record, not the change itself
        try {
            RecordOnce(change, store, items, stored, recording);
            return;
        } catch (const DatabaseError& error) {
            const bool undone = !stored || accountsTransactional_;
            if (detail::IsWriteConflict(error.Code()) && undone && attempt < attempts) {
                std::this_thread::sleep_for(detail::kConflictPause * attempt);
                continue;
            }
            // The tables were dropped after they were prepared: made again as at start-up, or
            // the same message as then.
            if (error.Code() == ER_NO_SUCH_TABLE && recording && !stored && !remade) {
                remade = true;
                prepared_ = false;
                Prepare();
                continue;
            }
            if (detail::IsWriteConflict(error.Code()) && undone) {
                throw DatabaseError(
                    CodePageMessage("Outra estação alterou o mesmo registro ao mesmo tempo: nada "
                                    "foi gravado, nem a alteração nem o seu histórico. Confira "
                                    "os dados e grave de novo"),
                    error.Code());
            }
            // Undone with the transaction, a change stored before its record was refused is not
            // stored either.
            if (recording && undone && RecordRefused(error.Code())) {
                throw DatabaseError(RecordRefusedMessage(change.GetKind()) + error.what(),
                                    error.Code());
            }
            if (stored && !accountsTransactional_) {
                throw StoredChangeError(
                    CodePageMessage("A conta foi gravada, mas o histórico de alterações não pôde "
                                    "registrar a alteração (a tabela setup_i não guarda "
                                    "transações). Erro do servidor: ") +
                        error.what(),
                    error.Code());
            }
            throw;
        }
    }
}

void AccountHistory::RecordOnce(const RowChange& change, const Table::StoreChange& store,
                                const std::vector<HistoryItem>& items, bool& stored,
                                bool& recording) {
    connection_.Begin();
    try {
        const unsigned long long id = InsertChange(change);
        InsertItems(id, items);
        recording = false;
        const unsigned long long rows = store();
        stored = true;
        recording = true;
        if (rows == 0) {
            // Nothing changed (a row another program had already deleted): nothing to record.
            connection_.Rollback();
            return;
        }
        const auto key = change.GetTable().KeyColumn();
        if (change.GetKind() == RowChange::Kind::Insert && key) {
            const std::string changeId = std::to_string(id);
            const Parameter parameters[] = {change.After(*key), changeId};
            detail::Write(connection_, "UPDATE historico_contas SET conta=? WHERE Codigo=?",
                          parameters);
        }
        connection_.Commit();
    } catch (...) {
        connection_.Rollback();
        throw;
    }
}

unsigned long long AccountHistory::InsertChange(const RowChange& change) {
    const bool deleted = change.GetKind() == RowChange::Kind::Delete;
    const auto key = change.GetTable().KeyColumn();
    std::optional<std::string_view> account;
    if (key)
        account = deleted || change.GetKind() == RowChange::Kind::Update ? change.Before(*key)
                                                                         : change.After(*key);
    const auto login = deleted ? change.Before(account::kLogin) : change.After(account::kLogin);
    const std::string action = ActionText(change.GetKind());
    const Parameter parameters[] = {operatorName_, machine_, account, login, action};
    return detail::Write(connection_,
                         "INSERT INTO historico_contas (quando, operador, maquina, conta, login, "
                         "acao) VALUES (NOW(), ?, ?, ?, ?, ?)",
                         parameters)
        .insertId;
}

void AccountHistory::InsertItems(unsigned long long change, const std::vector<HistoryItem>& items) {
    if (items.empty()) return;
    constexpr std::size_t kColumns = 8;
    const std::string changeId = std::to_string(change);
    std::vector<std::string> numbers;  // the texts the parameters view: no reallocation
    numbers.reserve(items.size() * 2);
    std::vector<Parameter> parameters;
    parameters.reserve(items.size() * kColumns);
    std::string sql =
        "INSERT INTO historico_contas_itens (historico, ordem, coluna, posicao, modulo, "
        "permissao, antes, depois) VALUES ";
    for (std::size_t i = 0; i < items.size(); ++i) {
        const HistoryItem& item = items[i];
        sql += i == 0 ? "(?,?,?,?,?,?,?,?)" : ",(?,?,?,?,?,?,?,?)";
        numbers.push_back(std::to_string(i + 1));
        const std::string& order = numbers.back();
        numbers.push_back(std::to_string(item.position));
        const std::string& position = numbers.back();
        parameters.insert(parameters.end(),
                          {changeId, order, item.column, position, item.module, item.permission,
                           ViewOf(item.before), ViewOf(item.after)});
    }
    detail::Write(connection_, sql, parameters);
}

std::string BrazilianTime(std::string_view when) {
    // YYYY-MM-DD HH:MM:SS
    if (when.size() != 19 || when[4] != '-' || when[7] != '-' || when[10] != ' ') {
        return std::string(when);
    }
    return std::string(when.substr(8, 2)) + '/' + std::string(when.substr(5, 2)) + '/' +
           std::string(when.substr(0, 4)) + std::string(when.substr(10));
}

}  // namespace orvanel::accounts
