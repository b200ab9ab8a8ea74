// A disabled panel draws its contents as if enabled and still refuses input; a widget disabled
// on its own still looks disabled.
#include <QCheckBox>
#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include "desktop/PanelLook.h"

using orvanel::desktop::DrawContentsEnabledWhenDisabled;

namespace {

// Two panels side by side with the same widgets, under a style sheet as the editor has one: the
// left one drawn enabled while disabled, the right one plain.
struct Form {
    QWidget window;
    QFrame* drawn = new QFrame(&window);
    QFrame* plain = new QFrame(&window);

    Form() {
        window.setStyleSheet(
            QStringLiteral("QLineEdit { border: 1px solid #000000; }"
                           " QLineEdit[drawnDisabled=\"true\"] { border-color: #a0a0a0; }"));
        plain->move(200, 0);
        for (QFrame* panel : {drawn, plain}) {
            panel->resize(200, 100);
            auto* box = new QCheckBox(QStringLiteral("Inclusão"), panel);
            box->setObjectName(QStringLiteral("box"));
            box->setChecked(true);
            box->setGeometry(10, 10, 120, 17);
            auto* own = new QCheckBox(QStringLiteral("Exclusão"), panel);
            own->setObjectName(QStringLiteral("own"));
            own->setGeometry(10, 30, 120, 17);
            auto* edit = new QLineEdit(QStringLiteral("ANA"), panel);
            edit->setObjectName(QStringLiteral("edit"));
            edit->setGeometry(10, 50, 120, 22);
        }
        DrawContentsEnabledWhenDisabled(drawn);
        window.show();
    }

    template <typename T = QWidget>
    T* On(QFrame* panel, const char* name) const {
        return panel->findChild<T*>(QString::fromLatin1(name));
    }
    QImage Look(QFrame* panel, const char* name) const { return On(panel, name)->grab().toImage(); }
};

}  // namespace

class PanelLookTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void disabledPanelLooksEnabled();
    void disabledPanelStillRefusesInput();
    void widgetDisabledOnItsOwnLooksDisabled();
};

void PanelLookTest::disabledPanelLooksEnabled() {
    Form form;
    const QImage enabledBox = form.Look(form.drawn, "box");
    const QImage enabledEdit = form.Look(form.drawn, "edit");
    form.drawn->setEnabled(false);
    form.plain->setEnabled(false);
    QCOMPARE(form.Look(form.drawn, "box"), enabledBox);
    QCOMPARE(form.Look(form.drawn, "edit"), enabledEdit);
    // Without it Qt greys them: the comparison above can fail.
    QVERIFY(form.Look(form.plain, "box") != enabledBox);
    QVERIFY(form.Look(form.plain, "edit") != enabledEdit);
}

void PanelLookTest::disabledPanelStillRefusesInput() {
    Form form;
    form.drawn->setEnabled(false);
    auto* box = form.On<QCheckBox>(form.drawn, "box");
    auto* edit = form.On<QLineEdit>(form.drawn, "edit");
    QVERIFY(!box->isEnabled());
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(box->isChecked());
    edit->setFocus();
    QVERIFY(!edit->hasFocus());
    QTest::keyClicks(edit, QStringLiteral("X"));
    QCOMPARE(edit->text(), QStringLiteral("ANA"));
}

void PanelLookTest::widgetDisabledOnItsOwnLooksDisabled() {
    Form form;
    const QImage enabledOwn = form.Look(form.drawn, "own");
    const QImage enabledEdit = form.Look(form.drawn, "edit");
    form.On(form.plain, "own")->setEnabled(false);
    form.On(form.plain, "edit")->setEnabled(false);
    const QImage greyedOwn = form.Look(form.plain, "own");
    QVERIFY(greyedOwn != enabledOwn);
    // On the enabled panel, then with the panel disabled too, then enabled again.
    form.On(form.drawn, "own")->setEnabled(false);
    form.On(form.drawn, "edit")->setEnabled(false);
    QCOMPARE(form.Look(form.drawn, "own"), greyedOwn);
    QVERIFY(form.Look(form.drawn, "edit") != enabledEdit);
    form.drawn->setEnabled(false);
    QCOMPARE(form.Look(form.drawn, "own"), greyedOwn);
    form.drawn->setEnabled(true);
    form.On(form.drawn, "own")->setEnabled(true);
    form.On(form.drawn, "edit")->setEnabled(true);
    QCOMPARE(form.Look(form.drawn, "own"), enabledOwn);
    QCOMPARE(form.Look(form.drawn, "edit"), enabledEdit);
    form.drawn->setEnabled(false);
    QCOMPARE(form.Look(form.drawn, "own"), enabledOwn);
}

QTEST_MAIN(PanelLookTest)
#include "test_panellook.moc"
