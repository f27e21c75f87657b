/*
 * Loads a PNG with QImage and reports its width, height and number of distinct pixel values; a
 * file it cannot read leaves all three at zero.
 */
#include "picture_facts.h"

#include <QImage>
#include <QSet>

namespace vask::test {

PictureFacts picture_facts(const std::string& png_path) {
    QImage image(QString::fromStdString(png_path));
    PictureFacts facts;
    if (image.isNull()) return facts;
    facts.width = image.width();
    facts.height = image.height();
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) seen.insert(image.pixel(x, y));
    facts.colours = int(seen.size());
    return facts;
}

}  // namespace vask::test
