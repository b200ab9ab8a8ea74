// "Alteração em lote" from the editor's bar, through its widgets: a sector's cheque deletion
// refused in one step, what changes shown first, stored for every account of the sector and
// named on the bar; another program's change meanwhile refuses it all. On both schemas.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/editor/BulkPreview.h"
#include "tests/editor/EditorTestCase.h"
#include "tests/editor/ModalWindow.h"

using namespace Qt::StringLiterals;
using orvanel::test::Stored;
using orvanel::test::WhenModal;

namespace {

using Rows = std::vector<std::vector<std::optional<std::string>>>;

// In the dialog: the sector chosen, "Cheques: Exclusão" marked to refuse, Visualizar.
QStringList RefuseChequeDeletion(QWidget* dialog, const QString& sector) {
    // On its round mark: the button takes clicks on its mark and caption only.
    auto* bySector = dialog->findChild<QRadioButton*>(u"bulkBySector"_s);
    QTest::mouseClick(bySector, Qt::LeftButton, {}, QPoint(6, bySector->height() / 2));
    auto* sectors = dialog->findChild<QComboBox*>(u"bulkSectorCombo"_s);
    sectors->setCurrentIndex(sectors->findText(sector));
    auto* tree = dialog->findChild<QTreeWidget*>(u"bulkPermissionTree"_s);
    tree->setFocus();
    QTreeWidgetItem* cheques = tree->findItems(u"Cheques"_s, Qt::MatchExactly).value(0);
    if (cheques == nullptr) return {};
    tree->setCurrentItem(cheques->child(3));
    QTest::keyClick(tree, Qt::Key_Minus);
    QTest::mouseClick(dialog->findChild<QPushButton*>(u"bulkPreviewButton"_s), Qt::LeftButton);
    QStringList shown = orvanel::test::BulkPreviewLines(dialog);
    if (shown.size() == 1) {  // the summary alone: no account shown
        // What was chosen, for the failure's message.
        shown.append(
            QString::number(sectors->count()) + u' ' + sectors->currentText() + u' ' +
            QString::number(dialog->findChild<QRadioButton*>(u"bulkBySector"_s)->isChecked()));
    }
    return shown;
}

}  // namespace

class TestEditorBulk : public orvanel::test::EditorTestCase {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase_data() { AddSchemaRows(); }
    void refusesOnePermissionToAWholeSector();
    void anotherProgramsChangeRefusesTheWholeChange();
    void listNotReadAfterTheChangeSaysTheAccountsWereStored();

  private:
    void ThreeAccounts() {
        f->Insert({"ANA", {{"CHQ", "SSSSS"}}, "a", "2"});
        f->Insert({"BETO", {{"CHQ", "SSSNS"}}, "b", "3"});
        f->Insert({"CAIO", {{"CHQ", "SSSSS"}}, "c", "4"});
        f->db.Exec("UPDATE setup_i SET setor = IF(USUARIO = 'CAIO', 'CAIXA', 'VENDAS')");
        f->Build();
        f->KeepHistory();
    }
    Rows Cheques() { return f->db.Rows("SELECT USUARIO, CHQ FROM setup_i ORDER BY USUARIO"); }
    // Ctrl+L, the sector VENDAS's cheque deletion refused, `beforeApply`, Aplicar; the dialog
    // closed when it is still open. The preview it showed; empty when it never showed.
    QStringList RefuseChequeDeletionInVendas(const std::function<void()>& beforeApply = {}) {
        bool shown = false;
        QStringList preview;
        WhenModal(
            u"bulkChangeDialog"_s,
            [&](QWidget* dialog) {
                preview = RefuseChequeDeletion(dialog, u"VENDAS"_s);
                if (beforeApply) beforeApply();
                QTest::mouseClick(dialog->findChild<QPushButton*>(u"bulkApplyButton"_s),
                                  Qt::LeftButton);
                // Not applied: closed, so that the checks that follow say what went wrong.
                if (dialog->isVisible()) QTest::keyClick(dialog, Qt::Key_Escape);
            },
            &shown);
        QTest::keyClick(f->editor.get(), Qt::Key_L, Qt::ControlModifier);
        if (!QTest::qWaitFor([&] { return shown; }) ||
            !QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; })) {
            return {};
        }
        return preview;
    }
};

void TestEditorBulk::refusesOnePermissionToAWholeSector() {
    ThreeAccounts();
    QVERIFY(f->Show());
    const QStringList preview = RefuseChequeDeletionInVendas();
    // BETO holds it refused already and is left out.
    QVERIFY2(preview.value(0).startsWith(u"ANA"_s), qPrintable(preview.join(u'|')));
    QCOMPARE(preview, (QStringList{u"ANA: Cheques: Exclusão: S → N"_s,
                                   u"1 de 2 contas muda; 1 já está assim."_s}));
    QCOMPARE(
        Cheques(),
        (Rows{{"ANA", Stored("SSSNS")}, {"BETO", Stored("SSSNS")}, {"CAIO", Stored("SSSSS")}}));
    QCOMPARE(f->db.Rows("SELECT h.login FROM historico_contas h JOIN historico_lotes_contas l ON "
                        "l.historico = h.Codigo"),
             Rows{{"ANA"}});
    QCOMPARE(f->Find<QLabel>(u"messageLabel"_s)->toolTip(),
             u"Alteração em lote gravada: 1 conta alterada"_s);
}

void TestEditorBulk::anotherProgramsChangeRefusesTheWholeChange() {
    ThreeAccounts();
    f->db.Exec("UPDATE setup_i SET CHQ = " + orvanel::test::Hex(Stored("SSSSS")));
    QVERIFY(f->Show());
    bool shown = false;
    QStringList preview;
    QString after;
    WhenModal(
        u"bulkChangeDialog"_s,
        [&](QWidget* dialog) {
            preview = RefuseChequeDeletion(dialog, u"VENDAS"_s);
            f->db.Exec("UPDATE setup_i SET apelido = 'OUTRO' WHERE USUARIO = 'BETO'");
            f->boxes.Expect(QMessageBox::Ok);
            QTest::mouseClick(dialog->findChild<QPushButton*>(u"bulkApplyButton"_s),
                              Qt::LeftButton);
            after = dialog->findChild<QLabel*>(u"bulkSummaryLabel"_s)->text();
            QTest::keyClick(dialog, Qt::Key_Escape);
        },
        &shown);
    QTest::keyClick(f->editor.get(), Qt::Key_L, Qt::ControlModifier);
    QTRY_VERIFY(shown);
    QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
    QCOMPARE(preview.size(), 3);
    QCOMPARE(f->boxes.Shown().size(), std::size_t{1});
    const QString text = f->boxes.Shown().back().text;
    QVERIFY2(text.startsWith(u"Nada foi gravado nas contas"_s), qPrintable(text));
    QVERIFY2(text.contains(u"(BETO)"_s), qPrintable(text));
    QCOMPARE(after, u"A escolha mudou: Visualizar de novo antes de Aplicar."_s);
    QCOMPARE(
        Cheques(),
        (Rows{{"ANA", Stored("SSSSS")}, {"BETO", Stored("SSSSS")}, {"CAIO", Stored("SSSSS")}}));
    QCOMPARE(f->db.Rows("SELECT COUNT(*) FROM historico_contas"), Rows{{"0"}});
}

// The change is stored, then the accounts cannot be read again (another program takes the table
// away at that moment): the box says first that the accounts were stored, never that nothing was.
void TestEditorBulk::listNotReadAfterTheChangeSaysTheAccountsWereStored() {
    ThreeAccounts();
    QVERIFY(f->Show());
    bool away = false;
    f->dm->connection.SetBusyHook([&](bool busy) {
        if (busy && !away && Cheques().at(0).at(1) == Stored("SSSNS")) {
            f->db.Exec("RENAME TABLE setup_i TO setup_i_fora");
            away = true;
        }
    });
    QVERIFY(!RefuseChequeDeletionInVendas([this] { f->boxes.Expect(QMessageBox::Ok); }).empty());
    f->dm->connection.SetBusyHook({});
    QVERIFY(away);
    QCOMPARE(f->boxes.Shown().size(), std::size_t{1});
    const QString text = f->boxes.Shown().back().text;
    QVERIFY2(text.startsWith(u"As contas foram gravadas, mas a lista de contas não pôde ser lida "
                             u"de novo agora (Atualizar o fará). "_s),
             qPrintable(text));
    f->db.Exec("RENAME TABLE setup_i_fora TO setup_i");
    QCOMPARE(
        Cheques(),
        (Rows{{"ANA", Stored("SSSNS")}, {"BETO", Stored("SSSNS")}, {"CAIO", Stored("SSSSS")}}));
    QCOMPARE(f->db.Rows("SELECT login FROM historico_contas"), Rows{{"ANA"}});
}

QTEST_MAIN(TestEditorBulk)
#include "test_editor_bulk.moc"
