// The report window: who holds what, by permission and by account, narrowed by a find, saved as
// a spreadsheet file or a PDF, or printed. It shows the accounts as they were when it opened.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

#include "accounts/AccountHistory.h"
#include "report/HistoryModel.h"
#include "report/ProfileDrift.h"
#include "report/ReportDocument.h"
#include "report/ReportModel.h"

namespace Ui {
class ReportWindow;
}

namespace orvanel::desktop {
class MessageBoxService;
}

class QPushButton;
class QStandardItemModel;
class QTreeView;

namespace orvanel::report {

class HistoryTable;
class ReportTree;

class ReportWindow : public QDialog {
    Q_OBJECT

  public:
    ReportWindow(ReportModel model, ReportHeading heading,
                 orvanel::desktop::MessageBoxService& boxes, QWidget* parent = nullptr);
    ~ReportWindow() override;

    // Asks where to save (caption, filter, suggested file name); an empty answer cancels. A
    // file dialog unless replaced (tests answer it themselves).
    std::function<QString(const QString&, const QString&, const QString&)> chooseSaveFile;

    const ReportModel& Model() const { return model_; }
    const HistoryModel& History() const { return history_; }

    // Reads the history of account changes narrowed as the view asks.
    using HistoryReader =
        std::function<std::vector<accounts::HistoryLine>(const accounts::HistoryFilter& filter)>;
    // With the history of changes on: the "histórico" view, read only when it is first shown
    // and whenever "Mostrar" is pressed. Without it the view is not there.
    void EnableHistory(HistoryReader reader);

    // Takes back a recorded change of the history (its number), asking the operator with
    // `parent` over the boxes; true when something was stored. With it the "histórico" view has
    // "Desfazer", and the history is read again after an undo.
    using ChangeUndo = std::function<bool(unsigned long long change, QWidget* parent)>;
    void EnableUndo(ChangeUndo undo);
    // With the access profiles: the "por perfil" view of each profile, its accounts and their
    // differences from it, and the accounts that follow none.
    void EnableProfiles(ProfileFollowing following);

    // Handlers, run inside the handler guard.
    void UndoChosenChange();
    void FindAccounts(const QString& text);
    void SaveSpreadsheet();
    void SavePdfFile();
    void PrintReport();
    void ShowHistory();

  private:
    void ShowSummary();
    void SetUpHistoryFilters();
    bool HistoryShown() const;
    bool ProfilesShown() const;
    void ShowProfileTree();
    accounts::HistoryFilter HistoryFilterChosen() const;
    void AddView(QTreeView* view, ReportTree* tree);
    void ConnectHandlers();
    QString AskFile(const QString& caption, const QString& filter, const QString& name);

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
    HistoryModel history_;
    HistoryTable* historyTable_ = nullptr;
    HistoryReader readHistory_;
    bool historyRead_ = false;
    ChangeUndo undo_;
    QPushButton* undoButton_ = nullptr;
    std::optional<ProfileFollowing> following_;
    QStandardItemModel* profileTree_ = nullptr;
};

}  // namespace orvanel::report
