// The focus rule: moving the focus does nothing when the widget, or a panel, page or group
// holding it, is hidden or disabled.
#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include "desktop/Focus.h"

using orvanel::desktop::CanTakeFocus;
using orvanel::desktop::MoveFocus;

namespace {

// Each value stands for one condition under which the target box is asked to take the focus.
// Form::Apply brings it about and returns the box to aim at; focusRule then compares CanTakeFocus
// and the effect of MoveFocus with the table. Every value is tried both before and after the
// window is shown, because the rule must give the same answer in both.
enum class Change {
    None,
    WidgetHidden,
    WidgetDisabled,
    GroupHidden,
    GroupDisabled,
    PanelHidden,
    PanelDisabled,
    OtherPage,
    WindowDisabled
};

// A window with a start box holding the focus and a target box on a group, on a panel, on
// the first page of a page control.
struct Form {
    QWidget window;
    QLineEdit* start = new QLineEdit(&window);
    QTabWidget* pages = new QTabWidget(&window);
    // The pages start without a parent; addTab hands them to the tab widget, which then deletes
    // them with the window.
    QWidget* firstPage = new QWidget;
    QWidget* secondPage = new QWidget;
    QFrame* panel = new QFrame(firstPage);
    QGroupBox* group = new QGroupBox(panel);
    QLineEdit* target = new QLineEdit(group);
    QLineEdit* onSecondPage = new QLineEdit(secondPage);

    Form() {
        pages->move(0, 30);
        // The first tab added becomes the current one, so firstPage is in front and target can be
        // reached.
        pages->addTab(firstPage, QStringLiteral("1"));
        pages->addTab(secondPage, QStringLiteral("2"));
        // The window is not shown yet, so this only records which child is to have the focus.
        // window.focusWidget() already returns it.
        start->setFocus();
    }

    // Returns target in all cases but OtherPage, so the caller must use the result and not the
    // member.
    QLineEdit* Apply(Change change) {
        switch (change) {
            case Change::None:
                break;
            case Change::WidgetHidden:
                target->hide();
                break;
            case Change::WidgetDisabled:
                target->setEnabled(false);
                break;
            case Change::GroupHidden:
                // The target itself is not touched here; it is out of reach only because of the
                // widget that holds it. The same goes for the panel.
                group->hide();
                break;
            case Change::GroupDisabled:
                group->setEnabled(false);
                break;
            case Change::PanelHidden:
                panel->hide();
                break;
            case Change::PanelDisabled:
                panel->setEnabled(false);
                break;
            case Change::OtherPage:
                // Nothing is hidden or disabled by hand: this box is out of reach because its page
                // is behind the first one.
                return onSecondPage;
            case Change::WindowDisabled:
                window.setEnabled(false);
                break;
        }
        return target;
    }
};

}  // namespace

// The test table stores its values by meta type, so addColumn and QFETCH need Change declared to
// Qt.
Q_DECLARE_METATYPE(Change)

class FocusTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void focusRule_data();
    void focusRule();
    void nullWidget();
};

void FocusTest::focusRule_data() {
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("moves");
    struct Case {
        const char* name;
        Change change;
        bool moves;
    };
    const Case cases[] = {
        {"all visible and enabled", Change::None, true},
        {"widget hidden", Change::WidgetHidden, false},
        {"widget disabled", Change::WidgetDisabled, false},
        {"group hidden", Change::GroupHidden, false},
        {"group disabled", Change::GroupDisabled, false},
        {"panel hidden", Change::PanelHidden, false},
        {"panel disabled", Change::PanelDisabled, false},
        {"page not in front", Change::OtherPage, false},
        {"window disabled", Change::WindowDisabled, false},
    };
    // Nine cases, each not shown and shown, make 18 rows. The expected result does not depend on
    // shown, so isVisible() alone cannot decide: it is false for every child of a window not yet
    // shown.
    for (bool shown : {false, true}) {
        for (const Case& c : cases) {
            QTest::addRow("%s, %s", c.name, shown ? "shown" : "not shown yet")
                << c.change << shown << c.moves;
        }
    }
}

void FocusTest::focusRule() {
    QFETCH(Change, change);
    QFETCH(bool, shown);
    QFETCH(bool, moves);
    Form form;
    if (shown) {
        form.window.show();
        form.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
    }
    // Checked before the change, so that a focus found on the target later can only have come from
    // MoveFocus.
    QCOMPARE(form.window.focusWidget(), form.start);
    QLineEdit* target = form.Apply(change);

    QCOMPARE(CanTakeFocus(target), moves);
    MoveFocus(target);
    if (moves) {
        QCOMPARE(form.window.focusWidget(), target);
    } else {
        // Disabling the whole window takes the focus from the start box as well.
        QVERIFY(form.window.focusWidget() != target);
        // Checks the target directly as well as through the window's record.
        QVERIFY(!target->hasFocus());
    }
    // The application's focus widget exists only in an active window; before showing, only the
    // window's own record can be compared.
    if (shown && moves) {
        QCOMPARE(QApplication::focusWidget(), target);
    }
}

void FocusTest::nullWidget() {
    // A null pointer is a valid argument and counts as a widget that cannot take the focus.
    QVERIFY(!CanTakeFocus(nullptr));
    MoveFocus(nullptr);  // must simply do nothing
}

QTEST_MAIN(FocusTest)
#include "test_focus.moc"
