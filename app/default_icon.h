#pragma once
// The program's icon (DEFAULT_ICON), drawn rather than loaded.

#include <QIcon>

QIcon DefaultIcon();
