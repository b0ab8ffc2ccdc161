// proxyverify-icon-files: writes the program's icon for the desktop's icon theme, the same
// drawing the window shows: an SVG, and a PNG of the given size.
//
// Usage: proxyverify-icon-files OUTPUT.svg OUTPUT.png SIZE
#include <QFile>
#include <QGuiApplication>
#include <QString>

#include <cstdio>
#include <cstdlib>

#include "app/window/default_icon.h"

int main(int argc, char** argv)
{
    if (argc != 4 || std::atoi(argv[3]) <= 0) {
        std::fprintf(stderr, "usage: %s OUTPUT.svg OUTPUT.png SIZE\n", argv[0]);
        return 2;
    }
    QGuiApplication application(argc, argv);
    if (!DefaultIconHasGlyph()) {
        std::fprintf(stderr, "no installed font has the icon's glyph (install a CJK font)\n");
        return 1;
    }
    const int size = std::atoi(argv[3]);
    QFile svg(QString::fromLocal8Bit(argv[1]));
    const QByteArray document = DefaultIconSvg(size);
    if (!svg.open(QIODevice::WriteOnly) || svg.write(document) != document.size()) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    if (!DefaultIconImage(size).save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
