// Many accounts of setup_i given new permission strings at once, in one transaction: each
// account guarded as a single save guards it, all stored or none, and with the history on one
// record per changed account, the records of the batch marked as one batch.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "accounts/AccountHistory.h"
#include "data/Connection.h"
#include "data/Errors.h"
#include "rights/Catalogue.h"

namespace orvanel::accounts {

inline constexpr std::size_t kRightsColumns = 24;

// The batch tables of the history: one row per batch, and which records belong to it.
inline constexpr std::string_view kBatchTable = "historico_lotes";
inline constexpr std::string_view kBatchRecordsTable = "historico_lotes_contas";

// One account of a batch: its key in setup_i, what was read of it (every guarded column, and
// what the history names; nullopt for NULL), and the 24 stored strings it is to hold, in
// catalogue order. Texts in the code page.
struct BatchAccount {
    std::string key;
    AccountValues read;
    std::array<std::string, kRightsColumns> rights;
};

// What a batch did. Accounts whose strings already were the new ones are left alone: no
// statement, no record.
struct BatchResult {
    std::size_t changed = 0;
    std::size_t unchanged = 0;
    std::size_t statements = 0;    // sent to the server, the transaction's own included
    unsigned long long batch = 0;  // the batch's row in the history, 0 without the history
    bool cancelled = false;        // stopped before the commit: nothing stored
    std::vector<std::string> changedKeys;
};

// Another program changed or deleted some accounts since they were read: nothing was stored.
// The accounts are named by their logins as read.
class BatchRefusedError : public data::DatabaseError {
  public:
    BatchRefusedError(std::string message, std::vector<std::string> logins)
        : DatabaseError(std::move(message)), logins_(std::move(logins)) {}
    const std::vector<std::string>& Logins() const { return logins_; }

  private:
    std::vector<std::string> logins_;
};

class AccountBatch {
  public:
    // The accounts table's name and key column, the columns a save guards and those of them
    // that are secrets (compared by a salted digest, as a save compares them); every name is the
    // program's own, never input.
    AccountBatch(data::Connection& connection, std::string table, std::string keyColumn,
                 std::vector<std::string> guardedColumns,
                 std::vector<std::string> secretColumns = {});

    // With a history, every changed account is recorded with it, in the same transaction, and
    // the batch is described (code page, cut to 100 characters), e.g. "Perfil CAIXA aplicado".
    void SetHistory(AccountHistory* history, std::string description);

    // Told how many accounts were sent so far, of how many; false stops the batch before the
    // commit, and nothing is stored.
    using Progress = std::function<bool(std::size_t done, std::size_t total)>;

    // Throws BatchRefusedError when another program changed an account meanwhile, and
    // DatabaseError for any other failure; the texts say whether anything was stored.
    BatchResult Apply(std::span<const BatchAccount> accounts, const Progress& progress = {});

  private:
    bool IsSecret(std::string_view column) const;
    void CheckTransactional(std::size_t& statements);
    void MakeBatchTables(std::size_t& statements);
    void Send(std::span<const BatchAccount> accounts, const Progress& progress, BatchResult& result,
              std::vector<std::string>& refused);

    data::Connection& connection_;
    std::string table_;
    std::string keyColumn_;
    std::vector<std::string> guarded_;
    std::vector<std::string> secrets_;
    AccountHistory* history_ = nullptr;
    std::string description_;
    bool checked_ = false;
};

}  // namespace orvanel::accounts
