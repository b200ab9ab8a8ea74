#include "editor/CatalogueBoxes.h"

#include <QHash>
#include <QString>
#include <stdexcept>
#include <string>

#include "desktop/CodePage.h"

namespace orvanel::editor {

namespace {

// Error texts are in the code page, as the handler guard reads them.
std::string Text(const QString& text) { return desktop::ToCodePage(text); }

QCheckBox* TakeBox(QHash<QString, QCheckBox*>& unbound, const rights::Module& module,
                   const rights::FlagBox& flag) {
    const QString name = desktop::FromUtf8(flag.box);
    QCheckBox* box = unbound.take(name);
    if (box == nullptr) {
        throw std::logic_error(Text(QStringLiteral("O formulário não tem a caixa %1 da coluna %2.")
                                        .arg(name, desktop::FromUtf8(module.column))));
    }
    const QWidget* group = box->parentWidget();
    if (group == nullptr || group->objectName() != desktop::FromUtf8(module.groupBox)) {
        throw std::logic_error(Text(QStringLiteral("A caixa %1 não está no grupo %2.")
                                        .arg(name, desktop::FromUtf8(module.groupBox))));
    }
    return box;
}

}  // namespace

std::vector<ModuleBoxes> BindCatalogueBoxes(const QWidget& form) {
    QHash<QString, QCheckBox*> unbound;
    for (QCheckBox* box : form.findChildren<QCheckBox*>()) {
        if (unbound.contains(box->objectName())) {
            throw std::logic_error(Text(QStringLiteral("O formulário tem duas caixas chamadas %1.")
                                            .arg(box->objectName())));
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
        throw std::logic_error(
            Text(QStringLiteral("A caixa %1 do formulário não está no catálogo de permissões.")
                     .arg(unbound.begin().key())));
    }
    return bound;
}

}  // namespace orvanel::editor
