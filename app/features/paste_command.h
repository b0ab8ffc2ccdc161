#pragma once
// "从剪贴板导入" (and Ctrl+V in the list): the clipboard's text imported line by line as a chosen
// file's lines are. While a stop is under way it does nothing, as Ctrl+O does. Window thread only.

class QtWindow;
struct RunContext;

void ImportClipboard(QtWindow& port, RunContext& context);
