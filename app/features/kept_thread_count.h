#pragma once
// The thread count typed last, kept in `settingsFile` (beside the probe) and shown in 编辑框1 at
// the next start; empty: nothing is kept or read. Window thread only.

#include <QString>

class MainWindow;

void KeepThreadCount(MainWindow& window, const QString& settingsFile);
