#include "desktop/Fonts.h"

namespace orvanel::desktop {

void InstallFontSubstitutes() {
    // insertSubstitution ignores a substitute already listed, so repeated calls add nothing.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    // A geometric sans of the same build as Century Gothic (package fonts-urw-base35).
    QFont::insertSubstitution(QStringLiteral("Century Gothic"), QStringLiteral("URW Gothic"));
}

QFont WindowsFont(const QString& family, int pixelHeight, bool bold) {
    QFont font(family);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

QFont WindowFont() { return WindowsFont(QStringLiteral("MS Sans Serif"), 11); }

}  // namespace orvanel::desktop
