#include "tests/editor/EditorTestCase.h"

#include <QtTest>

#include "desktop/Fonts.h"

namespace orvanel::test {

void EditorTestCase::initTestCase() { desktop::InstallFontSubstitutes(); }

void EditorTestCase::init() { f = std::make_unique<EditorFixture>(); }

void EditorTestCase::cleanup() {
    if (f) {
        f->editor.reset();
        QCOMPARE(f->boxes.Pending(), 0);
    }
    f.reset();
}

}  // namespace orvanel::test
