#include "accounts/HistoryUndo.h"

#include "accounts/Columns.h"
#include "accounts/RightsChange.h"
#include "data/CodePage.h"
#include "data/Errors.h"
#include "data/Text.h"
#include "rights/Catalogue.h"

namespace orvanel::accounts {
namespace {

using data::CodePageMessage;
using data::DatabaseError;
using Kind = data::RowChange::Kind;

constexpr std::size_t kLaterNamed = 10;  // later records listed; the rest are counted

Kind KindOf(const std::string& action) {
    for (const Kind kind : {Kind::Insert, Kind::Update, Kind::Delete}) {
        if (ActionText(kind) == action) return kind;
    }
    throw DatabaseError(
        CodePageMessage("Nada foi gravado: o registro do histórico tem uma ação "
                        "desconhecida e não pode ser desfeito."));
}

bool IsFlag(const HistoryItem& item) { return item.position > 0; }
bool IsSector(const HistoryItem& item) {
    return item.position == 0 && data::SameAsciiName(item.column, account::kSector);
}

int RowOf(const data::Table& accounts, const std::string& key) {
    return key.empty() ? 0 : accounts.FindRecNo(account::kKey, key);
}

std::string FlagText(bool granted) { return granted ? "S" : "N"; }

// The value the account holds now for what the item names.
std::optional<std::string> HeldNow(const data::Table& accounts, int row, const HistoryItem& item,
                                   const rights::Keys& keys) {
    const std::string value = accounts.ValueAt(row, item.column);
    if (!IsFlag(item)) return value;
    return FlagText(rights::FlagIsSet(rights::DecodeColumn(value, keys), item.position));
}

std::string ItemName(const HistoryItem& item) { return item.module + ": " + item.permission; }

void AddLaterRecords(data::Connection& connection, UndoPlan& plan) {
    HistoryFilter filter;
    filter.login = plan.login;
    std::vector<unsigned long long> later;
    for (const HistoryLine& line : ReadHistory(connection, filter)) {
        if (line.change <= plan.change || line.account.value_or("") != plan.key) continue;
        if (!later.empty() && later.back() == line.change) continue;
        later.push_back(line.change);
        if (later.size() <= kLaterNamed) {
            plan.meanwhile.push_back(BrazilianTime(line.when) + CodePageMessage(": ") +
                                     line.action + CodePageMessage(" por ") + line.operatorName);
        }
    }
    if (later.size() > kLaterNamed) {
        plan.meanwhile.push_back(CodePageMessage(
            "e mais " + std::to_string(later.size() - kLaterNamed) + " alterações"));
    }
}

void AddValuesChanged(const data::Table& accounts, int row, const rights::Keys& keys,
                      UndoPlan& plan) {
    for (const HistoryItem& item : plan.items) {
        if (!IsFlag(item) && !IsSector(item)) continue;
        const auto now = HeldNow(accounts, row, item, keys);
        const std::string left = item.after.value_or(IsFlag(item) ? "N" : "");
        if (now.value_or("") == left) continue;
        plan.meanwhile.push_back(ItemName(item) + CodePageMessage(": o registro deixou \"") + left +
                                 CodePageMessage("\", agora \"") + now.value_or("") +
                                 CodePageMessage("\""));
    }
}

void RestoreFlagsAndSector(const UndoPlan& plan, data::Table& accounts, const rights::Keys& keys) {
    for (const HistoryItem& item : plan.items) {
        if (IsFlag(item)) {
            data::Field& column = accounts.FieldByName(item.column);
            column.SetString(WithFlag(column.AsString(), item.position, item.before == "S", keys));
        } else if (IsSector(item)) {
            data::Field& sector = accounts.FieldByName(account::kSector);
            if (item.before) {
                sector.SetString(*item.before);
            } else {
                sector.Clear();
            }
        }
    }
}

std::string AsciiUpper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

void AddAgain(const UndoPlan& plan, data::Table& accounts, const rights::Keys& keys,
              const std::string& password) {
    if (password.empty()) {
        throw DatabaseError(CodePageMessage("Nada foi gravado: digite a senha nova da conta."));
    }
    accounts.Append();
    const std::string refused = rights::FlagFromCheckBox(false, keys);
    for (const rights::Module& module : rights::Catalogue()) {
        std::string stored;
        for (int p = 0; p < module.n; ++p) stored += refused;
        accounts.FieldByName(module.column).SetString(stored);
    }
    for (const HistoryItem& item : plan.items) {
        if (!item.before) continue;
        if (IsFlag(item)) {
            data::Field& column = accounts.FieldByName(item.column);
            column.SetString(WithFlag(column.AsString(), item.position, *item.before == "S", keys));
        } else if (!data::SameAsciiName(item.column, account::kPassword)) {
            accounts.FieldByName(item.column).SetString(*item.before);
        }
    }
    accounts.FieldByName(account::kPassword).SetString(rights::ScrambleText(password, keys));
    accounts.FieldByName(account::kPlainPassword).SetString(AsciiUpper(password));
}

}  // namespace

UndoPlan PlanUndo(data::Connection& connection, unsigned long long change,
                  const data::Table& accounts, const rights::Keys& keys) {
    HistoryFilter filter;
    filter.change = change;
    const std::vector<HistoryLine> lines = ReadHistory(connection, filter);
    if (lines.empty()) {
        throw DatabaseError(CodePageMessage("Nada foi gravado: o registro " +
                                            std::to_string(change) +
                                            " não está mais no histórico."));
    }
    UndoPlan plan;
    plan.change = change;
    plan.kind = KindOf(lines.front().action);
    plan.key = lines.front().account.value_or("");
    plan.login = lines.front().login;
    plan.when = lines.front().when;
    for (const HistoryLine& line : lines) {
        if (!line.item) continue;
        if (data::SameAsciiName(line.item->column, account::kPassword)) {
            plan.passwordRecorded = true;
        }
        plan.items.push_back(*line.item);
    }
    const int row = RowOf(accounts, plan.key);
    if (plan.kind == Kind::Delete) {
        // Added again since, under its own key or a new one.
        if (row != 0 || accounts.FindRecNo(account::kLogin, plan.login) != 0) {
            throw DatabaseError(CodePageMessage("Nada foi gravado: a conta ") + plan.login +
                                CodePageMessage(" existe de novo; a exclusão não pode ser "
                                                "desfeita."));
        }
    } else if (row == 0) {
        throw DatabaseError(CodePageMessage("Nada foi gravado: a conta ") + plan.login +
                            CodePageMessage(" foi excluída depois deste registro; desfaça a "
                                            "exclusão primeiro."));
    }
    AddLaterRecords(connection, plan);
    if (row != 0) AddValuesChanged(accounts, row, keys, plan);
    return plan;
}

void ApplyUndo(const UndoPlan& plan, data::Table& accounts, const rights::Keys& keys,
               const std::string& password) {
    if (plan.kind == Kind::Delete) {
        AddAgain(plan, accounts, keys, password);
    } else {
        const int row = RowOf(accounts, plan.key);
        if (row == 0) {
            throw DatabaseError(CodePageMessage("Nada foi gravado: a conta ") + plan.login +
                                CodePageMessage(" não existe mais."));
        }
        accounts.SetRecNo(row);
        if (plan.kind == Kind::Insert) {
            accounts.Delete();
            return;
        }
        accounts.Edit();
        RestoreFlagsAndSector(plan, accounts, keys);
    }
    try {
        accounts.Post();
    } catch (...) {
        accounts.Cancel();
        throw;
    }
}

std::vector<std::string> UndoSummary(const UndoPlan& plan) {
    std::vector<std::string> lines;
    if (plan.kind == Kind::Insert) {
        lines.push_back(CodePageMessage("A conta ") + plan.login +
                        CodePageMessage(" incluída será excluída."));
        return lines;
    }
    if (plan.kind == Kind::Delete) {
        lines.push_back(CodePageMessage("A conta ") + plan.login +
                        CodePageMessage(" será incluída de novo com as permissões que tinha, e "
                                        "com a senha nova que você digitar."));
        return lines;
    }
    for (const HistoryItem& item : plan.items) {
        if (!IsFlag(item) && !IsSector(item)) continue;
        const std::string before = item.before.value_or(IsFlag(item) ? "N" : "");
        lines.push_back(ItemName(item) + CodePageMessage(": volta a \"") + before +
                        CodePageMessage("\""));
    }
    if (plan.passwordRecorded) {
        lines.push_back(
            CodePageMessage("A senha não é restaurada: o histórico não guarda "
                            "senhas."));
    }
    return lines;
}

}  // namespace orvanel::accounts
