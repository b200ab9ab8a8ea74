// The editor's check boxes bound to the permission catalogue by objectName, so that loading,
// saving and the access cascade walk the catalogue and never a list of boxes of their own.
#pragma once

#include <QCheckBox>
#include <QWidget>
#include <array>
#include <span>
#include <vector>

#include "rights/Catalogue.h"

namespace orvanel::editor {

struct ModuleBoxes {
    const rights::Module* module = nullptr;
    std::array<QCheckBox*, rights::kMaxFlags> boxes{};  // by stored position: boxes[p - 1]

    // Positions 1..n of the module.
    std::span<QCheckBox* const> Positions() const {
        return {boxes.data(), static_cast<std::size_t>(module->n)};
    }
    // The boxes that follow the access box: positions 2..n. Empty without an access box.
    std::span<QCheckBox* const> Dependents() const {
        if (!module->hasAccessBox) return {};
        return Positions().subspan(1);
    }
    QCheckBox* Access() const { return module->hasAccessBox ? boxes[0] : nullptr; }
};

// One entry per catalogue module, in catalogue order. Throws std::logic_error when a box of the
// catalogue is missing from the form or stands outside its module's group box, or when the form
// holds a check box the catalogue does not name: a gap would silently lose a permission.
std::vector<ModuleBoxes> BindCatalogueBoxes(const QWidget& form);

}  // namespace orvanel::editor
