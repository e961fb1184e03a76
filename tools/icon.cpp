// Draws the program icon at one size as a PNG: the picture data/make_images.sh
// draws at 64 x 64 for the window icon, drawn afresh at each size so that
// the large ones are sharp.
//   lintora_icon SIZE OUT.png

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    const int size = argc == 3 ? std::atoi(argv[1]) : 0;
    if (size < 8 || size > 1024) {
        std::fprintf(stderr, "usage: %s SIZE OUT.png\n", argv[0]);
        return 2;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // In the units of the 64-pixel drawing.
        p.scale(size / 64.0, size / 64.0);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1f, 0x4e, 0x79));
        p.drawRoundedRect(QRectF(2, 2, 59, 59), 12, 12);
        // Below 32 pixels the orbits are drawn thicker, so that they show.
        p.setPen(QPen(Qt::white, size < 32 ? 3.0 : 2.0));
        p.setBrush(Qt::NoBrush);
        for (const qreal angle : {0.0, 60.0, -60.0}) {
            p.save();
            p.translate(32, 32);
            p.rotate(angle);
            p.drawEllipse(QPointF(0, 0), 24, 9);
            p.restore();
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xff, 0xd6, 0x66));
        p.drawEllipse(QPointF(32, 32), 5, 5);
    }
    if (!image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
