#include "editor/AccountTools.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "accounts/Columns.h"
#include "accounts/HeldAccounts.h"
#include "accounts/HistoryUndo.h"
#include "accounts/LoginClaim.h"
#include "data/Errors.h"
#include "data/Outcome.h"
#include "data/Table.h"
#include "desktop/CodePage.h"
#include "desktop/MessageBoxes.h"
#include "editor/CopyPermissionsDialog.h"
#include "report/ComparisonWindow.h"
#include "rights/Catalogue.h"

namespace orvanel::editor {
namespace {

namespace account = accounts::account;
using desktop::BoxIcon;
using desktop::FromCodePage;
using desktop::ToCodePage;

QString Lines(const std::vector<std::string>& lines) {
    QString text;
    for (const std::string& line : lines) text += QStringLiteral("\n• ") + FromCodePage(line);
    return text;
}

QString ActionNoun(data::RowChange::Kind kind) {
    switch (kind) {
        case data::RowChange::Kind::Insert:
            return QStringLiteral("a inclusão");
        case data::RowChange::Kind::Delete:
            return QStringLiteral("a exclusão");
        case data::RowChange::Kind::Update:
            break;
    }
    return QStringLiteral("a alteração");
}

}  // namespace

AccountTools::AccountTools(accounts::HeldAccounts& accounts, data::Connection& connection,
                           rights::Keys keys, desktop::MessageBoxService& boxes, Window window)
    : accounts_(accounts),
      connection_(connection),
      keys_(std::move(keys)),
      boxes_(boxes),
      window_(std::move(window)) {}

void AccountTools::CompareWithAnother(int recNo, QWidget* parent) {
    data::Table& table = accounts_.Table();
    if (recNo == 0) return;
    CopyPermissionsDialog picker(table, accounts_.Search(), recNo, boxes_, parent);
    picker.SetPurpose(QStringLiteral("Comparar com outra conta"), QStringLiteral("Comparar"));
    const bool picked = picker.exec() == QDialog::Accepted && picker.ChosenRecNo() != 0;
    if (parent != nullptr) parent->activateWindow();
    if (picked) Compare(recNo, picker.ChosenRecNo(), parent);
}

void AccountTools::Compare(int a, int b, QWidget* parent) {
    const data::Table& table = accounts_.Table();
    const auto account = [&](int recNo) {
        report::ComparedAccount compared;
        compared.login = FromCodePage(table.ValueAt(recNo, account::kLogin)).trimmed();
        compared.employee = FromCodePage(table.ValueAt(recNo, account::kEmployeeName)).trimmed();
        std::size_t i = 0;
        for (const rights::Module& module : rights::Catalogue()) {
            compared.rights[i++] = table.ValueAt(recNo, module.column);
        }
        return compared;
    };
    report::ComparisonWindow window(account(a), account(b), keys_, window_.heading(), boxes_,
                                    parent);
    window.exec();
    if (parent != nullptr) parent->activateWindow();
}

void AccountTools::CompareKeys(const std::string& a, const std::string& b, QWidget* parent) {
    const data::Table& table = accounts_.Table();
    const int rowA = table.FindRecNo(account::kKey, a);
    const int rowB = table.FindRecNo(account::kKey, b);
    if (rowA == 0 || rowB == 0) {
        // Deleted since the report was made, by this window or another program.
        Refuse(parent, QStringLiteral("Uma das contas não está mais entre as contas lidas: feche "
                                      "o relatório e abra-o de novo."));
        return;
    }
    Compare(rowA, rowB, parent);
}

QString AccountTools::UndoChange(unsigned long long change, QWidget* parent) {
    data::Table& table = accounts_.Table();
    if (!table.Active() || table.State() != data::DataSetState::Browse) return {};
    // The account as it now stands on the server, so that the question is about it.
    try {
        table.Refresh();
    } catch (const data::DatabaseError& error) {
        data::ThrowWithOutcome(error);
    }
    window_.showAccount();
    accounts::UndoPlan plan;
    try {
        plan = accounts::PlanUndo(connection_, change, table, keys_);
    } catch (const data::DatabaseError& error) {
        Refuse(parent, FromCodePage(data::TextWithOutcome(error)));
        return {};
    }
    const QString login = FromCodePage(plan.login).trimmed();
    QString question =
        QStringLiteral("Desfazer %1 da conta %2 de %3?\n%4")
            .arg(ActionNoun(plan.kind), login, FromCodePage(accounts::BrazilianTime(plan.when)),
                 Lines(accounts::UndoSummary(plan)));
    if (!plan.meanwhile.empty()) {
        question += QStringLiteral(
                        "\n\nA conta mudou depois deste registro:%1\n\nO que mudou "
                        "depois fica como está, menos o que o registro alterou.")
                        .arg(Lines(plan.meanwhile));
    }
    if (!Ask(parent, question)) return {};
    std::string password;
    if (plan.kind == data::RowChange::Kind::Delete) {
        password = AskPassword(parent, login);
        if (password.empty()) return {};
    }
    try {
        accounts::ApplyUndo(plan, table, keys_, password);
    } catch (const data::RowChangedError&) {
        table.Refresh();
        window_.showAccount();
        Refuse(parent, QStringLiteral("Nada foi gravado: outro programa alterou a conta %1 "
                                      "depois que ela foi lida. Veja a conta como está agora e "
                                      "desfaça de novo se ainda quiser.")
                           .arg(login));
        return {};
    } catch (const accounts::LoginTakenError&) {
        Refuse(parent,
               QStringLiteral("Nada foi gravado: outra conta já tem o login %1.").arg(login));
        return {};
    } catch (const data::DatabaseError& error) {
        data::ThrowWithOutcome(error);
    }
    // Stored from here on.
    const QString done =
        QStringLiteral("Desfeita %1 da conta %2").arg(ActionNoun(plan.kind), login);
    try {
        table.RefreshQuick(false);
    } catch (const data::DatabaseError& error) {
        data::ThrowStoredButNotRefreshed(error, ToCodePage(done));
    }
    if (plan.kind != data::RowChange::Kind::Insert) {
        const int row = table.FindRecNo(account::kLogin, plan.login);
        if (row != 0) table.SetRecNo(row);
    }
    window_.showAccount();
    window_.tell(done);
    return done;
}

bool AccountTools::Ask(QWidget* parent, const QString& text) {
    return boxes_.Show(parent, {QStringLiteral("Desfazer"), text, BoxIcon::Question,
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No}) ==
           QMessageBox::Yes;
}

void AccountTools::Refuse(QWidget* parent, const QString& text) {
    boxes_.Show(parent, {QStringLiteral("Atenção"), text, BoxIcon::Exclamation});
}

std::string AccountTools::AskPassword(QWidget* parent, const QString& login) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("undoPasswordDialog"));
    dialog.setWindowTitle(QStringLiteral("Senha da conta"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(QStringLiteral("A conta %1 volta com uma senha nova (o histórico não "
                                            "guarda senhas).\n&Senha:")
                                 .arg(login),
                             &dialog);
    auto* edit = new QLineEdit(&dialog);
    edit->setObjectName(QStringLiteral("undoPasswordEdit"));
    edit->setEchoMode(QLineEdit::Password);
    edit->setValidator(new desktop::CodePageValidator(edit));
    label->setBuddy(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Incluir"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    while (dialog.exec() == QDialog::Accepted) {
        const std::string password = ToCodePage(edit->text());
        if (password.empty()) {
            Refuse(&dialog, QStringLiteral("Por Favor preencha a Senha!"));
            continue;
        }
        if (const auto position = rights::FirstUnreadableCharacter(password, keys_)) {
            Refuse(&dialog, QStringLiteral("A senha não pode ter o caractere \"%1\": com as "
                                           "chaves desta instalação ele não seria lido de volta. "
                                           "Escolha outra senha.")
                                .arg(FromCodePage(password.substr(*position, 1))));
            continue;
        }
        return password;
    }
    return {};
}

}  // namespace orvanel::editor
