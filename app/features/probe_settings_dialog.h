#pragma once
// 探测设置: the page every check fetches, the marker it looks for, the three timeouts, the total
// cap on one check ("总超时", seconds) and how often a check without a reply is tried again
// ("重试次数"), the optional tests of the reply (an expression, a forbidden text), the judge page,
// the own address and the address databases, with "恢复默认" for the built-in probe. OK takes the
// fields only when they make a usable probe; otherwise the dialog stays open, says in a line of its
// own what is wrong and marks the field at fault (its "problem" property, shown in red, and the
// focus). Once the fields are mended the line and the mark go; a field mended into another problem
// shows that one.

#include <QDialog>

#include "verify/check/probe_settings.h"

class QLabel;
class QLineEdit;
class QSpinBox;

class ProbeSettingsDialog : public QDialog {
    Q_OBJECT
  public:
    ProbeSettingsDialog(const ProbeSettings& current, QWidget* parent);

    // The probe the fields describe (the limits are those of the probe given).
    ProbeSettings chosen() const;

    void accept() override;

  private:
    void fill(const ProbeSettings& probe);
    QSpinBox* makeTimeout(const char* objectName);
    QLineEdit* makeLine(const char* objectName, const char* placeholder);
    // What is wrong with the fields now, and the field it is about (nullptr: none).
    ProbeProblem problemNow(QWidget** field) const;
    void showProblem(ProbeProblem problem, QWidget* field);
    // After an edit: a problem on show is looked at again.
    void recheck();

    const ProbeSettings m_base;
    QLineEdit* m_url = nullptr;
    QLineEdit* m_marker = nullptr;
    QSpinBox* m_connect = nullptr;
    QSpinBox* m_send = nullptr;
    QSpinBox* m_receive = nullptr;
    QSpinBox* m_cap = nullptr;
    QSpinBox* m_retries = nullptr;
    QLineEdit* m_pattern = nullptr;
    QLineEdit* m_forbidden = nullptr;
    QLineEdit* m_judge = nullptr;
    QLineEdit* m_ownAddress = nullptr;
    QLineEdit* m_databases = nullptr;
    QLabel* m_problem = nullptr;
    QWidget* m_marked = nullptr; // the field the problem on show is about
};

// The dialog's words for a problem; empty for None.
[[nodiscard]] QString ProbeProblemText(ProbeProblem problem);
