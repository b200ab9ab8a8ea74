/*
 * Runs the report dialog over one in-memory model of accounts and permissions, shown as trees, as
 * a grid and, once enabled, as a history and a tree by profile. The find text goes into the model
 * and the history, and then the views are reloaded from them. Saving and printing look at the
 * current tab to decide what goes out, ask for a file, and work under a progress window that can
 * be stopped. History, profiles, undo, bulk change and comparison come in as functions through the
 * Enable methods and stay out of reach until those are called. The constructor can end early when
 * its progress is stopped.
 */
#include "report/ReportWindow.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLineEdit>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QUrl>
#include <algorithm>

#include "desktop/CodePage.h"
#include "desktop/Fonts.h"
#include "desktop/HandlerGuard.h"
#include "desktop/MessageBoxes.h"
#include "desktop/PasteGuard.h"
#include "report/AccountSheets.h"
#include "report/CsvWriter.h"
#include "report/DateField.h"
#include "report/GridTable.h"
#include "report/GridView.h"
#include "report/HistoryDocument.h"
#include "report/HistoryItemModel.h"
#include "report/ProfileDocument.h"
#include "report/ProfileTree.h"
#include "report/ReportDocument.h"
#include "report/ReportTrees.h"
#include "report/WorkProgress.h"
#include "rights/Catalogue.h"
#include "ui_ReportWindow.h"

using orvanel::desktop::ConnectGuarded;
using orvanel::desktop::FromCodePage;
using orvanel::desktop::ToCodePage;

namespace orvanel::report {

namespace {

// These names are stored in the user's settings, so changing one loses what was remembered under
// it. AskFile spells group and key out as "relatorio/pasta", the same place that beginGroup would
// lead to.
const QString kSettingsGroup = QStringLiteral("relatorio");
const QString kFolderKey = QStringLiteral("pasta");
const QString kWindowKey = QStringLiteral("janela");
// A prefix, ending in its slash: the view's object name is added to it, as in "larguras/gridView".
// Renaming a view in the form therefore drops its stored widths.
const QString kWidthsKey = QStringLiteral("larguras/");

// QSettings cannot be copied; returning it by value works because the object is built directly in
// the caller. Each call gives a separate object over the same stored settings.
QSettings Settings() { return QSettings(QStringLiteral("Orvanel"), QStringLiteral("Orvanel")); }

// Goes through UTF-16 so that accented names survive: a narrow string would be read in the
// system's own encoding on Windows.
std::filesystem::path FilePath(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

// A login as part of a file name: letters and digits kept, the rest a hyphen.
QString FileNamePart(const QString& text) {
    // "maria.silva" becomes "maria-silva". The test is Unicode's, so accented letters stay. Two
    // logins can give the same part, as "a.b" and "a_b" do, which is acceptable for a name that is
    // only suggested.
    QString part;
    for (const QChar c : text) part += c.isLetterOrNumber() ? c : QLatin1Char('-');
    return part;
}

}  // namespace

// The order matters. The trees keep a reference to model_, which is filled before they are made;
// fonts are set before texts are measured; measured widths come before the stored ones that
// replace them; and the handlers are connected last, so that filling boxes and removing tabs sets
// none of them off. After an early return no handler is connected and no settings are restored, so
// the caller has to notice the stop through its own progress function.
ReportWindow::ReportWindow(ReportModel model, ReportHeading heading,
                           orvanel::desktop::MessageBoxService& boxes, QWidget* parent,
                           const Progress& progress)
    : QDialog(parent),
      ui(std::make_unique<Ui::ReportWindow>()),
      model_(std::move(model)),
      heading_(std::move(heading)),
      boxes_(boxes) {
    ui->setupUi(this);
    ApplyFonts();
    ui->findEdit->setValidator(new orvanel::desktop::CodePageValidator(ui->findEdit));
    AddView(ui->permissionView, new PermissionTree(model_, this));
    AddView(ui->accountView, new AccountTree(model_, this));
    grid_ = new GridTable(model_, this);
    ui->gridView->SetGrid(grid_);
    historyItems_ = new HistoryItemModel(history_, this);
    ui->historyView->setModel(historyItems_);
    ui->historyView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The two steps that go through every account; a stop leaves the window unfinished.
    if (!SetUpHistoryFilters(PartOf(progress, 0, 2))) return;
    // There only when the installation keeps the history, and when the editor knows profiles.
    ui->viewTabs->removeTab(ui->viewTabs->indexOf(ui->historyTab));
    // removeTab takes the page out without deleting it, so both pages stay valid and EnableHistory
    // and EnableProfiles can put them back. There, an indexOf below zero means the tab is still
    // out.
    ui->viewTabs->removeTab(ui->viewTabs->indexOf(ui->profileTab));
    // The bar keeps its height before the first save.
    QSizePolicy keep = ui->openFolderButton->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    ui->openFolderButton->setSizePolicy(keep);
    ui->openFolderButton->setVisible(false);
    if (!SizeColumns(PartOf(progress, 1, 2))) return;
    RestoreSettings();
    ConnectHandlers();
    orvanel::desktop::GuardPastes(this);
    ShowSummary();
    ui->findEdit->setFocus();
    // Reports the whole as done. The answer is ignored, since nothing is left to stop.
    if (progress) progress(model_.AccountCount(), model_.AccountCount());
}

// The members go after this body and the child widgets only later, in the base destructor. The
// item models are children of the window too and would outlive model_ and history_, so they are
// deleted here, which also takes them off the parent's list and avoids a second delete. Each view
// lets go of its model first. profileTree_ may be null when profiles were never enabled; deleting
// null does nothing.
ReportWindow::~ReportWindow() {
    // The views outlive the members; they must not read the model while they go.
    for (const View& view : views_) {
        view.view->setModel(nullptr);
        delete view.tree;
    }
    // The frozen view is a view of its own with its own hold on the grid's model, so it is
    // released separately.
    ui->gridView->FrozenView()->setModel(nullptr);
    ui->gridView->setModel(nullptr);
    delete grid_;
    ui->historyView->setModel(nullptr);
    delete historyItems_;
    ui->profileView->setModel(nullptr);
    delete profileTree_;
}

// Reaches only the widgets that exist at the call, hence its place right after setupUi.
// SizeColumns and SetUpHistoryFilters measure with font(), so they must run after it.
void ReportWindow::ApplyFonts() {
    // The editor's font, given to every widget: under a style sheet fonts do not pass on.
    const QFont font = orvanel::desktop::WindowsFont(QStringLiteral("MS Sans Serif"), 11);
    setFont(font);
    for (QWidget* widget : findChildren<QWidget*>()) widget->setFont(font);
}

// What is registered in views_ is reloaded by FindAccounts, sized by SizeColumns, has its widths
// stored and is released by the destructor. The grid, the history and the profile tree are not in
// the list and are handled by name in those places.
void ReportWindow::AddView(QTreeView* view, ReportTree* tree) {
    view->setModel(tree);
    view->header()->setSectionResizeMode(QHeaderView::Interactive);
    // The first row is current, so that the keys have somewhere to start.
    view->setCurrentIndex(tree->index(0, 0));
    views_.push_back({view, tree});
}

// Measures every account once, then sets the widths of the trees and the grid together. Returns
// false when progress asks to stop, before any width has been set.
bool ReportWindow::SizeColumns(const Progress& progress) {
    // Every column as wide as its longest text, so that no login or name is cut on screen.
    const QFontMetricsF metrics(font());
    const TextWidths widths(metrics);
    double login = metrics.horizontalAdvance(QStringLiteral("Login"));
    double employee = metrics.horizontalAdvance(QStringLiteral("Funcionário"));
    double sector = metrics.horizontalAdvance(QStringLiteral("Setor"));
    const std::size_t total = model_.AccountCount();
    for (std::size_t i = 0; i < total; ++i) {
        // An empty progress function means no reports and no way to stop. The first report comes
        // at i = 0, so a stop is noticed before any work, and then once every kProgressEvery
        // accounts.
        if (progress && i % kProgressEvery == 0 && !progress(i, total)) return false;
        const ReportAccount& a = model_.Account(i);
        login = std::max(login, widths.Of(a.login));
        employee = std::max(employee, widths.Of(a.employee));
        sector = std::max(sector, widths.Of(a.sector));
    }
    // The permission captions share the first column with the logins, and each is followed by its
    // count. Six-digit numbers are assumed, so the column need not be measured again when the find
    // changes the counts.
    double caption = 0;
    for (const Permission& permission : Permissions()) {
        caption = std::max(caption,
                           metrics.horizontalAdvance(desktop::FromUtf8(permission.Caption()) +
                                                     QStringLiteral(" (100000 de 100000 contas)")));
    }
    // A small margin in proportion and a fixed one for the cell's padding: a text of 150 pixels
    // gives 154.5, cut to 154, plus 16, so 170.
    const auto pixels = [](double width) { return static_cast<int>(width * 1.03) + 16; };
    for (const View& view : views_) {
        // The trees go three levels deep and the first column loses one indentation per level.
        // With an indentation of 20, 60 pixels are added so that the deepest text still fits.
        const int depth = view.view->indentation() * 3;
        view.view->setColumnWidth(0, pixels(std::max(login, caption)) + depth);
        view.view->setColumnWidth(1, pixels(employee));
        view.view->setColumnWidth(2, pixels(sector));
        view.view->setColumnWidth(3, pixels(metrics.horizontalAdvance(NoModuleAccessText())));
    }
    GridView* grid = ui->gridView;
    grid->setColumnWidth(kGridLogin, pixels(login));
    grid->setColumnWidth(kGridEmployee, pixels(employee));
    grid->setColumnWidth(kGridSector, pixels(sector));
    grid->setColumnWidth(kGridTotal,
                         pixels(metrics.horizontalAdvance(QStringLiteral("103 de 103"))));
    for (std::size_t k = 0; k < kPermissionCount; ++k) {
        // arg replaces both places of %1 at once: 250 accounts give "250 de 250", the longest
        // count a permission can have here.
        const QString count = QStringLiteral("%1 de %1").arg(model_.AccountCount());
        const double width =
            std::max(metrics.horizontalAdvance(desktop::FromUtf8(Permissions()[k].Caption())),
                     metrics.horizontalAdvance(count));
        // Room for the sort's arrow beside the caption.
        grid->setColumnWidth(static_cast<int>(kGridFirst + k), pixels(width) + 14);
    }
    return true;
}

// Must run after SizeColumns, because a stored width replaces the measured one and a column
// without a stored width keeps what was measured.
void ReportWindow::RestoreSettings() {
    QSettings settings = Settings();
    settings.beginGroup(kSettingsGroup);
    const QByteArray geometry = settings.value(kWindowKey).toByteArray();
    if (!geometry.isEmpty()) restoreGeometry(geometry);
    std::vector<QTreeView*> trees;
    for (const View& view : views_) trees.push_back(view.view);
    // The stored list may be shorter or longer than the header, if the columns changed since it
    // was written; only the columns both have are touched. A text that is not a number reads as 0
    // and is skipped, as is the 0 stored for a hidden column, so no column comes back with no
    // width.
    const auto restore = [&](QAbstractItemView* view, QHeaderView* header) {
        const QStringList widths = settings.value(kWidthsKey + view->objectName()).toStringList();
        for (int i = 0; i < std::min<int>(static_cast<int>(widths.size()), header->count()); ++i) {
            const int width = widths[i].toInt();
            if (width > 0) header->resizeSection(i, width);
        }
    };
    for (QTreeView* tree : trees) restore(tree, tree->header());
    restore(ui->gridView, ui->gridView->horizontalHeader());
}

// Covers the registered trees and the grid. The history sizes its columns to their contents, and
// the profile tree copies its widths from the accounts tree, so neither is stored.
void ReportWindow::StoreSettings() {
    QSettings settings = Settings();
    settings.beginGroup(kSettingsGroup);
    settings.setValue(kWindowKey, saveGeometry());
    const auto store = [&](QAbstractItemView* view, QHeaderView* header) {
        QStringList widths;
        for (int i = 0; i < header->count(); ++i) widths << QString::number(header->sectionSize(i));
        settings.setValue(kWidthsKey + view->objectName(), widths);
    };
    for (const View& view : views_) store(view.view, view.view->header());
    store(ui->gridView, ui->gridView->horizontalHeader());
}

// reject, and with it the close button and the window's own close, ends in done, so the settings
// are stored here once for each way of closing.
void ReportWindow::done(int result) {
    StoreSettings();
    QDialog::done(result);
}

void ReportWindow::ConnectHandlers() {
    ConnectGuarded(boxes_, this, ui->findEdit, &QLineEdit::textChanged,
                   [this](const QString& text) { FindAccounts(text); });
    // Each button with the method it runs, so that the loop below connects them in the same
    // guarded way. A new button of this kind needs only a row here.
    const std::pair<QPushButton*, void (ReportWindow::*)()> clicks[] = {
        {ui->spreadsheetButton, &ReportWindow::SaveSpreadsheet},
        {ui->pdfButton, &ReportWindow::SavePdfFile},
        {ui->printButton, &ReportWindow::PrintReport},
        {ui->showHistoryButton, &ReportWindow::ShowHistory},
        {ui->openFolderButton, &ReportWindow::OpenSavedFolder},
        {ui->bulkChangeButton, &ReportWindow::ChangeSelectedAccounts},
        {ui->compareButton, &ReportWindow::CompareSelectedAccounts},
    };
    for (const auto& [button, handler] : clicks) {
        // The handler is copied into the lambda under its own name, since a structured binding
        // cannot be captured directly before C++20. The copy also outlives this loop, as the click
        // comes much later.
        ConnectGuarded(boxes_, this, button, &QPushButton::clicked,
                       [this, handler = handler] { (this->*handler)(); });
    }
    // The history is read when it is first asked for, never when the report opens.
    ConnectGuarded(boxes_, this, ui->viewTabs, &QTabWidget::currentChanged, [this](int) {
        if (HistoryShown() && !historyRead_) ShowHistory();
    });
    auto* sort = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), ui->gridView);
    // The keys work only while the grid or a widget inside it has the focus; elsewhere in the
    // window they are left alone.
    sort->setContext(Qt::WidgetWithChildrenShortcut);
    ConnectGuarded(boxes_, this, sort, &QShortcut::activated,
                   [this] { ui->gridView->SortByCurrentColumn(); });
    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::reject);
}

std::vector<std::string> ReportWindow::SelectedAccounts() const {
    return ui->gridView->SelectedAccounts();
}

// Runs at each change of the text. The model takes the find first, because the views read what it
// shows when they reload. A reload drops the current row, so the first one is made current again.
void ReportWindow::FindAccounts(const QString& text) {
    model_.SetFind(ToCodePage(text));
    for (const View& view : views_) {
        view.tree->Reload();
        view.view->setCurrentIndex(view.tree->index(0, 0));
    }
    grid_->Reload();
    history_.SetFind(ToCodePage(text));
    historyItems_->Reload();
    // The profile groups are computed from the model, so they are built anew here rather than
    // reloaded; without a following there is no tree to fill.
    if (following_) ShowProfileTree();
    ShowSummary();
}

// With 340 accounts it reads "340 contas", or "12 de 340 contas" under a find. The noun follows
// the total and not the number shown, so a lone account that does not match gives "0 de 1 conta".
void ReportWindow::ShowSummary() {
    const std::size_t shown = model_.Shown().size();
    const std::size_t all = model_.AccountCount();
    const QString noun = all == 1 ? QStringLiteral("conta") : QStringLiteral("contas");
    ui->summaryLabel->setText(shown == all
                                  ? QStringLiteral("%1 %2").arg(all).arg(noun)
                                  : QStringLiteral("%1 de %2 %3").arg(shown).arg(all).arg(noun));
}

// Returns an empty path when the operator gives up, and callers must then leave without writing.
// The folder is remembered only for a path really chosen, even if the saving is stopped
// afterwards.
QString ReportWindow::AskFile(const QString& caption, const QString& filter, const QString& name) {
    // In the folder used last, remembered for the operator.
    QSettings settings = Settings();
    const QString folder =
        settings.value(kSettingsGroup + QLatin1Char('/') + kFolderKey, QDir::homePath()).toString();
    const QString suggested = QDir(folder).filePath(name);
    QString path;
    // When chooseSaveFile is set it stands in for the system's dialog, with the same caption,
    // filter and suggested path.
    if (chooseSaveFile) {
        path = chooseSaveFile(caption, filter, suggested);
    } else {
        path = QFileDialog::getSaveFileName(this, caption, suggested, filter);
        activateWindow();  // also where no window manager hands the focus back
    }
    if (!path.isEmpty()) {
        settings.setValue(kSettingsGroup + QLatin1Char('/') + kFolderKey,
                          QFileInfo(path).absolutePath());
    }
    return path;
}

// The message must still hold its %1, which receives the path. The path is kept in absolute form
// for OpenSavedFolder, which needs the folder it lies in.
void ReportWindow::Saved(const QString& message, const QString& path) {
    savedPath_ = QFileInfo(path).absoluteFilePath();
    ui->statusLabel->setText(message.arg(QDir::toNativeSeparators(savedPath_)));
    ui->openFolderButton->setVisible(true);
}

void ReportWindow::Cancelled() {
    ui->statusLabel->setText(QStringLiteral("Cancelado: nada foi gravado."));
    ui->openFolderButton->setVisible(false);
}

void ReportWindow::OpenSavedFolder() {
    if (savedPath_.isEmpty()) return;
    const QString folder = QFileInfo(savedPath_).absolutePath();
    if (openFolder) {
        openFolder(folder);
    } else {
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    }
}

// The history tab is tried first, then the profiles, and the other tabs share the last part. In
// each the file is asked for before any progress window opens, so the two never compete for the
// screen.
void ReportWindow::SaveSpreadsheet() {
    if (HistoryShown()) {
        const QString path =
            AskFile(QStringLiteral("Salvar planilha do histórico"),
                    QStringLiteral("Planilha (*.csv)"), QStringLiteral("historico.csv"));
        if (path.isEmpty()) return;
        WorkProgress progress(this, QStringLiteral("Gravando a planilha do histórico…"),
                              progressDelay);
        if (SaveHistoryCsv(history_, FilePath(path), progress.Callback())) {
            Saved(QStringLiteral("Planilha do histórico salva em %1"), path);
        } else {
            Cancelled();
        }
        return;
    }
    if (ProfilesShown()) {
        const QString path =
            AskFile(QStringLiteral("Salvar planilha dos perfis"),
                    QStringLiteral("Planilha (*.csv)"), QStringLiteral("perfis.csv"));
        if (path.isEmpty()) return;
        // following_ may be dereferenced here because ProfilesShown is true only when it holds a
        // value.
        SaveDriftCsv(model_, DriftGroups(model_, *following_), FilePath(path));
        Saved(QStringLiteral("Planilha dos perfis salva em %1"), path);
        return;
    }
    const QString path =
        AskFile(QStringLiteral("Salvar planilha"), QStringLiteral("Planilha (*.csv)"),
                QStringLiteral("permissoes.csv"));
    if (path.isEmpty()) return;
    // The grid's rows in the grid's order; otherwise the accounts shown as they come.
    const bool grid = ui->viewTabs->currentWidget() == ui->gridTab;
    WorkProgress progress(this, QStringLiteral("Gravando a planilha…"), progressDelay);
    if (SaveCsv(model_, grid ? model_.Rows() : model_.Shown(), FilePath(path),
                progress.Callback())) {
        Saved(QStringLiteral("Planilha salva em %1"), path);
    } else {
        Cancelled();
    }
}

// HistoryShown comes first as it also needs a reader. Both the accounts tree and the grid print
// account sheets; they differ only in which accounts SheetAccounts picks.
ReportWindow::Document ReportWindow::DocumentShown() const {
    if (HistoryShown()) return Document::History;
    const QWidget* tab = ui->viewTabs->currentWidget();
    return tab == ui->accountsTab || tab == ui->gridTab ? Document::AccountSheets
                                                        : Document::Permissions;
}

std::vector<std::uint32_t> ReportWindow::SheetAccounts() const {
    if (ui->viewTabs->currentWidget() == ui->gridTab) {
        // Selected rows win; with none selected, the whole grid goes out in its current order.
        std::vector<std::uint32_t> selected = ui->gridView->SelectedIndexes();
        if (!selected.empty()) return selected;
        return model_.Rows();
    }
    // In the view by account: the account at the cursor.
    QModelIndex current = ui->accountView->currentIndex();
    while (current.parent().isValid()) current = current.parent();
    if (!current.isValid()) return model_.Shown();
    return {model_.Shown()[static_cast<std::size_t>(current.row())]};
}

// One account gives a name such as "ficha-maria-silva.pdf" for the login "maria.silva"; none or
// several give the general name.
QString ReportWindow::SheetFileName(const std::vector<std::uint32_t>& accounts) const {
    if (accounts.size() != 1) return QStringLiteral("fichas-das-contas.pdf");
    return QStringLiteral("ficha-") +
           FileNamePart(FromCodePage(model_.Account(accounts[0]).login)) + QStringLiteral(".pdf");
}

// Shared by the PDF and the printer, which are both paged devices. The heading is copied so that
// setting its time leaves heading_ as it was, and sheets matter only for the account sheets.
int ReportWindow::PaintDocument(QPagedPaintDevice& device, const std::vector<std::uint32_t>& sheets,
                                const Progress& progress) {
    ReportHeading heading = heading_;
    heading.printedAt = QDateTime();  // when the pages are written
    switch (DocumentShown()) {
        case Document::History:
            return HistoryDocument(history_, heading, HistoryFiltersText()).Print(device, progress);
        case Document::AccountSheets:
            return AccountSheets(model_, sheets, heading).Print(device, progress);
        case Document::Permissions:
            break;
    }
    return ReportDocument(model_, heading).Print(device, progress);
}

// Profiles are dealt with before DocumentShown is asked, because it has no value for them. For the
// rest, the tab settles the name, title and message first, and one path then writes the file.
void ReportWindow::SavePdfFile() {
    if (ProfilesShown()) {
        const QString path = AskFile(QStringLiteral("Salvar PDF dos perfis"),
                                     QStringLiteral("PDF (*.pdf)"), QStringLiteral("perfis.pdf"));
        if (path.isEmpty()) return;
        ReportHeading heading = heading_;
        heading.printedAt = QDateTime::currentDateTime();  // when the file is written
        SaveDriftPdf(model_, DriftGroups(model_, *following_), heading, path);
        Saved(QStringLiteral("PDF dos perfis salvo em %1"), path);
        return;
    }
    const Document document = DocumentShown();
    const std::vector<std::uint32_t> sheets =
        document == Document::AccountSheets ? SheetAccounts() : std::vector<std::uint32_t>();
    QString name = QStringLiteral("permissoes.pdf");
    QString title = QStringLiteral("Permissões por permissão");
    QString saved = QStringLiteral("PDF das permissões salvo em %1");
    if (document == Document::History) {
        name = QStringLiteral("historico.pdf");
        title = QStringLiteral("Histórico de alterações das contas");
        saved = QStringLiteral("PDF do histórico salvo em %1");
    } else if (document == Document::AccountSheets) {
        name = SheetFileName(sheets);
        title = QStringLiteral("Ficha da conta");
        // The plural message is filled in two steps. For 3 accounts the first arg gives "Fichas de
        // 3 contas salvas em %2", and the second puts a literal %1 where %2 was, so Saved can
        // later fill in the path as it does for the other messages.
        saved = sheets.size() == 1 ? QStringLiteral("Ficha da conta salva em %1")
                                   : QStringLiteral("Fichas de %1 contas salvas em %2")
                                         .arg(sheets.size())
                                         .arg(QStringLiteral("%1"));
    }
    const QString path = AskFile(QStringLiteral("Salvar PDF"), QStringLiteral("PDF (*.pdf)"), name);
    if (path.isEmpty()) return;
    WorkProgress progress(this, QStringLiteral("Gravando o PDF…"), progressDelay);
    // The lambda uses sheets and progress by reference, so both have to live until SavePdfWhole
    // returns. A false result is shown as a cancelled save.
    const bool written = SavePdfWhole(path, title, [&](QPdfWriter& writer) {
        return PaintDocument(writer, sheets, progress.Callback());
    });
    if (written) {
        Saved(saved, path);
    } else {
        Cancelled();
    }
}

void ReportWindow::PrintReport() {
    const Document document = DocumentShown();
    // The accounts are fixed before the preview opens, so each repaint shows the same ones.
    const std::vector<std::uint32_t> sheets =
        document == Document::AccountSheets ? SheetAccounts() : std::vector<std::uint32_t>();
    QPrinter printer(QPrinter::HighResolution);
    const QString name = document == Document::History ? QStringLiteral("Histórico")
                         : document == Document::AccountSheets
                             ? QStringLiteral("Ficha da conta")
                             : QStringLiteral("Permissões por permissão");
    printer.setDocName(name);
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(QStringLiteral("Imprimir: ") + name);
    // The preview asks for the pages again whenever its settings change, and again to print, so
    // this must be repeatable and leave no state behind. The references to local variables hold
    // because exec returns only once the preview is closed.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [&](QPrinter* target) {
        orvanel::desktop::Guarded(boxes_, this, [&] {
            WorkProgress progress(&preview, QStringLiteral("Preparando as páginas…"),
                                  progressDelay);
            PaintDocument(*target, sheets, progress.Callback());
        });
    });
    preview.exec();
    activateWindow();
}

// May be called again: the button is made only once, and its handler reads undo_ at the click, so
// a later call simply replaces the function.
void ReportWindow::EnableUndo(ChangeUndo undo) {
    undo_ = std::move(undo);
    if (undoButton_ != nullptr) return;
    undoButton_ = new QPushButton(QStringLiteral("Desfa&zer"), ui->historyTab);
    undoButton_->setObjectName(QStringLiteral("undoButton"));
    undoButton_->setToolTip(QStringLiteral("Desfaz a alteração da linha escolhida"));
    // In a dialog, push buttons are auto-default unless told otherwise, and Enter in a filter box
    // could then set off an undo.
    undoButton_->setAutoDefault(false);
    ui->historyTab->layout()->addWidget(undoButton_);
    ConnectGuarded(boxes_, this, undoButton_, &QPushButton::clicked,
                   [this] { UndoChosenChange(); });
}

void ReportWindow::UndoChosenChange() {
    const QModelIndex current = ui->historyView->currentIndex();
    const auto& shown = history_.Shown();
    // The row counts within the lines shown, not within all those read, so it is checked against
    // Shown and then translated through it to reach the line and its change number.
    if (!undo_ || !current.isValid() || current.row() >= static_cast<int>(shown.size())) {
        boxes_.Show(this, {QStringLiteral("Atenção"),
                           QStringLiteral("Escolha no histórico a linha da alteração a desfazer."),
                           orvanel::desktop::BoxIcon::Exclamation});
        ui->historyView->setFocus();
        return;
    }
    const unsigned long long change =
        history_.Line(shown[static_cast<std::size_t>(current.row())]).change;
    // An empty answer means nothing was undone, and the status line and history are then left
    // alone. ChangeSelectedAccounts reads its answer in the same way.
    const QString done = undo_(change, this);
    if (!done.isEmpty()) AccountsChanged(done);
    ui->historyView->setFocus();
}

// Does nothing until a reader has been given. A login found in the list is picked there, while one
// not listed is typed into the box, so the history of an account outside the report can still be
// asked for.
void ReportWindow::ShowHistoryOf(const QString& login) {
    if (!readHistory_) return;
    const int item = ui->accountCombo->findText(login);
    if (item >= 0) {
        ui->accountCombo->setCurrentIndex(item);
    } else {
        ui->accountCombo->setEditText(login);
    }
    // Has to be set before the tab is switched: the switch calls the currentChanged handler at
    // once, and that reads the history itself while this is still false.
    historyRead_ = true;  // read once, below, for the login chosen
    ui->viewTabs->setCurrentWidget(ui->historyTab);
    ShowHistory();
    ui->historyView->setCurrentIndex(historyItems_->index(0, 0));
    ui->historyView->setFocus();
}

// Passing an empty function hides its button, so the two can be offered independently.
void ReportWindow::EnableManyAccounts(BulkChange change, Comparison compare) {
    bulkChange_ = std::move(change);
    compare_ = std::move(compare);
    ui->bulkChangeButton->setVisible(static_cast<bool>(bulkChange_));
    ui->compareButton->setVisible(static_cast<bool>(compare_));
}

void ReportWindow::ChangeSelectedAccounts() {
    if (!bulkChange_) return;
    // The selection is passed on even when it is empty, together with the find text, so the
    // function given decides what an empty selection means.
    const QString done = bulkChange_(SelectedAccounts(), ui->findEdit->text(), this);
    if (!done.isEmpty()) AccountsChanged(done);
    ui->gridView->setFocus();
}

void ReportWindow::CompareSelectedAccounts() {
    if (!compare_) return;
    const std::vector<std::string> keys = SelectedAccounts();
    // Only exactly two accounts can be compared, and they are handed over in the order the grid
    // returns them. Otherwise the message says whether none, one or too many are selected.
    if (keys.size() == 2) {
        compare_(keys[0], keys[1], this);
    } else {
        const QString how =
            QStringLiteral("Shift ou Ctrl com as setas e a barra de espaço selecionam contas.");
        QString text;
        if (keys.empty()) {
            text = QStringLiteral("Selecione na grade as duas contas a comparar. ");
        } else if (keys.size() == 1) {
            text = QStringLiteral(
                "Só uma conta está selecionada na grade: selecione as duas "
                "contas a comparar. ");
        } else {
            text = QStringLiteral(
                       "%1 contas estão selecionadas na grade: selecione só as duas "
                       "a comparar. ")
                       .arg(keys.size());
        }
        boxes_.Show(
            this, {QStringLiteral("Comparar"), text + how, orvanel::desktop::BoxIcon::Exclamation});
    }
    ui->gridView->setFocus();
}

// The accounts in model_ are not read again, which is why the text asks for the report to be
// reopened; only the history is refreshed, and only if it was read before. The text in done should
// come without its full stop, as one is added here.
void ReportWindow::AccountsChanged(const QString& done) {
    savedPath_.clear();
    ui->openFolderButton->setVisible(false);
    ui->statusLabel->setText(
        done + QStringLiteral(". O relatório mostra as contas como estavam ao abrir: feche-o e "
                              "abra-o de novo para ver a alteração."));
    if (historyRead_) ShowHistory();
}

// A second call replaces the reader and the names without adding the tab twice. Nothing is read
// yet; that waits for the tab to be opened.
void ReportWindow::EnableHistory(HistoryReader reader,
                                 std::unordered_map<std::string, std::string> employeeNames) {
    readHistory_ = std::move(reader);
    history_.SetEmployeeNames(std::move(employeeNames));
    if (ui->viewTabs->indexOf(ui->historyTab) < 0) {
        ui->viewTabs->addTab(ui->historyTab, QStringLiteral("&Histórico"));
    }
}

bool ReportWindow::HistoryShown() const {
    return readHistory_ && ui->viewTabs->currentWidget() == ui->historyTab;
}

// Fills the login and module lists and measures the logins on the way. Returns false on a stop,
// before the boxes have been touched.
bool ReportWindow::SetUpHistoryFilters(const Progress& progress) {
    QStringList logins{QStringLiteral("(todas)")};
    const QFontMetricsF metrics(font());
    const TextWidths widths(metrics);
    double widest = metrics.horizontalAdvance(logins.front());
    const std::size_t total = model_.AccountCount();
    for (std::size_t i = 0; i < total; ++i) {
        if (progress && i % kProgressEvery == 0 && !progress(i, total)) return false;
        logins << FromCodePage(model_.Account(i).login);
        widest = std::max(widest, widths.Of(model_.Account(i).login));
    }
    // Added to an empty box, the first item becomes current by itself, which is why the index is
    // set back to -1 further down. Item 0 stays "(todas)", the text HistoryFilterChosen compares
    // with.
    ui->accountCombo->addItems(logins);
    // Whole logins, in the box and in its list.
    const int width = static_cast<int>(widest * 1.05) + 40;
    ui->accountCombo->setMinimumWidth(width);
    ui->accountCombo->view()->setMinimumWidth(width);
    ui->accountCombo->lineEdit()->setValidator(
        new orvanel::desktop::CodePageValidator(ui->accountCombo));
    // Empty, "(todas)" in grey, until a login is typed or picked: what is typed or pasted is the
    // login alone.
    ui->accountCombo->setCurrentIndex(-1);
    ui->accountCombo->lineEdit()->setPlaceholderText(logins.front());
    ui->operatorEdit->setValidator(new orvanel::desktop::CodePageValidator(ui->operatorEdit));
    // This entry must stay first: HistoryFilterChosen takes index 0 as no module filter and uses
    // the text of any later entry as the filter itself.
    ui->moduleCombo->addItem(QStringLiteral("(todos)"));
    ui->moduleCombo->addItem(QStringLiteral("Conta"));
    for (const rights::Module& module : rights::Catalogue()) {
        ui->moduleCombo->addItem(desktop::FromUtf8(ModuleCaption(module)));
    }
    return true;
}

// On false a message has been shown and the filter is only partly filled, so the caller must not
// use it. An empty text in a field means that it does not narrow the reading.
bool ReportWindow::HistoryFilterChosen(accounts::HistoryFilter& filter) {
    filter = {};
    if (ui->accountCombo->currentText() != ui->accountCombo->itemText(0)) {
        filter.login = ToCodePage(ui->accountCombo->currentText());
    }
    filter.operatorName = ToCodePage(ui->operatorEdit->text());
    if (ui->moduleCombo->currentIndex() > 0) {
        filter.module = ToCodePage(ui->moduleCombo->currentText());
    }
    const std::pair<DateField*, QString> days[] = {{ui->fromDate, QStringLiteral("Desde")},
                                                   {ui->toDate, QStringLiteral("Até")}};
    for (const auto& [field, label] : days) {
        // The field is tidied before it is tested, and the text shown in the message is the tidied
        // one.
        field->Tidy();
        if (!field->Invalid()) continue;
        boxes_.Show(this, {QStringLiteral("Atenção"),
                           QStringLiteral("“%1” não é uma data: %2. Digite o dia como "
                                          "dd/mm/aaaa, com ou sem barras. Nada foi lido.")
                               .arg(label, field->Text()),
                           desktop::BoxIcon::Exclamation, QMessageBox::Ok, QMessageBox::Ok});
        field->setFocus();
        return false;
    }
    // The day goes into the filter as ISO text, 5 March 2024 as "2024-03-05". A field left empty
    // has no valid date and gives an empty text, meaning no limit on that side.
    const auto day = [](const DateField* field) {
        const QDate date = field->Date();
        return date.isValid() ? date.toString(Qt::ISODate).toStdString() : std::string();
    };
    filter.from = day(ui->fromDate);
    filter.to = day(ui->toDate);
    return true;
}

QString ReportWindow::HistoryFiltersText() const {
    const auto text = [](const std::string& value, const QString& none) {
        return value.empty() ? none : FromCodePage(value);
    };
    const auto day = [](const std::string& iso) {
        return QDate::fromString(QString::fromStdString(iso), Qt::ISODate)
            .toString(QStringLiteral("dd/MM/yyyy"));
    };
    QString period = QStringLiteral("todo o período");
    // Describes the filter of the lines last read, not what the boxes hold now: they may have been
    // edited since without a new reading, and the printed heading has to match the printed lines.
    const accounts::HistoryFilter& f = historyShown_;
    // Equal days give just "05/03/2024"; different ones give "de 01/03/2024 até 05/03/2024"; a
    // single limit gives "desde" or "até". The equal case must be tested first, or it would come
    // out as a range.
    if (!f.from.empty() && f.from == f.to) {
        period = day(f.from);
    } else if (!f.from.empty() && !f.to.empty()) {
        period = QStringLiteral("de %1 até %2").arg(day(f.from), day(f.to));
    } else if (!f.from.empty()) {
        period = QStringLiteral("desde %1").arg(day(f.from));
    } else if (!f.to.empty()) {
        period = QStringLiteral("até %1").arg(day(f.to));
    }
    // The four values go into one arg call, which replaces them in a single pass, so a %1 typed as
    // part of a login is not taken for a place to fill.
    QString words = QStringLiteral("Conta: %1 · Operador: %2 · Módulo: %3 · Período: %4")
                        .arg(text(f.login, QStringLiteral("(todas)")),
                             text(f.operatorName, QStringLiteral("(todos)")),
                             text(f.module, QStringLiteral("(todos)")), period);
    if (!model_.Find().empty()) {
        words += QStringLiteral(" · login ou operador com “%1”").arg(FromCodePage(model_.Find()));
    }
    return words;
}

// A bad date ends it with the earlier lines still in place. The filter is recorded only after the
// reader has returned, so if the reader throws, historyShown_ still describes the lines on screen.
void ReportWindow::ShowHistory() {
    if (!readHistory_) return;
    accounts::HistoryFilter filter;
    if (!HistoryFilterChosen(filter)) return;
    historyRead_ = true;
    history_.SetLines(readHistory_(filter));
    historyShown_ = filter;
    historyItems_->Reload();
    const std::size_t count = history_.Shown().size();
    ui->historyCountLabel->setText(count == 1 ? QStringLiteral("1 linha")
                                              : QStringLiteral("%1 linhas").arg(count));
}

// Can be called again with another following, keeping the same tree. If the work is stopped, it
// returns false before the tab is put in, so a first call that was stopped shows no half-built
// view.
bool ReportWindow::EnableProfiles(ProfileFollowing following, const Progress& progress) {
    following_ = std::move(following);
    if (!profileTree_) {
        profileTree_ = new ProfileTree(model_, this);
        ui->profileView->setModel(profileTree_);
    }
    if (!ShowProfileTree(progress)) return false;
    if (ui->viewTabs->indexOf(ui->profileTab) < 0) {
        ui->viewTabs->insertTab(ui->viewTabs->indexOf(ui->accountsTab) + 1, ui->profileTab,
                                QStringLiteral("Por p&erfil"));
    }
    return true;
}

bool ReportWindow::ProfilesShown() const {
    return following_ && ui->viewTabs->currentWidget() == ui->profileTab;
}

bool ReportWindow::ShowProfileTree(const Progress& progress) {
    // No value means the grouping was stopped; the tree then keeps the groups it had.
    std::optional<std::vector<DriftGroup>> groups = DriftGroups(model_, *following_, progress);
    if (!groups) return false;
    profileTree_->SetGroups(std::move(*groups));
    // The widths of the other trees, which are their longest texts'.
    for (int column = 0; column < 3; ++column) {
        // Reads the widths from the accounts tree, so SizeColumns must have run before; it does so
        // in the constructor.
        ui->profileView->setColumnWidth(column, ui->accountView->columnWidth(column));
    }
    ui->profileView->setCurrentIndex(profileTree_->index(0, 0));
    return true;
}

}  // namespace orvanel::report
