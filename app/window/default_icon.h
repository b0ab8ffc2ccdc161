#pragma once
// The program's icon (DEFAULT_ICON), drawn rather than loaded: a chestnut square with rounded
// corners and a white "栗". The window uses it, and the install puts the same drawing in the
// desktop's icon theme, as a PNG and as an SVG. Needs the application object (fonts).

#include <QByteArray>
#include <QIcon>
#include <QImage>

QIcon DefaultIcon();

// The icon drawn at `size` x `size` pixels, transparent outside its rounded square.
QImage DefaultIconImage(int size);

// The icon as an SVG document of the same shapes (the glyph as its outline), `size` user units
// square, so it scales without the font.
QByteArray DefaultIconSvg(int size);

// False when no installed font has the icon's glyph: the icon would be a bare square.
bool DefaultIconHasGlyph();
