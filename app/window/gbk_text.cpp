#include "app/window/gbk_text.h"

#include "verify/text/text_encoding.h"

QString DecodeGbk(const std::string& gbk)
{
    return QString::fromStdString(AnsiToUtf8(gbk));
}

std::string EncodeGbk(const QString& text)
{
    return Utf8ToAnsi(text.toStdString());
}

QString DecodeGbkMessage(const std::string& gbk)
{
    return DecodeGbk(gbk).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}
