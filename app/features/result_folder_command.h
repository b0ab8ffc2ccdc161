#pragma once
// "打开结果文件夹": the folder of the result file in the desktop's file manager, or, when none can
// be opened (or no place for the file could be used), a box that says where it is. Window thread
// only.

#include <QUrl>

#include <functional>

class CommandPrompts;
struct RunContext;

// Hands a folder to the desktop's file manager; false when none could be opened. Tests stand in
// for it; empty: the desktop's own.
using FolderOpener = std::function<bool(const QUrl&)>;

void OpenResultFolder(const RunContext& context, CommandPrompts& prompts,
                      const FolderOpener& opener);
