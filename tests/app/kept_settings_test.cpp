// What the program keeps in the user's configuration directory from one start to the next: the
// thread count typed last and the probe chosen in 探测设置…

#include "tests/app/program_test_support.h"

#include "app/features/probe_settings_dialog.h"
#include "app/features/probe_settings_store.h"
#include "app/window/pane_status_bar.h"
#include "app/window/thread_count_edit.h"
#include "verify/text/text_encoding.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the life of the object, then puts the old value back.
class EnvironmentOverride {
  public:
    EnvironmentOverride(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~EnvironmentOverride()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

  private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// The thread count typed last comes back at the next start, from the user's configuration
// directory (a scratch HOME and XDG_CONFIG_HOME here), as the box shows it after its own clamp; a
// negative count, which 开始 refuses, leaves the one kept before.
TEST_F(ProgramTest, TheThreadCountTypedLastIsShownAtTheNextStart)
{
    const EnvironmentOverride home("HOME", (scratch.path() / "home").string());
    const EnvironmentOverride config("XDG_CONFIG_HOME", (scratch.path() / "config").string());
    BoxAnswerer answerer(
        [](const ShownBox& box) { return isClosePrompt(box) ? QMessageBox::No : QMessageBox::Ok; });
    const auto start = [this](const std::function<void(QLineEdit&)>& script) {
        ProgramOptions options;
        options.programDirectory = directory();
        options.probe.url = "http://127.0.0.1:9/";
        options.probeSettingsFile = DefaultProbeSettingsFile().toStdString();
        options.onShown = [&script](RunContext&, MainWindow& mainWindow) {
            script(*mainWindow.编辑框1);
            mainWindow.close();
        };
        EXPECT_EQ(RunProgram(options), 0);
    };
    const auto retype = [](QLineEdit& edit, const char* count) {
        edit.selectAll();
        QTest::keyClick(&edit, Qt::Key_Backspace);
        QTest::keyClicks(&edit, QString::fromLatin1(count));
    };

    std::vector<QString> shown;
    start([&](QLineEdit& edit) {
        shown.push_back(edit.text());
        retype(edit, "64");
    });
    start([&](QLineEdit& edit) {
        shown.push_back(edit.text());
        retype(edit, "1234");
    });
    start([&](QLineEdit& edit) {
        shown.push_back(edit.text());
        // Typed over the selected count, as a user does: refused by 开始, so not kept.
        edit.selectAll();
        QTest::keyClicks(&edit, QStringLiteral("-5"));
    });
    start([&](QLineEdit& edit) { shown.push_back(edit.text()); });

    EXPECT_EQ(shown, (std::vector<QString>{QStringLiteral("500"), QStringLiteral("64"),
                                           QStringLiteral("1000"), QStringLiteral("1000")}));
    EXPECT_TRUE(fs::is_regular_file(scratch.path() / "config/proxyverify/proxyverify.conf"));
}

// The probe chosen in 探测设置… is kept in the user's configuration directory (here a scratch
// HOME) and is the probe of the next start; without a kept probe the given one stands.
TEST_F(ProgramTest, ProbeChosenInTheDialogIsThereAfterARestart)
{
    struct Environment {
        Environment(const std::string& home)
            : m_home(qgetenv("HOME")), m_config(qgetenv("XDG_CONFIG_HOME"))
        {
            qputenv("HOME", QByteArray::fromStdString(home));
            qunsetenv("XDG_CONFIG_HOME");
        }
        ~Environment()
        {
            qputenv("HOME", m_home);
            if (m_config.isEmpty())
                qunsetenv("XDG_CONFIG_HOME");
            else
                qputenv("XDG_CONFIG_HOME", m_config);
        }
        QByteArray m_home;
        QByteArray m_config;
    } environment(scratch.path().string());
    const QString settingsFile = DefaultProbeSettingsFile();
    ASSERT_TRUE(
        settingsFile.startsWith(QString::fromStdString(scratch.path().string() + "/.config/")))
        << settingsFile.toStdString();

    BoxAnswerer answerer(
        [](const ShownBox& box) { return isClosePrompt(box) ? QMessageBox::No : QMessageBox::Ok; });
    ProgramOptions options;
    options.programDirectory = directory();
    options.probe.url = "http://127.0.0.1:9/";
    options.probeSettingsFile = settingsFile.toStdString();
    auto probeAction = [](MainWindow& mainWindow) -> QAction* {
        for (QAction* action : mainWindow.列表菜单->actions()) {
            if (action->text() == QStringLiteral("探测设置…"))
                return action;
        }
        return nullptr;
    };
    options.onShown = [&](RunContext&, MainWindow& mainWindow) {
        QTimer::singleShot(0, &mainWindow, [&mainWindow] {
            auto* dialog = mainWindow.findChild<ProbeSettingsDialog*>();
            ASSERT_NE(dialog, nullptr);
            dialog->findChild<QLineEdit*>(QStringLiteral("probeUrl"))
                ->setText(QStringLiteral("http://127.0.0.1:9/own"));
            dialog->findChild<QLineEdit*>(QStringLiteral("marker"))
                ->setText(QStringLiteral("自选标记"));
            dialog->findChild<QSpinBox*>(QStringLiteral("connectTimeout"))->setValue(1234);
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        QAction* action = probeAction(mainWindow);
        ASSERT_NE(action, nullptr);
        action->trigger();
        mainWindow.close();
    };
    EXPECT_EQ(RunProgram(options), 0);
    EXPECT_TRUE(fs::exists(settingsFile.toStdString()));

    ProbeSettings atStart;
    options.onShown = [&](RunContext& context, MainWindow& mainWindow) {
        atStart = context.probe;
        mainWindow.close();
    };
    EXPECT_EQ(RunProgram(options), 0);
    EXPECT_EQ(atStart.url, "http://127.0.0.1:9/own");
    EXPECT_EQ(atStart.marker, Utf8ToAnsi("自选标记"));
    EXPECT_EQ(atStart.connectTimeout, 1234);
    EXPECT_EQ(atStart.receiveTimeout, options.probe.receiveTimeout);

    // A kept probe that is no usable probe (an edited file) is passed over for the given one.
    std::ofstream(settingsFile.toStdString(), std::ios::trunc)
        << "[probe]\nurl=not a "
           "url\nmarker=x\nconnectTimeoutMs=1\nsendTimeoutMs=1\nreceiveTimeoutMs=1\n";
    EXPECT_EQ(RunProgram(options), 0);
    EXPECT_EQ(atStart.url, options.probe.url);
    EXPECT_EQ(atStart.marker, options.probe.marker);

    // A kept marker that code page 936 cannot hold would match any "?": the given probe is used,
    // and pane 1 says so at the start.
    std::ofstream(settingsFile.toStdString(), std::ios::trunc)
        << "[probe]\nurl=http://127.0.0.1:9/own\nmarker=\xF0\x9F\x98\x80\nconnectTimeoutMs=1\n"
           "sendTimeoutMs=1\nreceiveTimeoutMs=1\n";
    QString paneAtStart;
    options.onShown = [&](RunContext& context, MainWindow& mainWindow) {
        atStart = context.probe;
        paneAtStart = mainWindow.状态条1->paneText(1);
        mainWindow.close();
    };
    EXPECT_EQ(RunProgram(options), 0);
    EXPECT_EQ(atStart.url, options.probe.url);
    EXPECT_EQ(atStart.marker, options.probe.marker);
    EXPECT_TRUE(paneAtStart.endsWith(ProbeProblemText(ProbeProblem::MarkerOutsideCodePage)))
        << paneAtStart.toStdString();
}

} // namespace
