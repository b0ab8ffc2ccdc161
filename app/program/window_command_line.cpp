#include "app/program/window_command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cstdio>

#include "verify/files/standard_descriptors.h"
#include "verify/text/message_echo.h"

#ifndef PV_VERSION
#error "PV_VERSION must name the program's version"
#endif

namespace {

constexpr const char* PROGRAM_NAME = "proxyverify";

// What --help says: what the program does, where its files go and what it keeps, and the keys.
// The window's own texts are Chinese; the command line speaks as the console program does.
constexpr const char* HELP_TEXT =
    "Usage: proxyverify [OPTION]... [LIST]...\n"
    "Finds out which HTTP proxies of a list work. Import a list of proxies (one per line,\n"
    "UTF-8 or code page 936) with 导入代理 in the list's menu, type the number of threads\n"
    "and press 开始: every proxy is checked by fetching a probe page through it, and the\n"
    "working ones are appended to 可用代理.txt. Each LIST named is imported at start.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -v, --version  show the version and exit\n"
    "\n"
    "Files: 可用代理.txt, skinh.she and SkinH_EL.dll are kept beside the program when it\n"
    "may write there (a copy in a folder of its own), else in $XDG_DATA_HOME/proxyverify\n"
    "(~/.local/share/proxyverify). The probe chosen in 探测设置… and the thread count are\n"
    "kept in $XDG_CONFIG_HOME/proxyverify/proxyverify.conf\n"
    "(~/.config/proxyverify/proxyverify.conf).\n"
    "\n"
    "Keys: Ctrl+O imports a list, Ctrl+C copies the selected proxies, the Menu key or\n"
    "Shift+F10 opens the list's menu, Esc closes the window.\n"
    "\n"
    "proxyverify-cli runs the same checks without a window; man proxyverify tells more.\n";

void print(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// --help and --version: an answer that cannot be written (standard output full or closed) is no
// answer.
int printAnswer(const QString& text)
{
    const int error = WriteStandardOutput(text.toStdString());
    if (error == 0)
        return 0;
    print(stderr, QStringLiteral("%1: cannot write to standard output: %2\n")
                      .arg(QString::fromLatin1(PROGRAM_NAME),
                           QString::fromStdString(StandardOutputFailure(error))));
    return EXIT_ANSWER_NOT_WRITTEN;
}

// A word of the command line as a message repeats it: short.
QString echo(const QString& word)
{
    return QString::fromStdString(MessageEcho(word.toStdString()));
}

// What was wrong, and where to look: the exit status of a command line the program refuses.
int refuse(const QString& what)
{
    print(
        stderr,
        QStringLiteral("%1: %2\nTry '%1 --help'.\n").arg(QString::fromLatin1(PROGRAM_NAME), what));
    return EXIT_COMMAND_LINE_REFUSED;
}

// Nothing when the window is to run, with the list files named put into `listFiles`.
std::optional<int> answer(int argc, char** argv, std::vector<std::string>& listFiles)
{
    if (argc <= 1)
        return std::nullopt;
    const QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);
    if (!parser.parse(QCoreApplication::arguments())) {
        // Qt's words repeat an unknown option whole, however long it is.
        if (!parser.unknownOptionNames().isEmpty())
            return refuse(QStringLiteral("unknown option '%1'")
                              .arg(echo(parser.unknownOptionNames().constFirst())));
        return refuse(parser.errorText());
    }
    if (parser.isSet(help))
        return printAnswer(QString::fromUtf8(HELP_TEXT));
    if (parser.isSet(version))
        return printAnswer(QStringLiteral("%1 %2\n").arg(QString::fromLatin1(PROGRAM_NAME),
                                                         QStringLiteral(PV_VERSION)));
    for (const QString& name : parser.positionalArguments())
        listFiles.push_back(QFileInfo(name).absoluteFilePath().toStdString());
    return std::nullopt;
}

} // namespace

WindowCommandLine ReadWindowCommandLine(int argc, char** argv)
{
    WindowCommandLine read;
    read.answered = answer(argc, argv, read.listFiles);
    return read;
}
