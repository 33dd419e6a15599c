// SPDX-License-Identifier: GPL-3.0-or-later
// Draws Powerhold's window icon, its desktop icons and its logo as PNG files into the folder
// given on the command line. The window icon is converted to GIF afterwards (Qt writes no
// GIF): see tools/drawassets.sh.
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kBlue(0, 120, 215);
const QColor kDeepBlue(16, 40, 110);
const QColor kGreen(0, 200, 60);
const QColor kYellow(255, 215, 0);
const QColor kRed(230, 40, 40);

// A rounded badge with a rising power bar in the gauge's three colours.
QImage drawIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient backdrop(0, 0, 0, size);
    backdrop.setColorAt(0, kBlue);
    backdrop.setColorAt(1, kDeepBlue);
    painter.setBrush(backdrop);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), size * 0.2, size * 0.2);

    const qreal barWidth = size * 0.16;
    const qreal gap = size * 0.07;
    const qreal left = (size - 3 * barWidth - 2 * gap) / 2;
    const QColor colours[] = { kRed, kYellow, kGreen };
    const qreal heights[] = { 0.3, 0.5, 0.7 };
    for (int i = 0; i < 3; ++i) {
        const qreal h = size * heights[i];
        painter.setBrush(colours[i]);
        painter.drawRoundedRect(QRectF(left + i * (barWidth + gap), size * 0.84 - h, barWidth, h),
                                size * 0.03, size * 0.03);
    }
    return image;
}

// The logo: the icon beside the name, on white like the main window.
QImage drawLogo()
{
    const QSize size(340, 110);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.drawImage(QPoint(8, 15), drawIcon(80));

    QFont title(QStringLiteral("DejaVu Sans"), 30, QFont::Bold);
    painter.setFont(title);
    painter.setPen(kDeepBlue);
    painter.drawText(QRect(100, 12, 240, 50), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Powerhold"));
    QFont motto(QStringLiteral("DejaVu Sans"), 11);
    painter.setFont(motto);
    painter.setPen(QColor(90, 90, 90));
    painter.drawText(QRect(102, 62, 240, 30), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("hold the power, beat the clock"));
    return image;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    bool ok = drawIcon(64).save(folder + QStringLiteral("/phicon.png"))
        && drawLogo().save(folder + QStringLiteral("/T5LogoPowerhold.PNG"), "PNG");
    // Drawn at each size rather than scaled, so the larger menu icons stay sharp.
    for (const int size : { 64, 128, 256 })
        ok = ok && drawIcon(size).save(folder + QStringLiteral("/powerhold-%1.png").arg(size));
    return ok ? 0 : 1;
}
