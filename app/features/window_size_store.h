#pragma once
// The main window's size, kept between starts in the probe's settings file (group [window]): the
// next start opens at the size the user left it, maximized or not. Never below the form's size.

#include <QSize>
#include <QString>

#include <optional>

class MainWindow;

struct KeptWindowSize {
    QSize client;
    bool maximized = false;
};

class WindowSizeStore {
  public:
    explicit WindowSizeStore(QString file) : m_file(std::move(file)) {}

    // Nothing when no size is kept or what is kept is no size (an edited file).
    [[nodiscard]] std::optional<KeptWindowSize> load() const;
    // False when the file cannot be written.
    bool save(const KeptWindowSize& size) const;

  private:
    QString m_file;
};

// Opens `window` at the size kept in `file` and keeps its size there when it closes. Before the
// window is shown; an empty `file` keeps nothing. Window thread only.
void KeepWindowSize(MainWindow& window, const QString& file);
