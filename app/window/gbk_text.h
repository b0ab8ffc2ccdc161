#pragma once
// The one crossing between the system's texts (code page 936 bytes) and Qt's: every widget, the
// list's model and the boxes decode and encode here and nowhere else.

#include <QString>

#include <string>

// The bytes shown as text; bytes that are not code page 936 show as replacement characters.
QString DecodeGbk(const std::string& gbk);
// What the user typed or a widget holds, as code page 936 ("?" for what it lacks).
std::string EncodeGbk(const QString& text);
// A message box's text: its lines break at CR LF, a label's at LF alone.
QString DecodeGbkMessage(const std::string& gbk);
