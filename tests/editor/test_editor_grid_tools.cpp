// The tools for many accounts from the report's grid, from the keyboard alone: "Alteração em
// lote" over the rows selected there, "Comparar…" of two of them (and what it says for fewer or
// more), and the report's keys, none of which stands for two commands. Stored rows checked on
// both schemas of the fixture.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "report/GridView.h"
#include "report/ReportWindow.h"
#include "tests/editor/BulkPreview.h"
#include "tests/editor/EditorTestCase.h"
#include "tests/editor/ModalWindow.h"
#include "tests/report/ReportWindowFixture.h"

using namespace Qt::StringLiterals;
using orvanel::report::GridView;
using orvanel::report::ReportWindow;
using orvanel::test::Activate;
using orvanel::test::Stored;
using orvanel::test::WhenModal;

namespace {

using Rows = std::vector<std::vector<std::optional<std::string>>>;

// Alt+G, then Tab into the grid; null when the focus does not get there.
GridView* ShowGrid(ReportWindow* report) {
    QTest::keyClick(report, Qt::Key_G, Qt::AltModifier);
    auto* grid = report->findChild<GridView*>(u"gridView"_s);
    for (int i = 0; i < 4 && QApplication::focusWidget() != grid; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    return QApplication::focusWidget() == grid ? grid : nullptr;
}

// Selects `count` rows from row `first` on, with the arrow keys (none: the selection cleared).
void SelectRows(GridView* grid, int first, int count) {
    // A plain arrow key selects the row it goes to.
    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(grid, Qt::Key_Down);
    for (int i = 1; i < first; ++i) QTest::keyClick(grid, Qt::Key_Down);
    if (first == 0) QTest::keyClick(grid, Qt::Key_Up);
    for (int i = 1; i < count; ++i) QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
    if (count == 0) grid->clearSelection();
}

// In the dialog, from the keyboard: "Cheques: Exclusão" refused, Visualizar. What the preview
// lists, one line per account, then its summary.
QStringList RefuseChequeDeletion(QWidget* dialog) {
    QTest::keyClick(dialog, Qt::Key_M, Qt::AltModifier);
    auto* tree = dialog->findChild<QTreeWidget*>(u"bulkPermissionTree"_s);
    QTest::keyClicks(tree, u"Cheques"_s);
    QTest::keyClick(tree, Qt::Key_Right);
    for (int i = 0; i < 4; ++i) QTest::keyClick(tree, Qt::Key_Down);
    QTest::keyClick(tree, Qt::Key_Minus);
    QTest::keyClick(dialog, Qt::Key_V, Qt::AltModifier);
    // The accelerator clicks a moment later.
    QTest::qWait(300);
    return orvanel::test::BulkPreviewLines(dialog);
}

// The letter after a single "&" of a caption, lower case; none when it has no mnemonic.
std::optional<QChar> Mnemonic(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&') continue;
        if (text[i + 1] == u'&') {
            ++i;
            continue;
        }
        return text[i + 1].toLower();
    }
    return std::nullopt;
}

}  // namespace

class TestEditorGridTools : public orvanel::test::EditorTestCase {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase_data() { AddSchemaRows(); }
    void refusesOnePermissionToTheRowsSelectedInTheGrid();
    void anotherProgramsChangeRefusesTheGridsBulkChange();
    void comparesTheTwoRowsSelectedInTheGrid();
    void saysWhatToSelectForAComparison_data();
    void saysWhatToSelectForAComparison();
    void everyKeyOfTheReportIsOneCommand();

  private:
    // ANA and BETO of VENDAS, CAIO and DIAS of CAIXA; BETO holds cheques' deletion refused.
    void FourAccounts() {
        f->Insert({"ANA", {{"CHQ", "SSSSS"}}, "a", "1"});
        f->Insert({"BETO", {{"CHQ", "SSSNS"}, {"CAI", "SSSSS"}}, "b", "2"});
        f->Insert({"CAIO", {{"CHQ", "SSSSS"}, {"CAI", "SNNNN"}}, "c", "3"});
        f->Insert({"DIAS", {{"CHQ", "SSSSS"}}, "d", "7"});
        f->db.Exec("UPDATE setup_i SET setor = IF(USUARIO IN ('ANA', 'BETO'), 'VENDAS', 'CAIXA')");
        f->Build();
        f->KeepHistory();
    }
    // The report opened from the editor with the focus in its grid; null when it is not.
    GridView* GridOfNewReport(ReportWindow*& report) {
        FourAccounts();
        if (!f->Show()) return nullptr;
        report = orvanel::test::OpenReport(*f);
        return report != nullptr ? ShowGrid(report) : nullptr;
    }
    Rows Cheques() { return f->db.Rows("SELECT USUARIO, CHQ FROM setup_i ORDER BY USUARIO"); }
};

void TestEditorGridTools::refusesOnePermissionToTheRowsSelectedInTheGrid() {
    ReportWindow* report = nullptr;
    GridView* grid = GridOfNewReport(report);
    QVERIFY(grid != nullptr);
    // BETO, CAIO and DIAS: neither a sector nor what a find shows.
    SelectRows(grid, 1, 3);
    QCOMPARE(report->SelectedAccounts().size(), std::size_t{3});

    bool shown = false;
    QString picked;
    QStringList preview;
    QString summary;
    WhenModal(
        u"bulkChangeDialog"_s,
        [&](QWidget* dialog) {
            auto* byPicked = dialog->findChild<QRadioButton*>(u"bulkByPicked"_s);
            if (byPicked->isVisible() && byPicked->isChecked()) picked = byPicked->text();
            preview = RefuseChequeDeletion(dialog);
            summary = preview.takeLast();
            QTest::keyClick(dialog, Qt::Key_A, Qt::AltModifier);
            // Not applied: closed, so that the checks below say what went wrong.
            QTest::qWait(300);
            if (dialog->isVisible()) QTest::keyClick(dialog, Qt::Key_Escape);
        },
        &shown);
    QTest::keyClick(report, Qt::Key_L, Qt::ControlModifier);
    QTRY_VERIFY(shown);
    QTRY_VERIFY(QApplication::activeModalWidget() == report);
    QCOMPARE(picked, u"Escolhidas na &grade (3 contas)"_s);
    QCOMPARE(preview, (QStringList{u"CAIO: Cheques: Exclusão: S → N"_s,
                                   u"DIAS: Cheques: Exclusão: S → N"_s}));
    QCOMPARE(summary, u"2 de 3 contas mudam; 1 já está assim."_s);
    QCOMPARE(Cheques(), (Rows{{"ANA", Stored("SSSSS")},
                              {"BETO", Stored("SSSNS")},
                              {"CAIO", Stored("SSSNS")},
                              {"DIAS", Stored("SSSNS")}}));
    // One record per changed account, in one batch.
    QCOMPARE(f->db.Rows("SELECT GROUP_CONCAT(h.login ORDER BY h.login), COUNT(DISTINCT l.lote), "
                        "(SELECT COUNT(*) FROM historico_contas) FROM historico_contas h "
                        "JOIN historico_lotes_contas l ON l.historico = h.Codigo"),
             (Rows{{"CAIO,DIAS", "1", "2"}}));
    // The report says its views are as they were; the history it shows is read again.
    QCOMPARE(report->findChild<QLabel*>(u"statusLabel"_s)->text(),
             u"Alteração em lote gravada: 2 contas alteradas. O relatório mostra as contas como "
             u"estavam ao abrir: feche-o e abra-o de novo para ver a alteração."_s);
    QTRY_COMPARE(report->focusWidget(), grid);
    QCOMPARE(f->Find<QLabel>(u"messageLabel"_s)->toolTip(),
             u"Alteração em lote gravada: 2 contas alteradas"_s);
    Activate(report);
    QTest::keyClick(report, Qt::Key_H, Qt::AltModifier);
    auto* history = report->findChild<QTreeView*>(u"historyView"_s);
    QTRY_COMPARE(history->model()->rowCount(), 2);

    // The editor holds the accounts as they now are.
    QTest::keyClick(report, Qt::Key_Escape);
    QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
    f->Click("lastButton");
    QCOMPARE(f->Find<QLineEdit>(u"loginEdit"_s)->text().trimmed(), u"DIAS"_s);
    QVERIFY(f->Box("cbxChqAcesso")->isChecked());
    QVERIFY(!f->Box("cbxChqExc")->isChecked());
}

void TestEditorGridTools::anotherProgramsChangeRefusesTheGridsBulkChange() {
    ReportWindow* report = nullptr;
    GridView* grid = GridOfNewReport(report);
    QVERIFY(grid != nullptr);
    SelectRows(grid, 2, 2);
    const Rows before = Cheques();
    bool shown = false;
    QStringList preview;
    WhenModal(
        u"bulkChangeDialog"_s,
        [&](QWidget* dialog) {
            preview = RefuseChequeDeletion(dialog);
            // DIAS changed by another program after the preview.
            f->db.Exec("UPDATE setup_i SET apelido = 'OUTRO' WHERE USUARIO = 'DIAS'");
            f->boxes.Expect(QMessageBox::Ok);
            QTest::keyClick(dialog, Qt::Key_A, Qt::AltModifier);
            QTest::qWait(300);
            QTest::keyClick(dialog, Qt::Key_Escape);
        },
        &shown);
    QTest::keyClick(report, Qt::Key_L, Qt::ControlModifier);
    QTRY_VERIFY(shown);
    QTRY_VERIFY(QApplication::activeModalWidget() == report);
    QCOMPARE(preview,
             (QStringList{u"CAIO: Cheques: Exclusão: S → N"_s, u"DIAS: Cheques: Exclusão: S → N"_s,
                          u"2 de 2 contas mudam."_s}));
    QCOMPARE(f->boxes.Shown().size(), std::size_t{1});
    const QString text = f->boxes.Shown().back().text;
    QVERIFY2(text.startsWith(u"Nada foi gravado nas contas"_s), qPrintable(text));
    QVERIFY2(text.contains(u"(DIAS)"_s), qPrintable(text));
    QCOMPARE(Cheques(), before);
    QCOMPARE(f->db.Rows("SELECT COUNT(*) FROM historico_contas"), Rows{{"0"}});
    // Nothing stored: the report has nothing to say.
    QCOMPARE(report->findChild<QLabel*>(u"statusLabel"_s)->text(), QString());
    report->close();
}

void TestEditorGridTools::comparesTheTwoRowsSelectedInTheGrid() {
    ReportWindow* report = nullptr;
    GridView* grid = GridOfNewReport(report);
    QVERIFY(grid != nullptr);
    // By login the other way: CAIO is shown before BETO, and is A.
    QTest::keyClick(grid, Qt::Key_Home);
    QTest::keyClick(grid, Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(grid, Qt::Key_O, Qt::ControlModifier);
    SelectRows(grid, 1, 2);
    bool compared = false;
    QString names;
    QString counts;
    WhenModal(
        u"comparisonWindow"_s,
        [&](QWidget* window) {
            names = window->findChild<QLabel*>(u"comparedAccountsLabel"_s)->text();
            counts = window->findChild<QLabel*>(u"comparisonCountsLabel"_s)->text();
            QTest::keyClick(window, Qt::Key_Escape);
        },
        &compared);
    QTest::keyClick(report, Qt::Key_M, Qt::ControlModifier);
    QTRY_VERIFY(compared);
    QTRY_VERIFY(QApplication::activeModalWidget() == report);
    QVERIFY2(names.startsWith(u"A: CAIO"_s) && names.contains(u"\nB: BETO"_s), qPrintable(names));
    // BETO holds four flags of "Caixa" CAIO does not, and cheques' deletion is only CAIO's.
    QCOMPARE(counts, u"só em A: 1 · só em B: 4"_s);
    QTRY_COMPARE(report->focusWidget(), grid);
    report->close();
}

void TestEditorGridTools::saysWhatToSelectForAComparison_data() {
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("text");
    const QString how = u"Shift ou Ctrl com as setas e a barra de espaço selecionam contas."_s;
    QTest::newRow("none") << 0 << u"Selecione na grade as duas contas a comparar. "_s + how;
    QTest::newRow("one") << 1
                         << u"Só uma conta está selecionada na grade: selecione as duas contas a "
                            u"comparar. "_s +
                                how;
    QTest::newRow("three") << 3
                           << u"3 contas estão selecionadas na grade: selecione só as duas a "
                              u"comparar. "_s +
                                  how;
}

void TestEditorGridTools::saysWhatToSelectForAComparison() {
    QFETCH(int, selected);
    QFETCH(QString, text);
    ReportWindow* report = nullptr;
    GridView* grid = GridOfNewReport(report);
    QVERIFY(grid != nullptr);
    SelectRows(grid, 0, selected);
    QCOMPARE(report->SelectedAccounts().size(), static_cast<std::size_t>(selected));
    f->boxes.Expect(QMessageBox::Ok);
    QTest::keyClick(report, Qt::Key_M, Qt::ControlModifier);
    QTRY_COMPARE(f->boxes.Shown().size(), std::size_t{1});
    QCOMPARE(f->boxes.Shown().back().title, u"Comparar"_s);
    QCOMPARE(f->boxes.Shown().back().text, text);
    QTRY_COMPARE(report->focusWidget(), grid);
    report->close();
}

void TestEditorGridTools::everyKeyOfTheReportIsOneCommand() {
    FourAccounts();
    QVERIFY(f->Show());
    ReportWindow* report = orvanel::test::OpenReport(*f);
    QVERIFY(report != nullptr);
    // Every view, every control that holds a letter and every key of a command, over all tabs.
    std::map<QString, QStringList> keys;
    const auto tabs = report->findChild<QTabWidget*>(u"viewTabs"_s);
    for (int i = 0; i < tabs->count(); ++i) {
        if (const auto letter = Mnemonic(tabs->tabText(i))) {
            keys[u"Alt+"_s + *letter].append(tabs->tabText(i));
        }
    }
    QCOMPARE(tabs->tabText(tabs->count() - 1), u"&Histórico"_s);
    for (const QAbstractButton* button : report->findChildren<QAbstractButton*>()) {
        if (const auto letter = Mnemonic(button->text())) {
            keys[u"Alt+"_s + *letter].append(button->objectName());
        }
        if (!button->shortcut().isEmpty() && !Mnemonic(button->text())) {
            keys[button->shortcut().toString()].append(button->objectName());
        }
    }
    for (const QLabel* label : report->findChildren<QLabel*>()) {
        if (label->buddy() == nullptr) continue;
        if (const auto letter = Mnemonic(label->text())) {
            keys[u"Alt+"_s + *letter].append(label->objectName());
        }
    }
    for (const QShortcut* shortcut : report->findChildren<QShortcut*>()) {
        keys[shortcut->key().toString()].append(u"shortcut"_s);
    }
    QStringList clashes;
    for (const auto& [key, commands] : keys) {
        if (commands.size() > 1) clashes.append(key + u": "_s + commands.join(u", "_s));
    }
    QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join(u"; "_s)));
    // The undo and the tools for many accounts are among them.
    QCOMPARE(keys[u"Alt+z"_s], QStringList{u"undoButton"_s});
    QCOMPARE(keys[u"Ctrl+L"_s], QStringList{u"bulkChangeButton"_s});
    QCOMPARE(keys[u"Ctrl+M"_s], QStringList{u"compareButton"_s});
    report->close();
}

QTEST_MAIN(TestEditorGridTools)
#include "test_editor_grid_tools.moc"
