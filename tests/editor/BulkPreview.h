// What the bulk change dialog's preview shows, read through its widgets: one line per account,
// "LOGIN: first change", then the summary under it.
#pragma once

#include <QLabel>
#include <QStringList>
#include <QTreeWidget>
#include <QWidget>

namespace orvanel::test {

inline QStringList BulkPreviewLines(QWidget* dialog) {
    QStringList shown;
    auto* preview = dialog->findChild<QTreeWidget*>(QStringLiteral("bulkPreviewTree"));
    for (int i = 0; i < preview->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* account = preview->topLevelItem(i);
        shown.append(account->text(0) + QStringLiteral(": ") + account->child(0)->text(0));
    }
    shown.append(dialog->findChild<QLabel*>(QStringLiteral("bulkSummaryLabel"))->text());
    return shown;
}

}  // namespace orvanel::test
