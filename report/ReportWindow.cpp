#include "report/ReportWindow.h"

#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStandardItemModel>

#include "desktop/CodePage.h"
#include "desktop/HandlerGuard.h"
#include "desktop/MessageBoxes.h"
#include "desktop/PasteGuard.h"
#include "report/CsvWriter.h"
#include "report/HistoryTable.h"
#include "report/ProfileDocument.h"
#include "report/ReportTrees.h"
#include "rights/Catalogue.h"
#include "ui_ReportWindow.h"

using orvanel::desktop::ConnectGuarded;
using orvanel::desktop::FromCodePage;
using orvanel::desktop::ToCodePage;

namespace orvanel::report {

ReportWindow::ReportWindow(ReportModel model, ReportHeading heading,
                           orvanel::desktop::MessageBoxService& boxes, QWidget* parent)
    : QDialog(parent),
      ui(std::make_unique<Ui::ReportWindow>()),
      model_(std::move(model)),
      heading_(std::move(heading)),
      boxes_(boxes) {
    ui->setupUi(this);
    ui->findEdit->setValidator(new orvanel::desktop::CodePageValidator(ui->findEdit));
    AddView(ui->permissionView, new PermissionTree(model_, this));
    AddView(ui->accountView, new AccountTree(model_, this));
    historyTable_ = new HistoryTable(history_, this);
    ui->historyView->setModel(historyTable_);
    ui->historyView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    SetUpHistoryFilters();
    // There only when the installation keeps the history, and when the editor knows profiles.
    ui->viewTabs->removeTab(ui->viewTabs->indexOf(ui->historyTab));
    ui->viewTabs->removeTab(ui->viewTabs->indexOf(ui->profileTab));
    ConnectHandlers();
    orvanel::desktop::GuardPastes(this);
    ShowSummary();
    ui->findEdit->setFocus();
}

ReportWindow::~ReportWindow() {
    // The views outlive the members; they must not read the model while they go.
    for (const View& view : views_) {
        view.view->setModel(nullptr);
        delete view.tree;
    }
    ui->historyView->setModel(nullptr);
    delete historyTable_;
    ui->profileView->setModel(nullptr);
    delete profileTree_;
}

void ReportWindow::AddView(QTreeView* view, ReportTree* tree) {
    view->setModel(tree);
    view->header()->setSectionResizeMode(QHeaderView::Interactive);
    view->setColumnWidth(0, 260);
    view->setColumnWidth(1, 220);
    view->setColumnWidth(2, 110);
    // The first row is current, so that the keys have somewhere to start.
    view->setCurrentIndex(tree->index(0, 0));
    views_.push_back({view, tree});
}

void ReportWindow::ConnectHandlers() {
    ConnectGuarded(boxes_, this, ui->findEdit, &QLineEdit::textChanged,
                   [this](const QString& text) { FindAccounts(text); });
    const std::pair<QPushButton*, void (ReportWindow::*)()> clicks[] = {
        {ui->spreadsheetButton, &ReportWindow::SaveSpreadsheet},
        {ui->pdfButton, &ReportWindow::SavePdfFile},
        {ui->printButton, &ReportWindow::PrintReport},
    };
    for (const auto& [button, handler] : clicks) {
        ConnectGuarded(boxes_, this, button, &QPushButton::clicked,
                       [this, handler = handler] { (this->*handler)(); });
    }
    ConnectGuarded(boxes_, this, ui->showHistoryButton, &QPushButton::clicked,
                   [this] { ShowHistory(); });
    // The history is read when it is first asked for, never when the report opens.
    ConnectGuarded(boxes_, this, ui->viewTabs, &QTabWidget::currentChanged, [this](int) {
        if (HistoryShown() && !historyRead_) ShowHistory();
    });
    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::reject);
}

void ReportWindow::FindAccounts(const QString& text) {
    model_.SetFind(ToCodePage(text));
    for (const View& view : views_) {
        view.tree->Reload();
        view.view->setCurrentIndex(view.tree->index(0, 0));
    }
    history_.SetFind(ToCodePage(text));
    historyTable_->Reload();
    if (following_) ShowProfileTree();
    ShowSummary();
}

void ReportWindow::ShowSummary() {
    const std::size_t shown = model_.Shown().size();
    const std::size_t all = model_.AccountCount();
    const QString noun = all == 1 ? QStringLiteral("conta") : QStringLiteral("contas");
    ui->summaryLabel->setText(shown == all
                                  ? QStringLiteral("%1 %2").arg(all).arg(noun)
                                  : QStringLiteral("%1 de %2 %3").arg(shown).arg(all).arg(noun));
}

QString ReportWindow::AskFile(const QString& caption, const QString& filter, const QString& name) {
    if (chooseSaveFile) return chooseSaveFile(caption, filter, name);
    const QString path =
        QFileDialog::getSaveFileName(this, caption, QDir::home().filePath(name), filter);
    activateWindow();  // also where no window manager hands the focus back
    return path;
}

void ReportWindow::SaveSpreadsheet() {
    if (HistoryShown()) {
        const QString path =
            AskFile(QStringLiteral("Salvar planilha do histórico"),
                    QStringLiteral("Planilha (*.csv)"), QStringLiteral("historico.csv"));
        if (path.isEmpty()) return;
        SaveHistoryCsv(history_, std::filesystem::path(QFile::encodeName(path).toStdString()));
        return;
    }
    if (ProfilesShown()) {
        const QString path =
            AskFile(QStringLiteral("Salvar planilha dos perfis"),
                    QStringLiteral("Planilha (*.csv)"), QStringLiteral("perfis.csv"));
        if (path.isEmpty()) return;
        SaveDriftCsv(model_, DriftGroups(model_, *following_),
                     std::filesystem::path(QFile::encodeName(path).toStdString()));
        return;
    }
    const QString path =
        AskFile(QStringLiteral("Salvar planilha"), QStringLiteral("Planilha (*.csv)"),
                QStringLiteral("permissoes.csv"));
    if (path.isEmpty()) return;
    SaveCsv(model_, std::filesystem::path(QFile::encodeName(path).toStdString()));
}

void ReportWindow::SavePdfFile() {
    if (ProfilesShown()) {
        const QString path = AskFile(QStringLiteral("Salvar PDF dos perfis"),
                                     QStringLiteral("PDF (*.pdf)"), QStringLiteral("perfis.pdf"));
        if (path.isEmpty()) return;
        SaveDriftPdf(model_, DriftGroups(model_, *following_), heading_, path);
        return;
    }
    const QString path = AskFile(QStringLiteral("Salvar PDF"), QStringLiteral("PDF (*.pdf)"),
                                 QStringLiteral("permissoes.pdf"));
    if (path.isEmpty()) return;
    SavePdf(model_, heading_, path);
}

void ReportWindow::PrintReport() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Permissões por permissão"));
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(QStringLiteral("Imprimir relatório de permissões"));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* target) {
        orvanel::desktop::Guarded(boxes_, this,
                                  [&] { ReportDocument(model_, heading_).Print(*target); });
    });
    preview.exec();
    activateWindow();
}

void ReportWindow::EnableUndo(ChangeUndo undo) {
    undo_ = std::move(undo);
    if (undoButton_ != nullptr) return;
    undoButton_ = new QPushButton(QStringLiteral("Desfa&zer"), ui->historyTab);
    undoButton_->setObjectName(QStringLiteral("undoButton"));
    undoButton_->setToolTip(QStringLiteral("Desfaz a alteração da linha escolhida"));
    undoButton_->setAutoDefault(false);
    ui->historyTab->layout()->addWidget(undoButton_);
    ConnectGuarded(boxes_, this, undoButton_, &QPushButton::clicked,
                   [this] { UndoChosenChange(); });
}

void ReportWindow::UndoChosenChange() {
    const QModelIndex current = ui->historyView->currentIndex();
    const auto& shown = history_.Shown();
    if (!undo_ || !current.isValid() || current.row() >= static_cast<int>(shown.size())) {
        boxes_.Show(this, {QStringLiteral("Atenção"),
                           QStringLiteral("Escolha no histórico a linha da alteração a desfazer."),
                           orvanel::desktop::BoxIcon::Exclamation});
        return;
    }
    const unsigned long long change =
        history_.Line(shown[static_cast<std::size_t>(current.row())]).change;
    if (undo_(change, this)) ShowHistory();
    ui->historyView->setFocus();
}

void ReportWindow::EnableHistory(HistoryReader reader) {
    readHistory_ = std::move(reader);
    if (ui->viewTabs->indexOf(ui->historyTab) < 0) {
        ui->viewTabs->addTab(ui->historyTab, QStringLiteral("&histórico"));
    }
}

bool ReportWindow::HistoryShown() const {
    return readHistory_ && ui->viewTabs->currentWidget() == ui->historyTab;
}

void ReportWindow::SetUpHistoryFilters() {
    ui->accountCombo->addItem(QString());
    for (std::size_t i = 0; i < model_.AccountCount(); ++i) {
        ui->accountCombo->addItem(FromCodePage(model_.Account(i).login));
    }
    ui->accountCombo->lineEdit()->setValidator(
        new orvanel::desktop::CodePageValidator(ui->accountCombo));
    ui->operatorEdit->setValidator(new orvanel::desktop::CodePageValidator(ui->operatorEdit));
    ui->moduleCombo->addItem(QStringLiteral("(todos)"));
    ui->moduleCombo->addItem(QStringLiteral("Conta"));
    for (const rights::Module& module : rights::Catalogue()) {
        ui->moduleCombo->addItem(desktop::FromUtf8(ModuleCaption(module)));
    }
    for (QDateEdit* date : {ui->fromDate, ui->toDate}) {
        // The earliest date stands for none.
        date->setMinimumDate(QDate(2000, 1, 1));
        date->setSpecialValueText(QStringLiteral("—"));
        date->setDate(date->minimumDate());
    }
}

accounts::HistoryFilter ReportWindow::HistoryFilterChosen() const {
    accounts::HistoryFilter filter;
    filter.login = ToCodePage(ui->accountCombo->currentText());
    filter.operatorName = ToCodePage(ui->operatorEdit->text());
    if (ui->moduleCombo->currentIndex() > 0) {
        filter.module = ToCodePage(ui->moduleCombo->currentText());
    }
    const auto day = [](const QDateEdit* date) {
        return date->date() == date->minimumDate()
                   ? std::string()
                   : date->date().toString(Qt::ISODate).toStdString();
    };
    filter.from = day(ui->fromDate);
    filter.to = day(ui->toDate);
    return filter;
}

void ReportWindow::ShowHistory() {
    if (!readHistory_) return;
    historyRead_ = true;
    history_.SetLines(readHistory_(HistoryFilterChosen()));
    historyTable_->Reload();
    const std::size_t count = history_.Shown().size();
    ui->historyCountLabel->setText(count == 1 ? QStringLiteral("1 linha")
                                              : QStringLiteral("%1 linhas").arg(count));
}

void ReportWindow::EnableProfiles(ProfileFollowing following) {
    following_ = std::move(following);
    if (!profileTree_) {
        profileTree_ = new QStandardItemModel(this);
        ui->profileView->setModel(profileTree_);
    }
    if (ui->viewTabs->indexOf(ui->profileTab) < 0) {
        ui->viewTabs->insertTab(ui->viewTabs->indexOf(ui->accountsTab) + 1, ui->profileTab,
                                QStringLiteral("por p&erfil"));
    }
    ShowProfileTree();
}

bool ReportWindow::ProfilesShown() const {
    return following_ && ui->viewTabs->currentWidget() == ui->profileTab;
}

void ReportWindow::ShowProfileTree() {
    profileTree_->clear();
    profileTree_->setHorizontalHeaderLabels({QStringLiteral("Perfil, conta e permissão"),
                                             QStringLiteral("Funcionário"), QStringLiteral("Setor"),
                                             QStringLiteral("Na conta")});
    const auto count = [](std::size_t n) {
        return n == 1 ? QStringLiteral("1 conta") : QStringLiteral("%1 contas").arg(n);
    };
    for (const DriftGroup& group : DriftGroups(model_, *following_)) {
        auto* top = new QStandardItem(group.profile != nullptr ? FromCodePage(group.profile->name)
                                                               : QStringLiteral("Sem perfil"));
        QFont bold = top->font();
        bold.setBold(true);
        top->setFont(bold);
        profileTree_->appendRow({top, new QStandardItem(count(group.accounts.size()))});
        for (const DriftAccount& drift : group.accounts) {
            const ReportAccount& account = model_.Account(drift.account);
            const QString state = desktop::FromUtf8(DriftStateText(group, drift));
            auto* row = new QStandardItem(FromCodePage(account.login));
            top->appendRow({row, new QStandardItem(FromCodePage(account.employee)),
                            new QStandardItem(FromCodePage(account.sector)),
                            new QStandardItem(state)});
            for (const accounts::FlagDifference& difference : drift.differences) {
                row->appendRow({new QStandardItem(desktop::FromUtf8(PermissionName(difference))),
                                new QStandardItem(), new QStandardItem(),
                                new QStandardItem(desktop::FromUtf8(DifferenceWord(difference)))});
            }
        }
    }
    ui->profileView->setColumnWidth(0, 260);
    ui->profileView->setColumnWidth(1, 220);
    ui->profileView->setColumnWidth(2, 110);
    ui->profileView->setCurrentIndex(profileTree_->index(0, 0));
}

}  // namespace orvanel::report
