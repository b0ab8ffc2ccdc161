#pragma once
// "复制所选代理" (and Ctrl+C in the list): the proxies of the selected rows onto the clipboard, one
// a line, in the list's order. Window thread only.

class MainWindow;

void CopySelectedProxies(MainWindow& window);
