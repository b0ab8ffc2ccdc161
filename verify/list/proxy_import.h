#pragma once
// The list commands of the proxy list's pop-up menu: import a proxy file, clear the list.

#include <string>

class RowStore;
class Window;

// What one import leaves for the next: the path chosen last (UTF-8), where the dialog starts.
struct ImportState {
    std::string lastPath;
};

// The open-file dialog's filter, in UTF-8 (the port takes it in code page 936).
inline constexpr const char* IMPORT_FILE_FILTER_UTF8 = "TXT文件 (*.txt);;所有文件 (*)";

// Asks for a file (`window`'s dialog), reads it whole and appends to `rows` one row per line
// ("序号" from "1", the line, "等待操作"), serving pending events after each row; then row 0 is
// made visible and pane 3 shows the list's item count. A cancelled dialog changes nothing; a file
// that cannot be read adds no row. Events served between rows may clear the list, start another
// import or close the window: a close ends the import at once, without touching the window again.
// Window thread only.
void ImportProxies(Window& window, RowStore& rows, ImportState& state);

// Appends the lines of `bytes` exactly as ImportProxies appends a file's once it is read: the same
// end at a zero byte, line split, encoding rule, numbering, memory refusal and pane 3. No bytes:
// no row. Window thread only.
void ImportProxyBytes(Window& window, RowStore& rows, std::string bytes);

// Deletes every row; nothing else changes. The thread that imports only.
void ClearList(RowStore& rows);
