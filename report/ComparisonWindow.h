// Two accounts side by side: every permission of every module with what each holds, the
// differences marked and counted ("só em A", "só em B"), printable.
#pragma once

#include <QDialog>
#include <QString>
#include <QTextDocument>
#include <memory>

#include "accounts/RightsChange.h"
#include "report/ReportDocument.h"

namespace Ui {
class ComparisonWindow;
}

namespace orvanel::desktop {
class MessageBoxService;
}

namespace orvanel::report {

// One of the two accounts: its login and employee as shown, and its stored strings.
struct ComparedAccount {
    QString login;
    QString employee;
    accounts::RightStrings rights;
};

// The comparison as a document to print: the heading, A and B, then one table per module.
QString ComparisonHtml(const ComparedAccount& a, const ComparedAccount& b,
                       const accounts::RightsComparison& comparison, const ReportHeading& heading);

class ComparisonWindow : public QDialog {
    Q_OBJECT

  public:
    ComparisonWindow(ComparedAccount a, ComparedAccount b, const rights::Keys& keys,
                     ReportHeading heading, desktop::MessageBoxService& boxes,
                     QWidget* parent = nullptr);
    ~ComparisonWindow() override;

    // Handler, run inside the handler guard.
    void PrintComparison();

  private:
    void FillTree();

    ComparedAccount a_;
    ComparedAccount b_;
    accounts::RightsComparison comparison_;
    ReportHeading heading_;
    desktop::MessageBoxService& boxes_;
    std::unique_ptr<Ui::ComparisonWindow> ui;
};

}  // namespace orvanel::report
