// The report window: who holds what, by permission, by account and in a grid of accounts and
// permissions, narrowed by a find, saved as a spreadsheet file or a PDF, or printed; and, with
// the history of changes on, that history. It shows the accounts as they were when it opened.
#pragma once

#include <QDialog>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "accounts/AccountHistory.h"
#include "report/HistoryModel.h"
#include "report/PrintedPages.h"
#include "report/ProfileDrift.h"
#include "report/ReportModel.h"
#include "report/SaveFile.h"

namespace Ui {
class ReportWindow;
}

namespace orvanel::desktop {
class MessageBoxService;
}

class QPushButton;
class QPagedPaintDevice;
class QTreeView;

namespace orvanel::report {

class GridTable;
class HistoryItemModel;
class ProfileTree;
class ReportTree;

class ReportWindow : public QDialog {
    Q_OBJECT

  public:
    // progress: how far the views are made; when it asks to stop, the window is left unfinished
    // and must not be shown.
    ReportWindow(ReportModel model, ReportHeading heading,
                 orvanel::desktop::MessageBoxService& boxes, QWidget* parent = nullptr,
                 const Progress& progress = {});
    ~ReportWindow() override;

    // Asks where to save (caption, filter, suggested path); an empty answer cancels. A file
    // dialog unless replaced (tests answer it themselves).
    std::function<QString(const QString&, const QString&, const QString&)> chooseSaveFile;
    // Shows a folder to the operator; the desktop's file manager unless replaced.
    std::function<void(const QString&)> openFolder;
    // How long work runs before its progress is shown (the installation's).
    std::chrono::milliseconds progressDelay{500};

    const ReportModel& Model() const { return model_; }
    const HistoryModel& History() const { return history_; }
    // The keys (setup_i's) of the accounts selected in the grid, in the grid's order.
    std::vector<std::string> SelectedAccounts() const;

    // Reads the history of account changes narrowed as the view asks.
    using HistoryReader =
        std::function<std::vector<accounts::HistoryLine>(const accounts::HistoryFilter& filter)>;
    // With the history of changes on: the "Histórico" view, read only when it is first shown
    // and whenever "Mostrar" is pressed. Without it the view is not there. employeeNames: the
    // employees' names by code (code page), for the changes of an account's employee.
    void EnableHistory(HistoryReader reader,
                       std::unordered_map<std::string, std::string> employeeNames = {});

    // Takes back a recorded change of the history (its number), asking the operator with
    // `parent` over the boxes; what was done, as the editor's bar says it, or empty when nothing
    // was stored. With it the "histórico" view has "Desfazer", and the history is read again
    // after an undo.
    using ChangeUndo = std::function<QString(unsigned long long change, QWidget* parent)>;
    void EnableUndo(ChangeUndo undo);
    // "Alteração em lote" over the accounts with these keys (setup_i's), the find to start with
    // when there are none; what was stored, as the editor's bar says it, or empty.
    using BulkChange = std::function<QString(const std::vector<std::string>& keys,
                                             const QString& findText, QWidget* parent)>;
    // Two accounts (their keys) side by side: A, then B.
    using Comparison =
        std::function<void(const std::string& a, const std::string& b, QWidget* parent)>;
    // With them the grid has "Alteração em lote…" (Ctrl+L) for the rows selected in it and
    // "Comparar…" (Ctrl+M) for two of them.
    void EnableManyAccounts(BulkChange change, Comparison compare);
    // The "histórico" view narrowed to one login, read, with its newest line chosen: what the
    // editor opens to undo a change of the account it shows.
    void ShowHistoryOf(const QString& login);
    // With the access profiles: the "Por perfil" view of each profile, its accounts and their
    // differences from it, and the accounts that follow none. False when progress asked to stop:
    // the view is left empty and the window must not be shown.
    bool EnableProfiles(ProfileFollowing following, const Progress& progress = {});

    // Handlers, run inside the handler guard.
    void UndoChosenChange();
    void ChangeSelectedAccounts();
    void CompareSelectedAccounts();
    void FindAccounts(const QString& text);
    void SaveSpreadsheet();
    void SavePdfFile();
    void PrintReport();
    void ShowHistory();
    void OpenSavedFolder();

    void done(int result) override;

  private:
    enum class Document { Permissions, AccountSheets, History };

    void ApplyFonts();
    void ShowSummary();
    bool SetUpHistoryFilters(const Progress& progress);
    bool HistoryShown() const;
    bool ProfilesShown() const;
    bool ShowProfileTree(const Progress& progress = {});
    bool HistoryFilterChosen(accounts::HistoryFilter& filter);
    QString HistoryFiltersText() const;
    void AddView(QTreeView* view, ReportTree* tree);
    bool SizeColumns(const Progress& progress);
    void ConnectHandlers();
    QString AskFile(const QString& caption, const QString& filter, const QString& name);
    // The bar says where the file went: message holds %1 for its path.
    void Saved(const QString& message, const QString& path);
    void Cancelled();
    // The accounts changed on the server after the report was made: the bar says what was done
    // and that the views still show them as they were; the history is read again.
    void AccountsChanged(const QString& done);
    Document DocumentShown() const;
    std::vector<std::uint32_t> SheetAccounts() const;
    QString SheetFileName(const std::vector<std::uint32_t>& accounts) const;
    // Paints the document of the view shown; pages, or 0 when cancelled.
    int PaintDocument(QPagedPaintDevice& device, const std::vector<std::uint32_t>& sheets,
                      const Progress& progress);
    void RestoreSettings();
    void StoreSettings();

    std::unique_ptr<Ui::ReportWindow> ui;
    ReportModel model_;
    ReportHeading heading_;
    orvanel::desktop::MessageBoxService& boxes_;
    // Every view follows the find; a view of its own is a tab of viewTabs added here.
    struct View {
        QTreeView* view;
        ReportTree* tree;
    };
    std::vector<View> views_;
    GridTable* grid_ = nullptr;
    HistoryModel history_;
    HistoryItemModel* historyItems_ = nullptr;
    HistoryReader readHistory_;
    bool historyRead_ = false;
    ChangeUndo undo_;
    BulkChange bulkChange_;
    Comparison compare_;
    QPushButton* undoButton_ = nullptr;
    accounts::HistoryFilter historyShown_;  // what the lines shown were read for
    std::optional<ProfileFollowing> following_;
    ProfileTree* profileTree_ = nullptr;
    QString savedPath_;
};

}  // namespace orvanel::report
