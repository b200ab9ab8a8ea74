// The history of account changes: every addition, change and deletion of an account of setup_i,
// with when (the server's time), who, from which machine, and what changed, kept in two tables
// of the program's own beside setup_i. A change and its record are stored together.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "data/DataSet.h"
#include "rights/Scrambler.h"

namespace orvanel::accounts {

// One change of an account (historico_contas) and what changed in it (historico_contas_itens).
inline constexpr std::string_view kHistoryTable = "historico_contas";
inline constexpr std::string_view kHistoryItemsTable = "historico_contas_itens";

// What one change of an account changed: a flag (the column of its module and its position,
// the module's and the permission's captions, "S" or "N" before and after), or one of the
// account's own values (position 0, module "Conta"). Texts in the code page; a side without
// a value (the account did not exist before, or no longer after) is nullopt. A password is
// never recorded, only the fact that it was set or changed.
struct HistoryItem {
    std::string column;
    int position = 0;
    std::string module;
    std::string permission;
    std::optional<std::string> before;
    std::optional<std::string> after;
    bool operator==(const HistoryItem&) const = default;
};

// A value of an account by its column name, nullopt for a null value or no account.
using AccountValues = std::function<std::optional<std::string_view>(std::string_view column)>;

// What an addition (no before), a change or a deletion (no after) of an account records: the
// account's login, employee, nickname, sector and password first, then the flags in catalogue
// order. An addition records the flags it grants, a deletion those the account held, a change
// every flag whose value changed.
std::vector<HistoryItem> ChangedItems(data::RowChange::Kind kind, const AccountValues& before,
                                      const AccountValues& after, const rights::Keys& keys);

// The action of a change as recorded: "Inclusão", "Alteração" or "Exclusão" (code page).
std::string ActionText(data::RowChange::Kind kind);

// A recorded time as the operator reads it: "2025-03-02 10:00:05" as "02/03/2025 10:00:05"; any
// other text as it is.
std::string BrazilianTime(std::string_view when);

// One line of the history as it is read: a change and one thing it changed (none for a change
// that changed nothing the history names). Texts in the code page; when as "YYYY-MM-DD HH:MM:SS".
struct HistoryLine {
    unsigned long long change = 0;
    std::string when;
    std::string operatorName;
    std::string machine;
    std::optional<std::string> account;  // the key of the account in setup_i
    std::string login;
    std::string action;
    std::optional<HistoryItem> item;
};

// What the history is narrowed to; an empty text narrows nothing. Login and operator are
// compared whole; module is a module's caption as recorded ("Clientes", or "Conta" for the
// account's own values) and keeps only what changed in it; from and to are dates "YYYY-MM-DD",
// both included; change is a change's number.
struct HistoryFilter {
    std::string login = {};
    std::string operatorName = {};
    std::string module = {};
    std::string from = {};
    std::string to = {};
    unsigned long long change = 0;  // one change alone; 0 narrows nothing
};

// The history, newest change first, each change's items in their order. Throws DatabaseError
// (the tables missing among the causes).
std::vector<HistoryLine> ReadHistory(data::Connection& connection, const HistoryFilter& filter);

// Records the changes of the accounts table it is attached to, on the table's connection.
class AccountHistory {
  public:
    // operatorName and machine in the code page; they are cut to their columns' sizes.
    AccountHistory(data::Connection& connection, rights::Keys keys, std::string operatorName,
                   std::string machine);
    ~AccountHistory();
    AccountHistory(const AccountHistory&) = delete;
    AccountHistory& operator=(const AccountHistory&) = delete;

    // Creates the history tables when they are missing and learns whether setup_i stores its
    // changes in transactions. Throws DatabaseError with a message for the operator when the
    // tables cannot be made or used. Recording prepares first when this has not succeeded.
    void Prepare();
    bool Prepared() const { return prepared_; }
    // Whether a change of setup_i is undone with its record (known once prepared).
    bool AccountsTransactional() const { return accountsTransactional_; }

    // Who and where the records name, and the keys their flags are read with: a batch of
    // changes stored in one transaction records them itself.
    const std::string& OperatorName() const { return operatorName_; }
    const std::string& Machine() const { return machine_; }
    const rights::Keys& FlagKeys() const { return keys_; }

    // From now on every insert, update and delete the table stores is stored with its record;
    // one table at a time. The history must outlive the table or be detached from it.
    void Attach(data::Table& accounts);
    void Detach();

  private:
    void Record(const data::RowChange& change, const data::Table::StoreChange& store);
    void RecordOnce(const data::RowChange& change, const data::Table::StoreChange& store,
                    const std::vector<HistoryItem>& items, bool& stored, bool& recording);
    unsigned long long InsertChange(const data::RowChange& change);
    void InsertItems(unsigned long long change, const std::vector<HistoryItem>& items);
    void MakeTables();
    std::unordered_set<std::string> TablesStoringTransactions();

    data::Connection& connection_;
    rights::Keys keys_;
    std::string operatorName_;
    std::string machine_;
    data::Table* attached_ = nullptr;
    bool prepared_ = false;
    bool accountsTransactional_ = false;
};

}  // namespace orvanel::accounts
