#pragma once
// "删除选中的代理" (and the Delete key in the list): the selected rows leave the list.
// "删除失效代理": the rows whose check found the proxy failed leave it. The rows that stay keep
// their "序号" (the lines of the file they came from). Window thread only.

class ListEditRunner;
class MainWindow;

void DeleteSelectedRows(ListEditRunner& runner, MainWindow& window);
void DeleteFailedRows(ListEditRunner& runner);
