#pragma once

// The life of an editor test class under Qt Test: a fresh database and window for every test
// function, and every scripted message box answered by its end. A class whose initTestCase_data
// calls AddSchemaRows runs each of its tests once on each schema of the fixture.

#include <QObject>
#include <memory>

#include "tests/editor/EditorFixture.h"

namespace orvanel::test {

class EditorTestCase : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

  protected:
    // The global data of a test class over the schemas: one row per schema, named for it.
    void AddSchemaRows();

    std::unique_ptr<EditorFixture> f;

  private:
    bool overSchemas_ = false;
};

}  // namespace orvanel::test
