#include "tests/editor/EditorTestCase.h"

#include <QtTest>

#include "desktop/Fonts.h"

namespace orvanel::test {

void EditorTestCase::initTestCase() { desktop::InstallFontSubstitutes(); }

void EditorTestCase::AddSchemaRows() {
    overSchemas_ = true;
    QTest::addColumn<QByteArray>("schema");
    for (const Schema& schema : Schemas()) QTest::newRow(schema.name) << QByteArray(schema.name);
}

void EditorTestCase::init() {
    if (!overSchemas_) {
        f = std::make_unique<EditorFixture>();
        return;
    }
    QFETCH_GLOBAL(QByteArray, schema);
    f = std::make_unique<EditorFixture>(SchemaNamed(schema.toStdString()));
}

void EditorTestCase::cleanup() {
    if (f) {
        f->history.reset();
        f->editor.reset();
        QCOMPARE(f->boxes.Pending(), 0);
    }
    f.reset();
}

}  // namespace orvanel::test
