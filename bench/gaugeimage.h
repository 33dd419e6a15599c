// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef GAUGEIMAGE_H
#define GAUGEIMAGE_H

#include <QImage>
#include <QRgb>
#include <QSize>

#include <memory>

// The window's background, which the window paints beneath the gauge.
constexpr QRgb kGaugeBackground = 0xFFFFFFFF;

// An image as a window's backing store holds it on a 24-bit display, filled with the background.
std::shared_ptr<QImage> screenImage(QSize size);

// What the window paints beneath the gauge, where the gauge does not paint: the background, left
// of the scale's frame. Painted before each paint of the gauge, so that its labels never land on
// what the last paint left there.
void paintBeneathGauge(QImage &image);

#endif // GAUGEIMAGE_H
