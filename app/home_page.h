#pragma once
// The program's home page, handed to the desktop's web browser.

#include <functional>

class QUrl;

// The home page's address (HomePageUrl).
QUrl HomePageUrl();

// Opens the home page with the desktop's default handler, at once and without a prompt. A failure
// is not reported.
void OpenHomePage();

// Replaces the desktop's handler (tests, which must not start a browser); an empty opener brings
// the desktop back.
void SetHomePageOpener(std::function<void(const QUrl&)> opener);
