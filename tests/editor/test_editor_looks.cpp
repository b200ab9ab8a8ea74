// How the editor window draws its states: readable boxes on disabled panels, the cascade's own
// disabled boxes, captions that never overlap, the employee list's highlighted entry, the
// employee box's focus cue and its text stopping before the arrow.
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QMap>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <memory>

#include "desktop/Fonts.h"
#include "editor/EditorWindow.h"
#include "tests/editor/EditorFixture.h"

using namespace Qt::StringLiterals;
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

}  // namespace

class TestEditorLooks : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase() { orvanel::desktop::InstallFontSubstitutes(); }
    void init() { f = std::make_unique<EditorFixture>(); }
    void cleanup() {
        if (f) {
            f->editor.reset();
            QCOMPARE(f->boxes.Pending(), 0);
        }
        f.reset();
    }

    void browsingDrawsBoxesAsEnabled();
    void cascadeBoxesLookDisabled();
    void noCaptionOverAnother();
    void employeeListShowsItsHighlightedEntry();
    void employeeBoxShowsTheFocus();
    void employeeNameStopsBeforeTheArrow();
    void smallestAndLargeSizes();

  private:
    QComboBox* EmployeeBox() const { return f->Find<QComboBox>(u"employeeCombo"_s); }
    std::unique_ptr<EditorFixture> f;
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

QTEST_MAIN(TestEditorLooks)
#include "test_editor_looks.moc"
