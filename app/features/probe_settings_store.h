#pragma once
// The probe the user chose in 探测设置…, kept between starts in an INI file of QSettings, by
// default in the user's configuration directory. A store holds nothing until the user sets a
// probe other than the built-in one; with nothing stored the built-in probe stands.

#include <QString>

#include <optional>

#include "verify/check/probe_settings.h"

// $XDG_CONFIG_HOME/proxyverify/proxyverify.conf (~/.config/... by default).
[[nodiscard]] QString DefaultProbeSettingsFile();

class ProbeSettingsStore {
  public:
    explicit ProbeSettingsStore(QString file) : m_file(std::move(file)) {}

    // `probe` with the stored page, marker, timeouts, cap, retries, reply tests, judge, own address
    // and databases in place of its own (its other limits stay);
    // `probe` unchanged when nothing is stored, or when what is stored is no usable probe (an
    // edited file, a marker code page 936 cannot hold): the built-in probe is then used rather
    // than a broken one, and `refused`, when given, says why (None when nothing was refused).
    [[nodiscard]] ProbeSettings load(const ProbeSettings& probe,
                                     ProbeProblem* refused = nullptr) const;
    // Keeps `probe`'s page, marker, timeouts, cap, retries and the rest; the built-in ones remove
    // what was kept.
    // False when the file cannot be written.
    bool save(const ProbeSettings& probe) const;

  private:
    QString m_file;
};
