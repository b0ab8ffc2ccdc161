#pragma once
// "验证失效和未验证的代理": a run over the rows whose proxy failed or has not been checked yet.
// "验证选中的代理": a run over the selected rows. Either checks its rows in the list's order and
// is the run the caption and counts show; it starts as 按钮1 starts a run (which then reads
// "停止") and is refused as a start is. Window thread only.

class MainWindow;
class QtWindow;
struct RunContext;

void CheckFailedAndUncheckedRows(QtWindow& port, RunContext& context);
void CheckSelectedRows(QtWindow& port, RunContext& context, const MainWindow& window);
