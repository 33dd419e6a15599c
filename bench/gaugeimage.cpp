// SPDX-License-Identifier: GPL-3.0-or-later
#include "gaugeimage.h"

#include <algorithm>

namespace {

// The format of a window's backing store on a 24-bit display.
constexpr QImage::Format kScreenFormat = QImage::Format_RGB32;
// The gauge's scale begins here; its labels sit in the column left of it.
constexpr int kScaleLeft = 155;

} // namespace

std::shared_ptr<QImage> screenImage(QSize size)
{
    auto image = std::make_shared<QImage>(size, kScreenFormat);
    image->fill(kGaugeBackground);
    return image;
}

void paintBeneathGauge(QImage &image)
{
    const int width = std::min(image.width(), kScaleLeft - 1);
    uchar *bits = image.bits();
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(bits + y * image.bytesPerLine());
        std::fill(row, row + width, kGaugeBackground);
    }
}
