#pragma once
// The thread count typed last into 编辑框1, kept between starts in the probe's settings file
// (group [window]), so the next start shows it instead of "500".

#include <QString>

#include <optional>

class ThreadCountStore {
  public:
    explicit ThreadCountStore(QString file) : m_file(std::move(file)) {}

    // The kept count as it was typed; nothing when none is kept or what is kept is no text the
    // box takes from the keyboard (only "0" to "9" and "-": an edited file).
    [[nodiscard]] std::optional<QString> load() const;
    // Keeps `count`. False when the file cannot be written.
    bool save(const QString& count) const;

  private:
    QString m_file;
};
