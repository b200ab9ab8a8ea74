// One-line texts on the printed pages placed glyph by glyph from a table of the font's
// characters, instead of laid out by the text engine one call at a time: the names of 100,000
// accounts print in a fraction of the time. No kerning and no ligatures, so that a text is as
// wide as TextWidths measures it. What is added is painted together, a page at a time.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QString>
#include <array>
#include <string_view>

class QPaintDevice;
class QPainter;

namespace orvanel::report {

class PageText {
  public:
    PageText(const QFont& font, QPaintDevice& device);

    const QFont& Font() const { return font_; }
    // The baseline of a line centred in the band [top, top + height), as the text engine puts it.
    double Baseline(double top, double height) const {
        return top + (height - height_) / 2 + ascent_;
    }

    // Adds a text in the code page, its left end at left.
    void Add(std::string_view windows1252, double left, double baseline);
    // Adds a text; each distinct text is looked up once. False (nothing added) when the font
    // lacks one of its characters: the caller lays it out as usual.
    bool Add(const QString& text, double left, double baseline);

    // Paints what was added in the painter's pen, and forgets it.
    void Paint(QPainter& painter);

  private:
    struct Glyphs {
        QList<quint32> indexes;
        QList<double> offsets;  // from the text's left end
        bool complete = true;
    };
    const Glyphs& LaidOut(const QString& text);

    QFont font_;
    QRawFont raw_;
    QFontMetricsF metrics_;
    double ascent_;
    double height_;
    std::array<quint32, 256> glyphs_{};
    std::array<double, 256> advances_{};
    QHash<QString, Glyphs> laidOut_;
    QList<quint32> indexes_;
    QList<QPointF> positions_;
};

}  // namespace orvanel::report
