// The editor window on the private test server: its form against the catalogue, loading
// accounts into the check boxes, the access cascade, the edit modes and the tool bars.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "desktop/CodePage.h"
#include "desktop/Fonts.h"
#include "desktop/MessageBoxes.h"
#include "editor/CatalogueBoxes.h"
#include "editor/EditorWindow.h"
#include "rights/Catalogue.h"
#include "tests/editor/EditorFixture.h"
#include "tests/editor/EditorTestCase.h"

using namespace Qt::StringLiterals;
using orvanel::data::DataSetState;
using orvanel::desktop::BoxIcon;
using orvanel::desktop::FromCodePage;
using orvanel::desktop::FromUtf8;
using orvanel::test::Account;
using orvanel::test::EditorFixture;
using orvanel::test::Stored;
using orvanel::test::Type;

namespace {

const char* const kPanels[] = {"modulesPanel1", "modulesPanel2", "modulesPanel3",
                               "modulesPanel4", "releasePanel",  "loginPanel"};

// Every flag granted in every column.
Account FullAccount(std::string login) {
    Account account{std::move(login), {}, "segredo", "1"};
    for (const auto& module : orvanel::rights::Catalogue()) {
        account.rights.emplace_back(std::string(module.column), std::string(8, 'S'));
    }
    return account;
}

// The panel a check box stands on (its group's parent).
QWidget* PanelOf(const QCheckBox* box) { return box->parentWidget()->parentWidget(); }

}  // namespace

class TestEditor : public orvanel::test::EditorTestCase {
    Q_OBJECT

  private Q_SLOTS:
    void formFollowsCatalogue();
    void groupTabOrder_data();
    void groupTabOrder();
    void toolButtons_data();
    void toolButtons();
    void loginPanel();
    void bindingRefusesMismatch_data();
    void bindingRefusesMismatch();
    void launch_data();
    void launch();
    void loadsStoredRow_data();
    void loadsStoredRow();
    void emptyTableClearsBoxes();
    void movesReplaceBoxes();
    void movesPastEnds_data();
    void movesPastEnds();
    void showAndActivate();
    void addMode();
    void cancelAfterAdd();
    void changeMode();
    void secondChange();
    void changeOnEmptyTable();
    void cascadeWhileAdding();
    void cascadeFollowsCodeChanges();
    void cascadeIdleWhileChanging();
    void boxesEnabledAgainAfterAddition();
    void deleteAnswered_data();
    void deleteAnswered();
    void deleteWithEnter();
    void refreshKeepsBoxes();
    void closeDropsPendingAccount_data();
    void closeDropsPendingAccount();
    void accelerators_data();
    void accelerators();
    void disabledPanelsTakeNoInput();
    void typedTextIsUpperCase();

  private:
    EditorWindow& Editor() { return *f->editor; }
    void ExpectBrowseLayout(int toolBar2Left = 286);
    void ExpectEditLayout();
    void ExpectPanelsEnabled(bool enabled);
    // Every box checked exactly when its name is in checked.
    void ExpectChecked(const std::set<std::string>& checked);
    void ShowPageOf(const QCheckBox* box);
    QStringList FocusOrder(const QStringList& names);
};

// ---------------------------------------------------------------------------------------------
// Helpers

void TestEditor::ExpectBrowseLayout(int toolBar2Left) {
    QVERIFY(f->Find(u"actionToolBar"_s)->isVisible());
    QVERIFY(f->Find(u"navigationToolBar"_s)->isVisible());
    QVERIFY(!f->Find(u"saveToolBar"_s)->isVisible());
    QCOMPARE(f->Find(u"saveToolBar"_s)->x(), toolBar2Left);
    QCOMPARE(f->EditPanelsEnabled(), std::optional<bool>(false));
}

void TestEditor::ExpectEditLayout() {
    QVERIFY(!f->Find(u"actionToolBar"_s)->isVisible());
    QVERIFY(!f->Find(u"navigationToolBar"_s)->isVisible());
    QVERIFY(f->Find(u"saveToolBar"_s)->isVisible());
    QCOMPARE(f->Find(u"saveToolBar"_s)->x(), 2);
    QCOMPARE(f->EditPanelsEnabled(), std::optional<bool>(true));
}

void TestEditor::ExpectPanelsEnabled(bool enabled) {
    for (const char* panel : kPanels) {
        QVERIFY2(f->Find(QString::fromLatin1(panel))->isEnabled() == enabled, panel);
    }
}

void TestEditor::ExpectChecked(const std::set<std::string>& checked) {
    for (const auto& module : orvanel::rights::Catalogue()) {
        for (int p = 0; p < module.n; ++p) {
            const std::string name(module.flags[static_cast<std::size_t>(p)].box);
            QCheckBox* box = f->Box(name);
            QVERIFY2(box->isChecked() == checked.contains(name), name.c_str());
        }
    }
}

void TestEditor::ShowPageOf(const QCheckBox* box) {
    auto* pages = f->Find<QTabWidget>(u"mainPages"_s);
    auto* modulePages = f->Find<QTabWidget>(u"modulePages"_s);
    QWidget* sheet = PanelOf(box)->parentWidget();
    if (modulePages->indexOf(sheet) >= 0) {
        pages->setCurrentIndex(0);
        modulePages->setCurrentWidget(sheet);
    } else {
        pages->setCurrentWidget(sheet);
    }
    QVERIFY(box->isVisible());
}

// The named widgets in the order the Tab key visits them.
QStringList TestEditor::FocusOrder(const QStringList& names) {
    QStringList order;
    QWidget* start = &Editor();
    for (QWidget* w = start->nextInFocusChain(); w != start; w = w->nextInFocusChain()) {
        if (names.contains(w->objectName()) && !order.contains(w->objectName())) {
            order << w->objectName();
        }
    }
    return order;
}

// ---------------------------------------------------------------------------------------------
// The form

void TestEditor::formFollowsCatalogue() {
    EditorWindow& editor = f->Build();
    QCOMPARE(editor.findChildren<QCheckBox*>().size(), 103);
    auto* pages = f->Find<QTabWidget>(u"mainPages"_s);
    auto* modulePages = f->Find<QTabWidget>(u"modulePages"_s);
    QCOMPARE(pages->count(), 2);
    QCOMPARE(pages->widget(0)->objectName(), u"modulesPage"_s);
    QCOMPARE(pages->tabText(0), u"Módulos"_s);
    QCOMPARE(pages->widget(1)->objectName(), u"releasePage"_s);
    QCOMPARE(pages->tabText(1), u"Senhas de Liberação"_s);
    const QStringList sheets{u"modulesSheet1"_s, u"modulesSheet2"_s, u"modulesSheet3"_s,
                             u"modulesSheet4"_s};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(modulePages->widget(i)->objectName(), sheets[i]);
        QCOMPARE(modulePages->tabText(i), u"    "_s + QString::number(i + 1));
    }

    for (const auto& module : orvanel::rights::Catalogue()) {
        auto* group = f->Find<QGroupBox>(FromUtf8(module.groupBox));
        QVERIFY2(group, module.groupBox.data());
        QCOMPARE(group->title(), FromUtf8(module.caption));
        QWidget* panel = group->parentWidget();
        QCOMPARE(panel->objectName(), FromUtf8(module.panel));
        if (module.page == 0) {
            QCOMPARE(pages->indexOf(panel->parentWidget()), 1);
        } else {
            QCOMPARE(modulePages->indexOf(panel->parentWidget()), module.page - 1);
        }
        std::vector<QCheckBox*> byPosition;
        for (int p = 0; p < module.n; ++p) {
            const auto& flag = module.flags[static_cast<std::size_t>(p)];
            QCheckBox* box = f->Box(flag.box);
            QVERIFY2(box, flag.box.data());
            QCOMPARE(box->parentWidget(), group);
            QCOMPARE(box->text(), FromUtf8(flag.caption));
            QVERIFY(!box->isChecked());
            byPosition.push_back(box);
        }
        // Top to bottom in position order, except the clients' "Exclusão" (position 5), third.
        std::vector<QCheckBox*> onScreen = byPosition;
        std::sort(onScreen.begin(), onScreen.end(),
                  [](const QCheckBox* a, const QCheckBox* b) { return a->y() < b->y(); });
        if (module.column == "CLI") {
            std::rotate(byPosition.begin() + 2, byPosition.begin() + 4, byPosition.end());
        }
        QVERIFY2(onScreen == byPosition, module.column.data());
    }
    QCOMPARE(orvanel::editor::BindCatalogueBoxes(editor).size(),
             orvanel::rights::Catalogue().size());
}

void TestEditor::groupTabOrder_data() {
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QStringList>("groups");
    QTest::newRow("page 1") << u"modulesPanel1"_s
                            << QStringList{u"suppliersGroup"_s, u"employeesGroup"_s,
                                           u"clientsGroup"_s,   u"branchesGroup"_s,
                                           u"revenueGroup"_s,   u"dependantsGroup"_s};
    QTest::newRow("page 2") << u"modulesPanel2"_s
                            << QStringList{u"groupsGroup"_s,   u"brandsGroup"_s,
                                           u"quotesGroup"_s,   u"productEntryGroup"_s,
                                           u"productsGroup"_s, u"subgroupsGroup"_s};
    QTest::newRow("page 3") << u"modulesPanel3"_s
                            << QStringList{u"registrationGroup"_s,     u"writeOffsGroup"_s,
                                           u"cardRegistrationGroup"_s, u"cardTypesGroup"_s,
                                           u"cashDeskGroup"_s,         u"transfersGroup"_s};
    QTest::newRow("page 4") << u"modulesPanel4"_s
                            << QStringList{u"chequesGroup"_s, u"filmServicesGroup"_s,
                                           u"filmSizesGroup"_s, u"filmDevelopingGroup"_s,
                                           u"paymentTermsGroup"_s};
}

void TestEditor::groupTabOrder() {
    QFETCH(QString, panel);
    QFETCH(QStringList, groups);
    f->Build();
    QStringList visited;
    QWidget* start = &Editor();
    for (QWidget* w = start->nextInFocusChain(); w != start; w = w->nextInFocusChain()) {
        auto* box = qobject_cast<QCheckBox*>(w);
        if (box == nullptr || PanelOf(box)->objectName() != panel) continue;
        const QString group = box->parentWidget()->objectName();
        if (visited.isEmpty() || visited.last() != group) visited << group;
    }
    QCOMPARE(visited, groups);
}

void TestEditor::toolButtons_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("bar");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("picture");
    const auto row = [](const char* button, const char* bar, const QString& caption,
                        const QString& hint, int width, const char* picture) {
        QTest::newRow(button) << QString::fromLatin1(button) << QString::fromLatin1(bar) << caption
                              << hint << width
                              << u":/editor/images/"_s + QString::fromLatin1(picture);
    };
    row("addButton", "actionToolBar", u"    &Incluir      "_s, u"Incluir"_s, 71, "00-incluir.png");
    row("changeButton", "actionToolBar", u"&Altera"_s, u"Alterar Dados"_s, 71, "01-altera.png");
    row("deleteButton", "actionToolBar", u"&Excluir"_s, u"Excluir"_s, 71, "02-excluir.png");
    row("reloadButton", "actionToolBar", u"A&tualizar"_s, u"Atualizar Dados"_s, 71,
        "06-atualizar.png");
    row("firstButton", "navigationToolBar", u"   Primeiro   "_s, u"Primeiro Registro (Ctrl+Home)"_s,
        62, "08-primeiro.png");
    row("priorButton", "navigationToolBar", u"Anteriror"_s, u"Registro Anterior (Ctrl+PgUp)"_s, 62,
        "09-anterior.png");
    row("nextButton", "navigationToolBar", u"Próximo"_s, u"Próximo Registro (Ctrl+PgDn)"_s, 62,
        "10-proximo.png");
    row("lastButton", "navigationToolBar", u"Último"_s, u"Último Registro (Ctrl+End)"_s, 62,
        "11-ultimo.png");
    row("closeButton", "navigationToolBar", u"&Fechar"_s, u"Fechar Formulário"_s, 62,
        "07-fechar.png");
    row("cancelButton", "saveToolBar", u"Ca&ncelar"_s, u"Cancelar Dados"_s, 67, "04-cancelar.png");
    row("saveButton", "saveToolBar", u"    &Salvar    "_s, u"Salvar"_s, 67, "03-salvar.png");
}

void TestEditor::toolButtons() {
    QFETCH(QString, button);
    QFETCH(QString, bar);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    QFETCH(int, width);
    QFETCH(QString, picture);
    f->Build();
    auto* tool = f->Find<QToolButton>(button);
    QVERIFY(tool);
    QCOMPARE(tool->parentWidget()->objectName(), bar);
    QCOMPARE(tool->text(), caption);
    QCOMPARE(tool->toolTip(), hint);
    QCOMPARE(tool->size(), QSize(width, 60));
    QCOMPARE(tool->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    QVERIFY(tool->autoRaise());
    QCOMPARE(tool->iconSize(), QSize(40, 40));
    // The picture of its index in the image list (pixmaps hold premultiplied colours).
    const QImage expected = QImage(picture).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(expected.size(), QSize(40, 40));
    QCOMPARE(
        tool->icon().pixmap(40, 40).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
        expected);
}

void TestEditor::loginPanel() {
    f->Build();
    auto* password = f->Find<QLineEdit>(u"passwordEdit"_s);
    password->setText(u"abc"_s);
    QCOMPARE(password->displayText(), QString(3, QChar(0x00B7)));
    QCOMPARE(password->cursor().shape(), Qt::PointingHandCursor);
    auto* sector = f->Find<QComboBox>(u"sectorCombo"_s);
    QVERIFY(sector->isEditable());
    QCOMPARE(sector->count(), 3);
    QCOMPARE(sector->itemText(0), u"GERENCIAL"_s);
    QCOMPARE(sector->itemText(1), u"OPERACIONAL"_s);
    QCOMPARE(sector->itemText(2), u"VENDAS"_s);
    QCOMPARE(sector->currentText(), QString());
    QCOMPARE(sector->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(f->Find(u"employeeCombo"_s)->isHidden());
    QCOMPARE(f->Find(u"employeeCombo"_s)->pos(), QPoint(436, 19));
    QVERIFY(!f->Find(u"loginPanel"_s)->isEnabled());
    QCOMPARE(f->Find<QLabel>(u"sectorLabel"_s)->text(), u"Tipo de Setor"_s);
    QVERIFY(f->Find<QLabel>(u"sectorLabel"_s)->font().bold());
    QCOMPARE(f->Find<QLabel>(u"sectorLabel"_s)->font().pixelSize(), 11);
    QCOMPARE(password->font().pixelSize(), 13);
    QCOMPARE(f->Box("cbxCliAcesso")->font().pixelSize(), 11);
    QVERIFY(!f->Box("cbxCliAcesso")->font().bold());
    QVERIFY(f->Find<QGroupBox>(u"clientsGroup"_s)->font().bold());
    QCOMPARE(
        FocusOrder({u"loginEdit"_s, u"passwordEdit"_s, u"sectorCombo"_s, u"employeeCombo"_s}),
        (QStringList{u"passwordEdit"_s, u"sectorCombo"_s, u"loginEdit"_s, u"employeeCombo"_s}));
}

void TestEditor::bindingRefusesMismatch_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("none") << QString();
    QTest::newRow("box missing") << u"missing"_s;
    QTest::newRow("box unknown to the catalogue") << u"extra"_s;
    QTest::newRow("box in another group") << u"moved"_s;
    QTest::newRow("name twice") << u"twice"_s;
}

void TestEditor::bindingRefusesMismatch() {
    QFETCH(QString, fault);
    QWidget form;
    std::map<std::string, QGroupBox*> groups;
    for (const auto& module : orvanel::rights::Catalogue()) {
        auto* group = new QGroupBox(&form);
        group->setObjectName(FromUtf8(module.groupBox));
        groups[std::string(module.column)] = group;
        for (int p = 0; p < module.n; ++p) {
            const auto& flag = module.flags[static_cast<std::size_t>(p)];
            if (fault == u"missing"_s && flag.box == "cbxRfsRel") continue;
            QWidget* parent = fault == u"moved"_s && flag.box == "cbxCliInc"
                                  ? static_cast<QWidget*>(groups["CLI"]->parentWidget())
                                  : group;
            (new QCheckBox(parent))->setObjectName(FromUtf8(flag.box));
        }
    }
    if (fault == u"extra"_s) (new QCheckBox(groups["UTI"]))->setObjectName(u"cbxNovo"_s);
    if (fault == u"twice"_s) (new QCheckBox(groups["UTI"]))->setObjectName(u"cbxCopia"_s);

    if (fault.isEmpty()) {
        const auto bound = orvanel::editor::BindCatalogueBoxes(form);
        QCOMPARE(bound.size(), std::size_t{24});
        QCOMPARE(bound.front().Access()->objectName(), u"cbxCliAcesso"_s);
        QCOMPARE(bound.front().boxes[4]->objectName(), u"cbxCliexc"_s);
        QCOMPARE(bound.back().Access(), nullptr);
        QCOMPARE(bound.back().Dependents().size(), std::size_t{0});
    } else {
        QVERIFY_THROWS_EXCEPTION(std::logic_error, orvanel::editor::BindCatalogueBoxes(form));
    }
}

// ---------------------------------------------------------------------------------------------
// Creation: the launch check and the caption

void TestEditor::launch_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("refusal");  // title of the box, empty when accepted
    QTest::addColumn<QString>("operatorName");
    const QString token = orvanel::test::kToken;
    const QString erro = u"ERRO"_s;
    const QString init = u"Erro de Inicialização"_s;
    QTest::newRow("accepted") << QStringList{u"Orvanel"_s, token, u"GERENTE"_s} << token
                              << QString() << u"GERENTE"_s;
    QTest::newRow("extra arguments")
        << QStringList{u"Orvanel"_s, token, u"GERENTE"_s, u"x"_s, u"y"_s} << token << QString()
        << u"GERENTE"_s;
    QTest::newRow("operator of blanks")
        << QStringList{u"Orvanel"_s, token, u"   "_s} << token << QString() << u"   "_s;
    QTest::newRow("no arguments") << QStringList{u"Orvanel"_s} << token << erro << QString();
    QTest::newRow("token in another case")
        << QStringList{u"Orvanel"_s, token.toLower(), u"GERENTE"_s} << token << erro << QString();
    QTest::newRow("token with a blank")
        << QStringList{u"Orvanel"_s, token + u" "_s, u"GERENTE"_s} << token << erro << QString();
    QTest::newRow("empty token setting")
        << QStringList{u"Orvanel"_s, QString(), u"GERENTE"_s} << QString() << erro << QString();
    QTest::newRow("no operator") << QStringList{u"Orvanel"_s, token} << token << init << QString();
    QTest::newRow("empty operator")
        << QStringList{u"Orvanel"_s, token, QString()} << token << init << QString();
}

void TestEditor::launch() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, token);
    QFETCH(QString, refusal);
    QFETCH(QString, operatorName);
    f->settings.launchToken = orvanel::desktop::ToCodePage(token);
    if (!refusal.isEmpty()) f->boxes.Expect(QMessageBox::Ok);
    EditorWindow& editor = f->Build(arguments);
    QCOMPARE(editor.LaunchRefused(), !refusal.isEmpty());
    QVERIFY(!editor.isVisible());
    if (refusal.isEmpty()) {
        QVERIFY(f->boxes.Shown().empty());
        QCOMPARE(editor.windowTitle(), u"Atualizado 10-08-2021 - 19:30  - Nome do Usuario : "_s +
                                           operatorName + u" - "_s + orvanel::test::kCompany);
        return;
    }
    QCOMPARE(f->boxes.Shown().size(), std::size_t{1});
    const auto& box = f->boxes.Shown().front();
    QCOMPARE(box.title, refusal);
    QCOMPARE(box.text, refusal == u"ERRO"_s
                           ? u"Este aplicativo só pode ser executado pelos sofwares da Quelvar "
                             u"Sistemas."_s
                           : u"Este sistema só pode ser executado através dos aplicativos da "
                             u"QUELVAR SISTEMAS."_s);
    QCOMPARE(box.icon, BoxIcon::Exclamation);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(!editor.windowTitle().startsWith(u"Atualizado"_s));
}

// ---------------------------------------------------------------------------------------------
// Loading an account

void TestEditor::loadsStoredRow_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QStringList>("checked");
    QTest::newRow("shorter than the module")
        << u"CLI"_s << QByteArray("SS") << QStringList{u"cbxCliAcesso"_s, u"cbxCliInc"_s};
    QTest::newRow("longer than the module")
        << u"FOR_"_s << QByteArray("SSSSSSSS")
        << QStringList{u"cbxForAcesso"_s, u"cbxForInc"_s, u"cbxForAtu"_s, u"cbxForRel"_s};
    QTest::newRow("lower-case s") << u"GRU"_s << QByteArray("sSs") << QStringList{u"cbxGruInc"_s};
    QTest::newRow("other characters")
        << u"TRF"_s << QByteArray("SX?n") << QStringList{u"cbxTranAcesso"_s};
    QTest::newRow("clients position 5")
        << u"CLI"_s << QByteArray("NNNNS") << QStringList{u"cbxCliexc"_s};
    QTest::newRow("clients four flags")
        << u"CLI"_s << QByteArray("SSSS")
        << QStringList{u"cbxCliAcesso"_s, u"cbxCliInc"_s, u"cbxCliAtu"_s, u"cbxCliRel"_s};
    QTest::newRow("utilities position 6")
        << u"UTI"_s << QByteArray("NNNNNS") << QStringList{u"cbxCorrigir"_s};
    QTest::newRow("access refused, others granted")
        << u"PRO"_s << QByteArray("NSSSS")
        << QStringList{u"cbxProInc"_s, u"cbxProExc"_s, u"cbxProAtu"_s, u"cbxProRel"_s};
    QTest::newRow("empty column") << u"CAI"_s << QByteArray() << QStringList{};
}

void TestEditor::loadsStoredRow() {
    QFETCH(QString, column);
    QFETCH(QByteArray, plain);
    QFETCH(QStringList, checked);
    f->Insert({"ANA", {{column.toStdString(), plain.toStdString()}}, "segredo", "1"});
    QVERIFY(f->Show());

    std::set<std::string> expected;
    for (const QString& name : checked) expected.insert(name.toStdString());
    ExpectChecked(expected);
    // Browsing: the cascade leaves every box enabled, the panels alone refuse the clicks.
    for (QCheckBox* box : Editor().findChildren<QCheckBox*>()) {
        QVERIFY2(box->isEnabledTo(PanelOf(box)), qPrintable(box->objectName()));
    }
    // The password box holds the stored, scrambled value.
    QCOMPARE(f->Find<QLineEdit>(u"passwordEdit"_s)->text(), FromCodePage(Stored("segredo")));
}

void TestEditor::emptyTableClearsBoxes() {
    QVERIFY(f->Show());
    f->Click("addButton");
    ExpectChecked([] {
        std::set<std::string> all;
        for (const auto& m : orvanel::rights::Catalogue())
            for (int p = 0; p < m.n; ++p) all.insert(std::string(m.flags[std::size_t(p)].box));
        return all;
    }());
    f->Click("cancelButton");
    ExpectChecked({});
    QCOMPARE(f->Find<QLineEdit>(u"passwordEdit"_s)->text(), QString());
}

void TestEditor::movesReplaceBoxes() {
    f->Insert(FullAccount("ANA"));
    f->Insert({"BETO", {}, "outra", "2"});
    QVERIFY(f->Show());
    QVERIFY(f->Box("cbxCorrigir")->isChecked());
    QVERIFY(f->Box("cbxCliexc")->isChecked());
    f->Click("nextButton");
    QCOMPARE(f->Find<QLineEdit>(u"loginEdit"_s)->text(), u"BETO"_s);
    ExpectChecked({});
    QCOMPARE(f->Find<QLineEdit>(u"passwordEdit"_s)->text(), FromCodePage(Stored("outra")));
}

void TestEditor::movesPastEnds_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("presses");
    QTest::addColumn<QString>("login");
    QTest::newRow("Primeiro on the first") << u"firstButton"_s << 1 << u"ANA"_s;
    QTest::newRow("Anteriror on the first") << u"priorButton"_s << 1 << u"ANA"_s;
    QTest::newRow("Próximo past the last") << u"nextButton"_s << 3 << u"CAIO"_s;
    QTest::newRow("Último twice") << u"lastButton"_s << 2 << u"CAIO"_s;
}

void TestEditor::movesPastEnds() {
    QFETCH(QString, button);
    QFETCH(int, presses);
    QFETCH(QString, login);
    f->Insert({"CAIO", {{"UTI", "SNNNNN"}}, "c", "3"});
    f->Insert({"ANA", {{"UTI", "SNNNNN"}}, "a", "1"});
    f->Insert({"BETO", {{"UTI", "SNNNNN"}}, "b", "2"});
    QVERIFY(f->Show());
    auto* tool = f->Find<QToolButton>(button);
    for (int i = 0; i < presses; ++i) {
        // A change the operator could not have made; the reload at each press undoes it.
        f->Box("cbxPermissoes")->setChecked(false);
        QTest::mouseClick(tool, Qt::LeftButton);
        QVERIFY(f->Box("cbxPermissoes")->isChecked());
    }
    QCOMPARE(f->Find<QLineEdit>(u"loginEdit"_s)->text(), login);
}

// ---------------------------------------------------------------------------------------------
// The edit modes

void TestEditor::showAndActivate() {
    f->Insert({"BETA", {}, "", "2"});
    f->Insert({"alfa", {}, "", "1"});
    f->Insert({"\xC1gata", {{"CLI", "S"}}, "", "1"});
    f->Build();
    QCOMPARE(f->Find<QTabWidget>(u"modulePages"_s)->currentIndex(), 2);  // as declared
    QVERIFY(f->Find(u"saveToolBar"_s)->isVisibleTo(&Editor()));
    QVERIFY(f->Show());
    QCOMPARE(f->ShownMode(), DataSetState::Browse);
    QCOMPARE(f->Find<QTabWidget>(u"mainPages"_s)->currentWidget()->objectName(), u"modulesPage"_s);
    QCOMPARE(f->Find<QTabWidget>(u"modulePages"_s)->currentWidget()->objectName(),
             u"modulesSheet1"_s);
    ExpectBrowseLayout(464);  // saveToolBar keeps its declared place until a mode ends
    ExpectPanelsEnabled(false);
    QVERIFY(f->Find(u"employeeCombo"_s)->isHidden());
    // The login box shows letters in capitals, as an upper-case edit box of Windows does.
    QCOMPARE(f->Find<QLineEdit>(u"loginEdit"_s)->text(), u"ÁGATA"_s);
    ExpectChecked({"cbxCliAcesso"});
}

void TestEditor::addMode() {
    f->Insert({"BETO", {}, "b", "2"});
    QVERIFY(f->Show());
    f->Click("addButton");
    QCOMPARE(f->ShownMode(), DataSetState::Insert);
    ExpectEditLayout();
    ExpectPanelsEnabled(true);
    for (QCheckBox* box : Editor().findChildren<QCheckBox*>()) QVERIFY(box->isChecked());
    QVERIFY(f->Find(u"loginEdit"_s)->isHidden());
    auto* lookup = f->Find<QComboBox>(u"employeeCombo"_s);
    QVERIFY(lookup->isVisible());
    QCOMPARE(lookup->x(), 5);
    QCOMPARE(lookup->currentText(), QString());
    QCOMPARE(lookup->count(), 3);  // the active employees
    QCOMPARE(f->Find<QLineEdit>(u"passwordEdit"_s)->text(), QString());
    QCOMPARE(QApplication::focusWidget(), lookup);  // an addition starts with the employee
}

void TestEditor::cancelAfterAdd() {
    f->Insert({"BETO", {{"CLI", "SNNNN"}}, "b", "2"});
    QVERIFY(f->Show());
    f->Click("addButton");
    f->Click("cancelButton");
    QCOMPARE(f->ShownMode(), DataSetState::Browse);
    ExpectBrowseLayout();
    ExpectPanelsEnabled(false);
    ExpectChecked({"cbxCliAcesso"});
    // The employee box belongs to the addition: browsing shows the login box again.
    QVERIFY(f->Find(u"loginEdit"_s)->isVisible());
    QVERIFY(f->Find(u"employeeCombo"_s)->isHidden());
    QCOMPARE(f->Find(u"employeeCombo"_s)->x(), 5);
    QCOMPARE(f->AccountCount(), 1);
    QCOMPARE(f->Accounts().RecordCount(), 1);
    f->Click("addButton");
    QCOMPARE(f->ShownMode(), DataSetState::Insert);
    ExpectEditLayout();
}

void TestEditor::changeMode() {
    f->Insert({"BETO", {{"CLI", "SNSNS"}}, "b", "2"});
    QVERIFY(f->Show());
    f->Click("changeButton");
    QCOMPARE(f->ShownMode(), DataSetState::Edit);
    ExpectEditLayout();
    ExpectPanelsEnabled(true);
    ExpectChecked({"cbxCliAcesso", "cbxCliAtu", "cbxCliexc"});
    QVERIFY(!f->Find(u"loginEdit"_s)->isEnabled());
    QVERIFY(f->Find(u"loginEdit"_s)->isVisible());
    QCOMPARE(f->Find<QLineEdit>(u"passwordEdit"_s)->text(), QString());
    QCOMPARE(QApplication::focusWidget(), f->Find(u"passwordEdit"_s));
}

void TestEditor::secondChange() {
    f->Insert({"BETO", {}, "b", "2"});
    QVERIFY(f->Show());
    f->Click("changeButton");
    f->Click("cancelButton");
    ExpectBrowseLayout();
    QVERIFY(!f->Find(u"loginEdit"_s)->isEnabledTo(f->Find(u"loginPanel"_s)));
    f->Find(u"mainPages"_s)->setFocus();
    f->Click("changeButton");
    QCOMPARE(f->ShownMode(), DataSetState::Edit);
    ExpectEditLayout();
    QVERIFY(!f->Find(u"loginEdit"_s)->isEnabled());
    QCOMPARE(QApplication::focusWidget(), f->Find(u"passwordEdit"_s));
}

void TestEditor::changeOnEmptyTable() {
    QVERIFY(f->Show());
    f->Click("changeButton");
    // A change on a table without rows inserts, and the cascade acts on the cleared boxes.
    QCOMPARE(f->ShownMode(), DataSetState::Insert);
    ExpectEditLayout();
    ExpectChecked({});
    for (const auto& module : orvanel::editor::BindCatalogueBoxes(Editor())) {
        if (module.Access()) QVERIFY(module.Access()->isEnabled());
        for (QCheckBox* box : module.Dependents()) {
            QVERIFY2(!box->isEnabled(), qPrintable(box->objectName()));
        }
    }
    QVERIFY(f->Box("cbxCorrigir")->isEnabled());
    QCOMPARE(QApplication::focusWidget(), f->Find(u"passwordEdit"_s));
}

// ---------------------------------------------------------------------------------------------
// The access cascade

void TestEditor::cascadeWhileAdding() {
    f->Insert({"BETO", {}, "b", "2"});
    QVERIFY(f->Show());
    f->Click("addButton");
    QCheckBox* access = f->Box("cbxCliAcesso");
    const std::vector<QCheckBox*> dependents{f->Box("cbxCliInc"), f->Box("cbxCliexc"),
                                             f->Box("cbxCliAtu"), f->Box("cbxCliRel")};
    ShowPageOf(access);
    QTest::mouseClick(dependents[0], Qt::LeftButton);
    QVERIFY(!dependents[0]->isChecked());

    QTest::mouseClick(access, Qt::LeftButton);
    QVERIFY(!access->isChecked());
    for (QCheckBox* box : dependents) {
        QVERIFY(!box->isChecked());
        QVERIFY(!box->isEnabled());
    }
    // Other modules and the release rights keep their state.
    QVERIFY(f->Box("cbxForInc")->isChecked() && f->Box("cbxForInc")->isEnabled());
    QVERIFY(f->Box("cbxPermissoes")->isChecked() && f->Box("cbxPermissoes")->isEnabled());

    QTest::mouseClick(access, Qt::LeftButton);
    for (QCheckBox* box : dependents) {
        QVERIFY(box->isChecked());
        QVERIFY(box->isEnabled());
    }
}

void TestEditor::cascadeFollowsCodeChanges() {
    QVERIFY(f->Show());
    f->Click("changeButton");  // inserting: the loaded, empty row disabled the dependents
    QVERIFY(!f->Box("cbxRfsRel")->isEnabled());
    for (QCheckBox* box : Editor().findChildren<QCheckBox*>()) box->setChecked(true);
    for (QCheckBox* box : Editor().findChildren<QCheckBox*>()) {
        QVERIFY2(box->isChecked() && box->isEnabled(), qPrintable(box->objectName()));
    }
    // Setting a box to the state it already has runs nothing.
    f->Box("cbxCliInc")->setChecked(false);
    f->Box("cbxCliAcesso")->setChecked(true);
    QVERIFY(!f->Box("cbxCliInc")->isChecked());
}

void TestEditor::cascadeIdleWhileChanging() {
    f->Insert(FullAccount("ANA"));
    QVERIFY(f->Show());
    f->Click("changeButton");
    QCheckBox* access = f->Box("cbxCliAcesso");
    QTest::mouseClick(access, Qt::LeftButton);
    QVERIFY(!access->isChecked());
    for (const char* name : {"cbxCliInc", "cbxCliexc", "cbxCliAtu", "cbxCliRel"}) {
        QVERIFY(f->Box(name)->isChecked());
        QVERIFY(f->Box(name)->isEnabled());
    }
    QTest::mouseClick(f->Box("cbxCliInc"), Qt::LeftButton);
    QVERIFY(!f->Box("cbxCliInc")->isChecked());
}

// An addition's cascade must not keep boxes disabled once the addition is over: while another
// account is changed every flag can still be granted or refused.
void TestEditor::boxesEnabledAgainAfterAddition() {
    f->Insert({"BETO", {}, "b", "2"});
    QVERIFY(f->Show());
    f->Click("addButton");
    QTest::mouseClick(f->Box("cbxCliAcesso"), Qt::LeftButton);
    QVERIFY(!f->Box("cbxCliInc")->isEnabled());
    f->Click("cancelButton");
    for (QCheckBox* box : Editor().findChildren<QCheckBox*>()) {
        QVERIFY2(box->isEnabledTo(PanelOf(box)), qPrintable(box->objectName()));
    }
    f->Click("changeButton");
    QVERIFY(f->Box("cbxCliInc")->isEnabled());
    QTest::mouseClick(f->Box("cbxCliInc"), Qt::LeftButton);
    QVERIFY(f->Box("cbxCliInc")->isChecked());
    f->Click("cancelButton");
    f->Click("addButton");
    QVERIFY(f->Box("cbxCliInc")->isChecked() && f->Box("cbxCliInc")->isEnabled());
}

// ---------------------------------------------------------------------------------------------
// Deleting, refreshing, closing

void TestEditor::deleteAnswered_data() {
    QTest::addColumn<int>("accounts");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("left");
    QTest::addColumn<QString>("shown");
    QTest::newRow("Yes") << 2 << int(QMessageBox::Yes) << 1 << u"BETO"_s;
    QTest::newRow("No") << 2 << int(QMessageBox::No) << 2 << u"ANA"_s;
    QTest::newRow("Yes on the last") << 1 << int(QMessageBox::Yes) << 0 << QString();
    QTest::newRow("Yes on an empty table") << 0 << int(QMessageBox::Yes) << 0 << QString();
}

void TestEditor::deleteAnswered() {
    QFETCH(int, accounts);
    QFETCH(int, answer);
    QFETCH(int, left);
    QFETCH(QString, shown);
    if (accounts >= 1) f->Insert({"ANA", {{"UTI", "SSSSSS"}}, "a", "1"});
    if (accounts >= 2) f->Insert({"BETO", {{"UTI", "NNNNNS"}}, "b", "2"});
    QVERIFY(f->Show());
    f->Box("cbxPermissoes")->setChecked(!f->Box("cbxPermissoes")->isChecked());
    const bool flipped = f->Box("cbxPermissoes")->isChecked();

    f->boxes.Expect(QMessageBox::StandardButton(answer));
    if (accounts == 0) f->boxes.Expect(QMessageBox::Ok);  // the data set's error
    f->Click("deleteButton");
    const auto& question = f->boxes.Shown().at(0);
    QCOMPARE(question.title, u"Atenção"_s);
    QCOMPARE(question.text, u"Deseja excluir este Usuário?"_s);
    QCOMPARE(question.icon, BoxIcon::Question);
    QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(question.defaultButton, QMessageBox::No);
    QCOMPARE(f->AccountCount(), left);
    QCOMPARE(f->Find<QLineEdit>(u"loginEdit"_s)->text(), shown);
    if (accounts == 0) {
        // The error ends the handler: the boxes are not reloaded.
        QCOMPARE(f->boxes.Shown().at(1).title, u"Orvanel"_s);
        QCOMPARE(f->boxes.Shown().at(1).icon, BoxIcon::Stop);
        QCOMPARE(f->Box("cbxPermissoes")->isChecked(), flipped);
    } else {
        QCOMPARE(f->boxes.Shown().size(), std::size_t{1});
        QCOMPARE(f->Box("cbxPermissoes")->isChecked(), shown == u"ANA"_s);
    }
}

// Enter in the program's own question box takes its default button, No.
void TestEditor::deleteWithEnter() {
    f->Insert({"ANA", {}, "a", "1"});
    orvanel::desktop::QtMessageBoxService qtBoxes;
    f->Build(EditorFixture::LaunchArguments(), &qtBoxes);
    QVERIFY(f->Show());
    QString question;
    QStringList answers;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            poll.stop();
            question = box->text();
            for (auto button : {QMessageBox::Yes, QMessageBox::No}) {
                if (QAbstractButton* shown = box->button(button)) answers << shown->text();
            }
            QTest::keyClick(box, Qt::Key_Return);
        }
    });
    poll.start();
    f->Click("deleteButton");
    QCOMPARE(question, u"Deseja excluir este Usuário?"_s);
    QCOMPARE(answers, QStringList({u"&Sim"_s, u"&Não"_s}));
    QCOMPARE(f->AccountCount(), 1);
    QCOMPARE(f->Accounts().RecordCount(), 1);
}

void TestEditor::refreshKeepsBoxes() {
    f->Insert({"ANA", {{"CLI", "SSSSS"}}, "a", "1"});
    QVERIFY(f->Show());
    f->db.Exec("UPDATE setup_i SET CLI = " + orvanel::test::Hex(Stored("NNNNN")));
    f->Click("reloadButton");
    QCOMPARE(f->Accounts().FieldByName("CLI").AsString(), Stored("NNNNN"));
    QVERIFY(f->Box("cbxCliAcesso")->isChecked());
    f->Click("firstButton");
    QVERIFY(!f->Box("cbxCliAcesso")->isChecked());
}

void TestEditor::closeDropsPendingAccount_data() {
    QTest::addColumn<bool>("adding");
    QTest::newRow("Fechar while browsing") << false;
    QTest::newRow("title-bar close while adding") << true;
}

void TestEditor::closeDropsPendingAccount() {
    QFETCH(bool, adding);
    f->Insert({"ANA", {}, "a", "1"});
    QVERIFY(f->Show());
    if (adding) {
        f->Click("addButton");
        QVERIFY(Editor().close());
    } else {
        f->Click("closeButton");
    }
    QVERIFY(!Editor().isVisible());
    QVERIFY(!f->Accounts().Active());
    QVERIFY(!f->accounts->Employees().Active());
    QCOMPARE(f->AccountCount(), 1);
}

// ---------------------------------------------------------------------------------------------
// Keys and disabled panels

void TestEditor::accelerators_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("adding");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("pressed");
    QTest::addColumn<int>("answer");  // to the box the press shows, NoButton for none
    const int none = QMessageBox::NoButton;
    QTest::newRow("Alt+I browsing") << int(Qt::Key_I) << false << u"addButton"_s << true << none;
    QTest::newRow("Alt+I adding") << int(Qt::Key_I) << true << u"addButton"_s << false << none;
    QTest::newRow("Alt+A browsing") << int(Qt::Key_A) << false << u"changeButton"_s << true << none;
    QTest::newRow("Alt+A adding") << int(Qt::Key_A) << true << u"changeButton"_s << false << none;
    QTest::newRow("Alt+E browsing")
        << int(Qt::Key_E) << false << u"deleteButton"_s << true << int(QMessageBox::No);
    QTest::newRow("Alt+E adding") << int(Qt::Key_E) << true << u"deleteButton"_s << false << none;
    QTest::newRow("Alt+T browsing") << int(Qt::Key_T) << false << u"reloadButton"_s << true << none;
    QTest::newRow("Alt+F browsing") << int(Qt::Key_F) << false << u"closeButton"_s << true << none;
    QTest::newRow("Alt+F adding") << int(Qt::Key_F) << true << u"closeButton"_s << false << none;
    QTest::newRow("Alt+N adding") << int(Qt::Key_N) << true << u"cancelButton"_s << true << none;
    QTest::newRow("Alt+N browsing")
        << int(Qt::Key_N) << false << u"cancelButton"_s << false << none;
    QTest::newRow("Alt+S adding") << int(Qt::Key_S) << true << u"saveButton"_s << true
                                  << int(QMessageBox::Ok);
    QTest::newRow("Alt+S browsing") << int(Qt::Key_S) << false << u"saveButton"_s << false << none;
}

void TestEditor::accelerators() {
    QFETCH(int, key);
    QFETCH(bool, adding);
    QFETCH(QString, button);
    QFETCH(bool, pressed);
    QFETCH(int, answer);
    f->Insert({"ANA", {}, "a", "1"});
    QVERIFY(f->Show());
    if (adding) f->Click("addButton");
    if (answer != QMessageBox::NoButton) f->boxes.Expect(QMessageBox::StandardButton(answer));
    QSignalSpy clicks(f->Find<QToolButton>(button), &QToolButton::clicked);
    QTest::keyClick(&Editor(), Qt::Key(key), Qt::AltModifier);
    if (pressed) {
        QTRY_COMPARE(clicks.count(), 1);
    } else {
        QVERIFY(!clicks.wait(300));
    }
}

void TestEditor::disabledPanelsTakeNoInput() {
    f->Insert({"ANA", {{"CLI", "SNNNN"}}, "a", "1"});
    QVERIFY(f->Show());
    for (const char* name : {"cbxCliAcesso", "cbxCliInc", "cbxPermissoes"}) {
        QCheckBox* box = f->Box(name);
        ShowPageOf(box);
        const bool before = box->isChecked();
        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(box->isChecked(), before);
    }
    auto* password = f->Find<QLineEdit>(u"passwordEdit"_s);
    const QString stored = password->text();
    QTest::keyClicks(password, u"xyz"_s);
    QCOMPARE(password->text(), stored);
    QCOMPARE(f->ShownMode(), DataSetState::Browse);
}

void TestEditor::typedTextIsUpperCase() {
    f->Insert({"ANA", {}, "a", "1"});
    QVERIFY(f->Show());
    f->Click("changeButton");
    auto* password = f->Find<QLineEdit>(u"passwordEdit"_s);
    // Letters whose capital the code page lacks stay as typed; characters it lacks are refused.
    Type(password, u"abç1ßµÿ\u0141€"_s);
    QCOMPARE(password->text(), u"ABÇ1ßµŸ€"_s);
    auto* sector = f->Find<QComboBox>(u"sectorCombo"_s);
    Type(sector->lineEdit(), u"Suporte Técnico"_s);
    QCOMPARE(sector->currentText(), u"Suporte Técnico"_s);
}

QTEST_MAIN(TestEditor)
#include "test_editor.moc"
