// A recorded change of an account taken back: the flags and the sector a change set are set back,
// an added account is deleted, a deleted one is added again with the flags it held. The undo is
// a change of its own, stored through the accounts table like any other (guarded, and recorded
// by the history attached to the table). A password is never restored: the history does not
// hold it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "accounts/AccountHistory.h"
#include "data/DataSet.h"
#include "data/Table.h"
#include "rights/Scrambler.h"

namespace orvanel::accounts {

struct UndoPlan {
    unsigned long long change = 0;
    data::RowChange::Kind kind = data::RowChange::Kind::Update;  // of the change recorded
    std::string key;                                             // of the account in setup_i
    std::string login;                                           // as recorded
    std::string when;
    std::vector<HistoryItem> items;
    // The record says a password was set or changed; undoing leaves the password as it is.
    bool passwordRecorded = false;
    // What happened to the account since the record (code page, one text per line): later
    // records of it and recorded values the account no longer holds. Empty when nothing did.
    std::vector<std::string> meanwhile;
};

// Reads change `change` and compares it with the account as `accounts` holds it. Throws
// DatabaseError when there is no such record, and when it cannot be undone: a change or an
// addition of an account that no longer exists, a deletion of an account that exists again.
UndoPlan PlanUndo(data::Connection& connection, unsigned long long change,
                  const data::Table& accounts, const rights::Keys& keys);

// Stores the undo through `accounts`, which must be browsing and hold the account (or, for a
// deletion, its login free). A deleted account comes back with `password` (code page), which
// must not be empty. Throws what Post and Delete throw: RowChangedError when another program
// changed the account since it was read, and nothing is stored then.
void ApplyUndo(const UndoPlan& plan, data::Table& accounts, const rights::Keys& keys,
               const std::string& password = {});

// What an undo will do, for the question asked before it (code page, one text per line).
std::vector<std::string> UndoSummary(const UndoPlan& plan);

}  // namespace orvanel::accounts
