#pragma once
// Connects the list's pop-up menu to its commands: "导入代理" to ImportProxies, "清空列表" to
// ClearList (both on the run's list, the import asking through the window port) and "关于栗鸮" to
// OpenHomePage.

class MainWindow;
class RowStore;
class Window;
struct ImportState;

// `port`, `rows` and `state` must outlive the window's menu.
void ConnectFormMenuCommands(MainWindow& window, Window& port, RowStore& rows, ImportState& state);
