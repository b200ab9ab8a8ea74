#include "report/PageText.h"

#include <QGlyphRun>
#include <QPaintDevice>
#include <QPainter>

#include "data/CodePage.h"

namespace orvanel::report {

PageText::PageText(const QFont& font, QPaintDevice& device)
    : font_(font),
      raw_(QRawFont::fromFont(QFont(font, &device))),
      metrics_(font, &device),
      ascent_(metrics_.ascent()),
      height_(metrics_.ascent() + metrics_.descent()) {
    for (int byte = 1; byte < 256; ++byte) {
        const QChar c(data::Windows1252ToUnicode(static_cast<unsigned char>(byte)));
        const QList<quint32> glyph = raw_.glyphIndexesForString(QString(c));
        glyphs_[static_cast<std::size_t>(byte)] = glyph.isEmpty() ? 0 : glyph.front();
        // The widths the columns were measured with.
        advances_[static_cast<std::size_t>(byte)] = metrics_.horizontalAdvance(c);
    }
}

void PageText::Add(std::string_view windows1252, double left, double baseline) {
    double x = left;
    for (const char c : windows1252) {
        const auto byte = static_cast<unsigned char>(c);
        if (glyphs_[byte] != 0) {
            indexes_.append(glyphs_[byte]);
            positions_.append(QPointF(x, baseline));
        }
        x += advances_[byte];
    }
}

const PageText::Glyphs& PageText::LaidOut(const QString& text) {
    auto found = laidOut_.find(text);
    if (found != laidOut_.end()) return *found;
    Glyphs glyphs;
    glyphs.indexes = raw_.glyphIndexesForString(text);
    glyphs.complete = glyphs.indexes.size() == text.size();
    double x = 0;
    for (qsizetype i = 0; glyphs.complete && i < text.size(); ++i) {
        if (glyphs.indexes[i] == 0 && !text[i].isSpace()) glyphs.complete = false;
        glyphs.offsets.append(x);
        x += metrics_.horizontalAdvance(text[i]);
    }
    return *laidOut_.insert(text, std::move(glyphs));
}

bool PageText::Add(const QString& text, double left, double baseline) {
    const Glyphs& glyphs = LaidOut(text);
    if (!glyphs.complete) return false;
    for (qsizetype i = 0; i < glyphs.indexes.size(); ++i) {
        indexes_.append(glyphs.indexes[i]);
        positions_.append(QPointF(left + glyphs.offsets[i], baseline));
    }
    return true;
}

void PageText::Paint(QPainter& painter) {
    if (indexes_.isEmpty()) return;
    QGlyphRun run;
    run.setRawFont(raw_);
    run.setGlyphIndexes(indexes_);
    run.setPositions(positions_);
    painter.drawGlyphRun(QPointF(0, 0), run);
    indexes_.clear();
    positions_.clear();
}

}  // namespace orvanel::report
