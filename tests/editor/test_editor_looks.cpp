// How the editor window draws its states: readable boxes on disabled panels, the cascade's own
// disabled boxes, captions that never overlap, the employee list's highlighted entry, the
// employee box's focus cue and its text stopping before the arrow.
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

#include "desktop/Fonts.h"
#include "desktop/MessageBoxes.h"
#include "editor/EditorWindow.h"
#include "tests/editor/EditorFixture.h"
#include "tests/editor/EditorTestCase.h"

using namespace Qt::StringLiterals;
using orvanel::desktop::BoxIcon;
using orvanel::test::Account;
using orvanel::test::EditorFixture;

namespace {

QImage Look(QWidget* widget) { return widget->grab().toImage(); }

// Pixels of the image within rect whose colour is close to colour.
int PixelsOf(const QImage& image, const QRect& rect, const QColor& colour) {
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <
                60) {
                ++count;
            }
        }
    }
    return count;
}

// The window with the windows over it (an open list, a message box) drawn where they stand.
QImage WindowWith(QWidget* window, const std::vector<QWidget*>& over) {
    QImage image = Look(window);
    QPainter painter(&image);
    for (QWidget* top : over) {
        painter.drawImage(top->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0)),
                          Look(top));
    }
    return image;
}

}  // namespace

class TestEditorLooks : public orvanel::test::EditorTestCase {
    Q_OBJECT

  private Q_SLOTS:
    void browsingDrawsBoxesAsEnabled();
    void cascadeBoxesLookDisabled();
    void noCaptionOverAnother();
    void employeeListShowsItsHighlightedEntry();
    void employeeBoxShowsTheFocus();
    void employeeNameStopsBeforeTheArrow();
    void smallestAndLargeSizes();
    void repaintsLeaveNothingStale();
    void screenshots();

  private:
    QComboBox* EmployeeBox() const { return f->Find<QComboBox>(u"employeeCombo"_s); }
};

void TestEditorLooks::browsingDrawsBoxesAsEnabled() {
    f->Insert({"ANA", {{"FOR_", "SNSN"}}, "a", "1"});
    QVERIFY(f->Show());
    QCheckBox* granted = f->Box("cbxForAcesso");
    QCheckBox* refused = f->Box("cbxForInc");
    QVERIFY(!granted->isEnabled());
    const QImage grantedBrowsing = Look(granted);
    const QImage refusedBrowsing = Look(refused);
    const QImage sectorBrowsing = Look(f->Find(u"sectorLabel"_s));
    f->Click("changeButton");
    QVERIFY(granted->isEnabled());
    QCOMPARE(Look(granted), grantedBrowsing);
    QCOMPARE(Look(refused), refusedBrowsing);
    QCOMPARE(Look(f->Find(u"sectorLabel"_s)), sectorBrowsing);
}

void TestEditorLooks::cascadeBoxesLookDisabled() {
    QVERIFY(f->Show());
    f->Click("addButton");
    QCheckBox* access = f->Box("cbxForAcesso");
    QCheckBox* dependent = f->Box("cbxForInc");
    QTest::mouseClick(access, Qt::LeftButton);  // the cascade clears and disables Inclusão
    QVERIFY(!dependent->isEnabled());
    const QImage taken = Look(dependent);
    QTest::mouseClick(access, Qt::LeftButton);
    QTest::mouseClick(dependent, Qt::LeftButton);  // enabled again, cleared by hand
    QVERIFY(dependent->isEnabled());
    QVERIFY(!dependent->isChecked());
    QVERIFY(Look(dependent) != taken);
}

void TestEditorLooks::noCaptionOverAnother() {
    QVERIFY(f->Show());
    for (QGroupBox* group : f->editor->findChildren<QGroupBox*>()) {
        const QList<QCheckBox*> boxes = group->findChildren<QCheckBox*>();
        for (QCheckBox* box : boxes) {
            const QString name = box->objectName();
            for (QCheckBox* other : boxes) {
                if (other != box) {
                    QVERIFY2(!box->geometry().intersects(other->geometry()),
                             qPrintable(name + u" overlaps "_s + other->objectName()));
                }
            }
            QVERIFY2(box->fontMetrics().height() <= box->height(), qPrintable(name));
            QStyleOptionButton option;
            option.initFrom(box);
            const QRect square =
                box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
            QVERIFY2(box->rect().contains(square), qPrintable(name));
        }
    }
    // The declared tops stay.
    QCOMPARE(f->Box("cbxCliexc")->y(), 46);
    QCOMPARE(f->Box("cbxProRel")->y(), 79);
}

void TestEditorLooks::employeeListShowsItsHighlightedEntry() {
    QVERIFY(f->Show());
    f->Click("addButton");
    QComboBox* employee = EmployeeBox();
    employee->showPopup();
    QAbstractItemView* list = employee->view();
    QTRY_VERIFY(list->isVisible());
    const QModelIndex second = list->model()->index(1, 0);
    list->setCurrentIndex(second);
    QApplication::processEvents();
    const QImage drawn = Look(list->viewport());
    const QRect row = list->visualRect(second);
    const QPalette palette = list->palette();
    QVERIFY2(
        PixelsOf(drawn, row, palette.color(QPalette::Highlight)) > row.width() * row.height() / 2,
        "the entry is not highlighted");
    QVERIFY2(PixelsOf(drawn, row, palette.color(QPalette::HighlightedText)) > 10,
             "the highlighted entry shows no text");
    employee->hidePopup();
}

void TestEditorLooks::employeeBoxShowsTheFocus() {
    QVERIFY(f->Show());
    f->Click("addButton");
    QComboBox* employee = EmployeeBox();
    employee->setCurrentIndex(0);
    f->Find(u"passwordEdit"_s)->setFocus();
    QTRY_VERIFY(!employee->hasFocus());
    const QImage unfocused = Look(employee);
    employee->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(employee->hasFocus());
    const QImage focused = Look(employee);
    QVERIFY(focused != unfocused);
    const QColor highlight = employee->palette().color(QPalette::Highlight);
    QVERIFY(PixelsOf(focused, focused.rect(), highlight) >
            PixelsOf(unfocused, unfocused.rect(), highlight) + 100);
}

void TestEditorLooks::employeeNameStopsBeforeTheArrow() {
    f->db.Exec(
        "INSERT INTO Funcionario (codigofuncionario, nomefuncionario, ativo) VALUES "
        "(9, 'MARIA DAS GRACAS FERREIRA LOPES DE ALBUQUERQUE', 'S')");
    QVERIFY(f->Show());
    f->Click("addButton");
    QComboBox* employee = EmployeeBox();
    f->Find(u"passwordEdit"_s)->setFocus();
    employee->setCurrentIndex(-1);
    const QImage empty = Look(employee);
    employee->setCurrentIndex(
        employee->findText(u"MARIA DAS GRACAS FERREIRA LOPES DE ALBUQUERQUE"_s));
    QVERIFY(employee->currentIndex() >= 0);
    const QImage named = Look(employee);
    QVERIFY(named != empty);
    // The arrow's place, the rightmost 17 pixels inside the border, and a small gap before it
    // hold no part of the text: a long name ends in "…" before the arrow.
    const QRect arrow(empty.width() - 20, 1, 19, empty.height() - 2);
    QCOMPARE(named.copy(arrow), empty.copy(arrow));
}

void TestEditorLooks::smallestAndLargeSizes() {
    QVERIFY(f->Show());
    EditorWindow& editor = *f->editor;
    // The smallest size shows the whole form.
    editor.resize(200, 150);
    QCOMPARE(editor.size(), editor.minimumSize());
    for (const QWidget* child : editor.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        QVERIFY2(editor.rect().contains(child->geometry()), qPrintable(child->objectName()));
    }
    // Larger, the form keeps its places; the title band spans the width.
    QMap<QString, QRect> places;
    for (const QWidget* child : editor.findChildren<QWidget*>()) {
        if (!child->objectName().isEmpty()) places.insert(child->objectName(), child->geometry());
    }
    editor.resize(1100, 800);
    QCOMPARE(f->Find(u"titleBand"_s)->geometry(), QRect(0, 0, 1100, 36));
    const QRect bar = places.value(u"accountBar"_s);
    QCOMPARE(f->Find(u"accountBar"_s)->geometry(),
             QRect(0, 800 - bar.height(), 1100, bar.height()));
    for (const QWidget* child : editor.findChildren<QWidget*>()) {
        const QString name = child->objectName();
        if (name == u"titleBand"_s || !places.contains(name) || child->parentWidget() != &editor) {
            continue;
        }
        if (name == u"accountBar"_s) continue;
        QCOMPARE(child->geometry(), places.value(name));
    }
}

// Moves, changes and additions repaint only what they change: after each step what the window
// shows is what a full drawing of it shows.
void TestEditorLooks::repaintsLeaveNothingStale() {
    f->Insert({"ANA", {{"CLI", "SSNSS"}, {"FOR_", "SNSN"}, {"UTI", "SSSSSS"}}, "abc", "1"});
    f->Insert({"BETO", {{"CLI", "NNSSN"}, {"FOR_", "NSNS"}, {"BAI", "SNSNS"}}, "abcdefgh", "2"});
    f->Insert({"CARLA", {{"CLI", "SSSSS"}, {"PRO", "SNNSS"}, {"BAI", "NSNSN"}}, "x", "1"});
    f->db.Exec("UPDATE setup_i SET setor = 'VENDAS' WHERE USUARIO = 'BETO'");
    QVERIFY(f->Show());
    EditorWindow& editor = *f->editor;
    const auto onScreen = [&] {
        QApplication::processEvents();
        return editor.screen()
            ->grabWindow(editor.winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    const auto drawnAfresh = [&] {
        return editor.grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    const auto check = [&](const char* step) {
        const QImage shown = onScreen();
        QVERIFY2(!shown.isNull(), step);
        QVERIFY2(shown == drawnAfresh(), step);
    };
    check("shown");
    for (const char* button : {"nextButton", "nextButton", "priorButton", "lastButton",
                               "firstButton", "changeButton", "cancelButton", "nextButton"}) {
        f->Click(button);
        check(button);
    }
    // The third page of modules holds Baixas.
    f->Find<QTabWidget>(u"modulePages"_s)->setCurrentIndex(2);
    check("page 3");
    f->Click("nextButton");
    check("next on page 3");
    f->Click("addButton");
    check("addButton");
    QTest::mouseClick(f->Box("cbxBaiAcesso"), Qt::LeftButton);  // the cascade greys the others
    check("access box cleared");
    QTest::mouseClick(f->Box("cbxBaiAcesso"), Qt::LeftButton);
    check("access box checked");
    f->Click("cancelButton");
    check("cancelButton");
}

// One picture per mode into $ORVANEL_SCREENSHOTS_DIR (scripts/screenshots); skipped otherwise.
void TestEditorLooks::screenshots() {
    const QString directory = qEnvironmentVariable("ORVANEL_SCREENSHOTS_DIR");
    if (directory.isEmpty()) QSKIP("ORVANEL_SCREENSHOTS_DIR is not set");
    Account manager{"ANA PAULA", {{"CLI", "SSNSS"}, {"FOR_", "SSSS"}, {"UTI", "SSSSSS"}}, "a", "1"};
    f->Insert(manager);
    f->Insert({"BETO", {{"CLI", "SSSSN"}, {"PRO", "SNNSS"}, {"UTI", "SNSNSN"}}, "b", "2"});
    f->db.Exec(
        "INSERT INTO Funcionario (codigofuncionario, nomefuncionario, ativo) VALUES "
        "(8, '\xC1UREA MARIA DOS SANTOS FERREIRA', 'S'), (9, 'ZULMIRA COSTA', 'A')");
    QVERIFY(f->Show());
    EditorWindow& editor = *f->editor;
    const auto save = [&](const char* name, const std::vector<QWidget*>& over = {}) {
        QApplication::processEvents();
        const QString path = directory + u"/"_s + QString::fromLatin1(name) + u".png"_s;
        QVERIFY2(WindowWith(&editor, over).save(path), qPrintable(path));
    };
    save("browse");
    f->Click("addButton");
    QTest::mouseClick(f->Box("cbxCliAcesso"), Qt::LeftButton);
    QComboBox* employee = EmployeeBox();
    employee->setCurrentIndex(0);
    save("adding");
    employee->showPopup();
    QTRY_VERIFY(employee->view()->isVisible());
    employee->view()->setCurrentIndex(employee->view()->model()->index(2, 0));
    save("adding-list", {employee->view()->window()});
    employee->hidePopup();
    f->Click("cancelButton");
    f->Click("nextButton");
    f->Click("changeButton");
    QTest::keyClicks(f->Find<QLineEdit>(u"passwordEdit"_s), u"nova"_s);
    save("changing");
    f->Click("cancelButton");
    f->Find<QTabWidget>(u"mainPages"_s)->setCurrentIndex(1);
    save("senhas");
    f->Find<QTabWidget>(u"mainPages"_s)->setCurrentIndex(0);
    // The delete question as the program shows it.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        QApplication::processEvents();
        save("message", {box});
        box->button(QMessageBox::No)->click();
    });
    orvanel::desktop::QtMessageBoxService boxes;
    boxes.Show(&editor, {u"Atenção"_s, u"Deseja excluir este Usuário?"_s, BoxIcon::Question,
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No});
    QVERIFY(QFile::exists(directory + u"/message.png"_s));
}

QTEST_MAIN(TestEditorLooks)
#include "test_editor_looks.moc"
