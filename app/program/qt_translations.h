#pragma once
// Qt's own texts (the buttons of message boxes, the open-file dialog) in Chinese, like every
// other text of the window, whatever locale the user runs the program in.

// Loads Qt's zh_CN translations of its base library and installs them in the application. False
// when the translation file is missing (the window then shows Qt's English words). Main thread,
// after the application object exists; calling it again is harmless.
bool InstallQtTranslations();
