#pragma once

// The life of an editor test class under Qt Test: a fresh database and window for every test
// function, and every scripted message box answered by its end.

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
    std::unique_ptr<EditorFixture> f;
};

}  // namespace orvanel::test
