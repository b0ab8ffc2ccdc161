#pragma once
// Message boxes whose lines must not wrap: Qt wraps a box's text once it is wider than half the
// screen, and a line that holds a path (the completion box's folder) then breaks wherever the
// line-breaking rules allow, inside a folder's or the file's name. Window thread only.

class QMessageBox;

// Lays the shown `box` out again so that each line of its text stays whole, as long as the widest
// line fits the box's screen; a wider one is left to Qt's wrapping.
void KeepLinesWhole(QMessageBox& box);
