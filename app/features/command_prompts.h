#pragma once
// The boxes through which the list's menu commands tell the user something, ask a question or
// ask for a file to save to. Each has a stand-in that tests set instead. Window thread only.

#include <QString>

#include <functional>
#include <optional>

class MainWindow;
class Window;

class CommandPrompts {
  public:
    // What the save-file dialog gave: the path and the filter it was chosen under.
    struct SaveChoice {
        QString path;
        QString filter;
    };
    // Stands in for the save-file dialog (tests): gets the title, Qt's filters and the path the
    // dialog offers, returns the choice or nothing.
    using SaveChooser =
        std::function<std::optional<SaveChoice>(const QString&, const QString&, const QString&)>;
    // Tells the user something in a "温馨提示" box; tests read it instead.
    using Notice = std::function<void(const QString&)>;
    // Asks the user a yes-or-no question in a "温馨提示" box; tests answer it instead.
    using Question = std::function<bool(const QString&)>;

    // Both must outlive the prompts.
    CommandPrompts(MainWindow& window, Window& port) : m_window(window), m_port(port) {}

    void setSaveChooser(SaveChooser chooser) { m_saveChooser = std::move(chooser); }
    void setNotice(Notice notice) { m_notice = std::move(notice); }
    void setQuestion(Question question) { m_question = std::move(question); }

    void tell(const QString& text);
    [[nodiscard]] bool ask(const QString& text);
    // The save-file dialog with `filters` (Qt's form), offering `offeredPath`; it asks nothing
    // about a file that exists (the command does, once it has judged the name).
    [[nodiscard]] std::optional<SaveChoice>
    askSavePath(const QString& title, const QString& filters, const QString& offeredPath);

  private:
    MainWindow& m_window;
    Window& m_port;
    SaveChooser m_saveChooser;
    Notice m_notice;
    Question m_question;
};
