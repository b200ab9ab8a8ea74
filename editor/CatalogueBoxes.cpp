#include "editor/CatalogueBoxes.h"

#include <QHash>
#include <QString>
#include <stdexcept>
#include <string>

#include "desktop/CodePage.h"

namespace orvanel::editor {

namespace {

std::string Text(const QString& text) { return text.toStdString(); }

QCheckBox* TakeBox(QHash<QString, QCheckBox*>& unbound, const rights::Module& module,
                   const rights::FlagBox& flag) {
    const QString name = desktop::FromUtf8(flag.box);
    QCheckBox* box = unbound.take(name);
    if (box == nullptr) {
        throw std::logic_error("The form has no check box " + std::string(flag.box) +
                               " for column " + std::string(module.column) + ".");
    }
    const QWidget* group = box->parentWidget();
    if (group == nullptr || group->objectName() != desktop::FromUtf8(module.groupBox)) {
        throw std::logic_error("Check box " + std::string(flag.box) + " is not in group box " +
                               std::string(module.groupBox) + ".");
    }
    return box;
}

}  // namespace

std::vector<ModuleBoxes> BindCatalogueBoxes(const QWidget& form) {
    QHash<QString, QCheckBox*> unbound;
    for (QCheckBox* box : form.findChildren<QCheckBox*>()) {
        if (unbound.contains(box->objectName())) {
            throw std::logic_error("The form has two check boxes named " + Text(box->objectName()) +
                                   ".");
        }
        unbound.insert(box->objectName(), box);
    }

    std::vector<ModuleBoxes> bound;
    for (const rights::Module& module : rights::Catalogue()) {
        ModuleBoxes entry;
        entry.module = &module;
        for (int p = 0; p < module.n; ++p) {
            const auto i = static_cast<std::size_t>(p);
            entry.boxes[i] = TakeBox(unbound, module, module.flags[i]);
        }
        bound.push_back(entry);
    }
    if (!unbound.isEmpty()) {
        throw std::logic_error("Check box " + Text(unbound.begin().key()) +
                               " of the form is not in the permission catalogue.");
    }
    return bound;
}

}  // namespace orvanel::editor
