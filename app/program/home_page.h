#pragma once
// The program's home page, handed to the desktop's default handler. A build may name any
// address; without one it is the user's guide (a page in Chinese with pictures of the window),
// so the about item and the close prompt always open something that exists on this machine.

#include <functional>
#include <string>

class QString;
class QUrl;

// The guide the home page shows when the build names no address, as a path: the installed copy
// (reached from `programDirectory`, ending in "/", the way the install puts the documents beside
// the program's bin directory) when it exists; else the copy beside the program (the build folder
// has one); else where the installed copy belongs.
[[nodiscard]] std::string GuideFile(const std::string& programDirectory);

// The home page's address (HomePageUrl): the build's address, else a file: URL of GuideFile for
// this program's directory.
QUrl HomePageUrl();

// Opens the home page with the desktop's default handler, at once and without a prompt. When no
// handler can be started (no browser, no launcher set), a "温馨提示" box names the guide's path
// instead, so that the user still learns where to read. Window thread only.
void OpenHomePage();

// Stands in for the desktop's handler (tests, which must not start a browser): true when it
// opened the address. An empty opener brings the desktop back.
void SetHomePageOpener(std::function<bool(const QUrl&)> opener);

// The text of the box shown when no browser can be started.
[[nodiscard]] QString NoBrowserText();
