#pragma once
// Connects the list's pop-up menu to its commands: "导入代理" to ImportProxies, "清空列表" to
// ClearList (both through the window port) and "关于栗鸮" to OpenHomePage.

class MainWindow;
class Window;
struct ImportState;

// `port` and `state` must outlive the window's menu.
void ConnectFormMenuCommands(MainWindow& window, Window& port, ImportState& state);
