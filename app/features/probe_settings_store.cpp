#include "app/features/probe_settings_store.h"

#include <QSettings>
#include <QStandardPaths>

#include "verify/text/text_encoding.h"

namespace {

const QString GROUP = QStringLiteral("probe");
const QString URL_KEY = QStringLiteral("url");
const QString MARKER_KEY = QStringLiteral("marker"); // as the user typed it, UTF-8
const QString CONNECT_KEY = QStringLiteral("connectTimeoutMs");
const QString SEND_KEY = QStringLiteral("sendTimeoutMs");
const QString RECEIVE_KEY = QStringLiteral("receiveTimeoutMs");
const QString CAP_KEY = QStringLiteral("checkCapSeconds");
const QString RETRIES_KEY = QStringLiteral("retries");
const QString PATTERN_KEY = QStringLiteral("markerPattern");
const QString FORBIDDEN_KEY = QStringLiteral("forbiddenText");
const QString JUDGE_KEY = QStringLiteral("judgeUrl");
const QString OWN_ADDRESS_KEY = QStringLiteral("ownAddress");
const QString DATABASES_KEY = QStringLiteral("geoDatabases");

std::string text(const QSettings& settings, const QString& key)
{
    return settings.value(key).toString().toStdString();
}

std::vector<std::string> texts(const QSettings& settings, const QString& key)
{
    std::vector<std::string> values;
    for (const QString& value : settings.value(key).toStringList()) {
        if (!value.isEmpty())
            values.push_back(value.toStdString());
    }
    return values;
}

QStringList stringList(const std::vector<std::string>& values)
{
    QStringList list;
    for (const std::string& value : values)
        list.append(QString::fromStdString(value));
    return list;
}

bool isBuiltIn(const ProbeSettings& probe)
{
    const ProbeSettings builtIn;
    return probe.url == builtIn.url && probe.marker == builtIn.marker &&
           probe.connectTimeout == builtIn.connectTimeout &&
           probe.sendTimeout == builtIn.sendTimeout &&
           probe.receiveTimeout == builtIn.receiveTimeout &&
           probe.limits.maxSendMilliseconds == builtIn.limits.maxSendMilliseconds &&
           probe.retries == builtIn.retries &&

           probe.markerPattern == builtIn.markerPattern &&
           probe.forbiddenText == builtIn.forbiddenText && probe.judgeUrl == builtIn.judgeUrl &&
           probe.ownAddress == builtIn.ownAddress && probe.geoDatabases == builtIn.geoDatabases;
}

int32_t timeout(const QSettings& settings, const QString& key, bool& ok)
{
    bool read = false;
    const int value = settings.value(key).toInt(&read);
    ok = ok && read;
    return value;
}

// Settings kept before the cap and the retries were settable have neither: `fallback` stands.
int32_t optionalNumber(const QSettings& settings, const QString& key, int32_t fallback, bool& ok)
{
    return settings.contains(key) ? timeout(settings, key, ok) : fallback;
}

} // namespace

QString DefaultProbeSettingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/proxyverify/proxyverify.conf");
}

ProbeSettings ProbeSettingsStore::load(const ProbeSettings& probe, ProbeProblem* refused) const
{
    ProbeProblem ignored = ProbeProblem::None;
    ProbeProblem& problem = refused != nullptr ? *refused : ignored;
    problem = ProbeProblem::None;
    QSettings settings(m_file, QSettings::IniFormat);
    settings.beginGroup(GROUP);
    if (!settings.contains(URL_KEY))
        return probe;
    ProbeSettings stored = probe;
    stored.url = settings.value(URL_KEY).toString().toStdString();
    problem = MarkerFromUtf8(settings.value(MARKER_KEY).toString().toStdString(), stored.marker);
    bool ok = true;
    stored.connectTimeout = timeout(settings, CONNECT_KEY, ok);
    stored.sendTimeout = timeout(settings, SEND_KEY, ok);
    stored.receiveTimeout = timeout(settings, RECEIVE_KEY, ok);
    bool extrasOk = true;
    SetCheckCapSeconds(stored, optionalNumber(settings, CAP_KEY, CheckCapSeconds(probe), extrasOk));
    stored.retries = optionalNumber(settings, RETRIES_KEY, probe.retries, extrasOk);
    if (!extrasOk)
        stored.retries = -1; // unreadable: refused below as out of range
    stored.markerPattern = text(settings, PATTERN_KEY);
    stored.forbiddenText = text(settings, FORBIDDEN_KEY);
    stored.judgeUrl = text(settings, JUDGE_KEY);
    stored.ownAddress = text(settings, OWN_ADDRESS_KEY);
    stored.geoDatabases = texts(settings, DATABASES_KEY);
    if (problem == ProbeProblem::None)
        problem = ok ? ProbeSettingsProblem(stored) : ProbeProblem::TimeoutNotPositive;
    return problem == ProbeProblem::None ? stored : probe;
}

bool ProbeSettingsStore::save(const ProbeSettings& probe) const
{
    QSettings settings(m_file, QSettings::IniFormat);
    settings.remove(GROUP);
    if (!isBuiltIn(probe)) {
        settings.beginGroup(GROUP);
        settings.setValue(URL_KEY, QString::fromStdString(probe.url));
        settings.setValue(MARKER_KEY, QString::fromStdString(AnsiToUtf8(probe.marker)));
        settings.setValue(CONNECT_KEY, probe.connectTimeout);
        settings.setValue(SEND_KEY, probe.sendTimeout);
        settings.setValue(RECEIVE_KEY, probe.receiveTimeout);
        settings.setValue(CAP_KEY, CheckCapSeconds(probe));
        settings.setValue(RETRIES_KEY, probe.retries);
        settings.setValue(PATTERN_KEY, QString::fromStdString(probe.markerPattern));
        settings.setValue(FORBIDDEN_KEY, QString::fromStdString(probe.forbiddenText));
        settings.setValue(JUDGE_KEY, QString::fromStdString(probe.judgeUrl));
        settings.setValue(OWN_ADDRESS_KEY, QString::fromStdString(probe.ownAddress));
        settings.setValue(DATABASES_KEY, stringList(probe.geoDatabases));
        settings.endGroup();
    }
    settings.sync();
    return settings.status() == QSettings::NoError;
}
