/*
 * Lets the user edit a copy of the probe settings and closes with OK only when they pass the
 * checks. fill() puts settings into the fields and chosen() reads them back on top of the copy the
 * dialog started with. OK runs accept(), which asks problemNow() for the first problem and its
 * field and has showProblem() display both. After a refusal each edit of a text or timeout field
 * runs recheck(), which keeps the message current until the problem is gone.
 */
#include "app/features/probe_settings_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <array>
#include <cstdint>
#include <vector>

#include "verify/text/text_encoding.h"

namespace {

// An hour: far beyond any useful wait, small enough for any spin box.
constexpr int MAX_TIMEOUT_MILLISECONDS = 3'600'000;
constexpr const char* PROBLEM_PROPERTY = "problem";

// A null field is allowed, since a problem may have no field and there may be no earlier mark to
// remove. The empty style sheet gives the field its normal look back.
void setMarked(QWidget* field, bool marked)
{
    if (field == nullptr)
        return;
    field->setProperty(PROBLEM_PROPERTY, marked);
    field->setStyleSheet(marked ? QStringLiteral("border: 1px solid #cf222e;") : QString());
}

// The dialog's words for each problem (UTF-8); None has none. The limits fill the words' %1 and
// %2 in turn.
struct ProblemWords {
    ProbeProblem problem;
    const char* text;
    std::vector<int32_t> limits = {};
};

const std::array PROBLEM_WORDS{
    ProblemWords{ProbeProblem::UrlUnusable,
                 "探测地址无法使用：请填写以 http:// 或 https:// 开头的完整网址。"},
    ProblemWords{ProbeProblem::MarkerEmpty, "标记文字不能为空。"},
    ProblemWords{ProbeProblem::MarkerOutsideCodePage,
                 "标记文字中有 GBK（代码页 936）没有的字符：它会变成“?”，"
                 "与回复中任何“?”都相符。请换用别的文字。"},
    ProblemWords{ProbeProblem::TimeoutNotPositive, "三个超时都必须大于 0 毫秒。"},
    ProblemWords{
        ProbeProblem::RetriesOutOfRange, "重试次数应在 0 到 %1 之间。", {MAX_CHECK_RETRIES}},
    ProblemWords{ProbeProblem::CapOutOfRange,
                 "总超时应在 %1 到 %2 秒之间。",
                 {MIN_CHECK_CAP_SECONDS, MAX_CHECK_CAP_SECONDS}},
};

} // namespace

// Each arg() call fills the lowest-numbered marker left, so the order of `limits` matters: the
// first number goes to %1 and the second to %2. A problem without an entry, such as None, gives an
// empty text.
QString ProbeProblemText(ProbeProblem problem)
{
    for (const ProblemWords& entry : PROBLEM_WORDS) {
        if (entry.problem != problem)
            continue;
        QString text = QString::fromUtf8(entry.text);
        for (const int32_t limit : entry.limits)
            text = text.arg(limit);
        return text;
    }
    return {};
}

// The fields and the problem label are created before the signals are connected and fill() runs,
// because fill() sets off recheck() and ends in showProblem(), both of which use the label.
ProbeSettingsDialog::ProbeSettingsDialog(const ProbeSettings& current, QWidget* parent)
    : QDialog(parent), m_base(current)
{
    setObjectName(QStringLiteral("探测设置"));
    setWindowTitle(QStringLiteral("探测设置"));
    m_url = new QLineEdit(this);
    m_url->setObjectName(QStringLiteral("probeUrl"));
    m_marker = new QLineEdit(this);
    m_marker->setObjectName(QStringLiteral("marker"));
    m_connect = makeTimeout("connectTimeout");
    m_send = makeTimeout("sendTimeout");
    m_receive = makeTimeout("receiveTimeout");
    m_cap = new QSpinBox(this);
    m_cap->setObjectName(QStringLiteral("checkCap"));
    // The ranges of this box and the retries box already keep their values within the limits, so
    // neither is connected to recheck().
    m_cap->setRange(MIN_CHECK_CAP_SECONDS, MAX_CHECK_CAP_SECONDS);
    m_retries = new QSpinBox(this);
    m_retries->setObjectName(QStringLiteral("retries"));
    m_retries->setRange(0, MAX_CHECK_RETRIES);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("探测地址："), m_url);
    form->addRow(QStringLiteral("标记文字："), m_marker);
    form->addRow(QStringLiteral("连接超时（毫秒）："), m_connect);
    form->addRow(QStringLiteral("发送超时（毫秒）："), m_send);
    form->addRow(QStringLiteral("接收超时（毫秒）："), m_receive);
    form->addRow(QStringLiteral("总超时（秒）："), m_cap);
    form->addRow(QStringLiteral("重试次数："), m_retries);

    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("problem"));
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #cf222e;"));
    // Hidden explicitly, so showing the dialog does not reveal it; recheck() also reads this
    // state.
    m_problem->hide();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* defaults =
        buttons->addButton(QStringLiteral("恢复默认"), QDialogButtonBox::ResetRole);
    defaults->setObjectName(QStringLiteral("restoreDefaults"));
    // A reset button neither accepts nor rejects the dialog, so it needs its own handler. The
    // defaults only go into the fields and take effect with OK. The limits come from the current
    // settings, apart from the send limit, which returns to its built-in value.
    connect(defaults, &QPushButton::clicked, this, [this] {
        ProbeSettings builtIn;
        builtIn.limits = m_base.limits;
        builtIn.limits.maxSendMilliseconds = ProbeSettings().limits.maxSendMilliseconds;
        fill(builtIn);
    });
    // Goes to this class's accept(), which may refuse to close, while Cancel leaves without any
    // check.
    connect(buttons, &QDialogButtonBox::accepted, this, &ProbeSettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);
    connect(m_url, &QLineEdit::textChanged, this, &ProbeSettingsDialog::recheck);
    connect(m_marker, &QLineEdit::textChanged, this, &ProbeSettingsDialog::recheck);
    for (QSpinBox* box : {m_connect, m_send, m_receive})
        connect(box, &QSpinBox::valueChanged, this, &ProbeSettingsDialog::recheck);
    m_url->setMinimumWidth(m_url->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 24);
    fill(current);
}

QSpinBox* ProbeSettingsDialog::makeTimeout(const char* objectName)
{
    // Zero can be entered although it is not valid, so that problemNow() can explain it instead of
    // the box silently correcting it.
    auto* box = new QSpinBox(this);
    box->setObjectName(QString::fromLatin1(objectName));
    box->setRange(0, MAX_TIMEOUT_MILLISECONDS);
    box->setGroupSeparatorShown(false);
    return box;
}

// A spin box clamps what it is given: a stored timeout of 5000000 shows as 3600000, and that is
// what chosen() then returns. Setting the fields one by one can run recheck() on a half-filled
// form, so the message is cleared last.
void ProbeSettingsDialog::fill(const ProbeSettings& probe)
{
    m_url->setText(QString::fromStdString(probe.url));
    m_marker->setText(QString::fromStdString(AnsiToUtf8(probe.marker)));
    m_connect->setValue(probe.connectTimeout);
    m_send->setValue(probe.sendTimeout);
    m_receive->setValue(probe.receiveTimeout);
    m_cap->setValue(CheckCapSeconds(probe));
    m_retries->setValue(probe.retries);
    showProblem(ProbeProblem::None, nullptr);
}

ProbeSettings ProbeSettingsDialog::chosen() const
{
    // Starting from the copy keeps the settings that have no field here.
    ProbeSettings probe = m_base;
    // Blanks around the address are dropped; those in the marker are kept, since they are part of
    // the text searched for.
    probe.url = m_url->text().trimmed().toStdString();
    // Converted as the built-in marker is: the replies are searched in code page 936.
    static_cast<void>(MarkerFromUtf8(m_marker->text().toStdString(), probe.marker));
    probe.connectTimeout = m_connect->value();
    probe.sendTimeout = m_send->value();
    probe.receiveTimeout = m_receive->value();
    SetCheckCapSeconds(probe, m_cap->value());
    probe.retries = m_retries->value();
    return probe;
}

ProbeProblem ProbeSettingsDialog::problemNow(QWidget** field) const
{
    std::string marker;
    // chosen() drops the result of the marker conversion, so a marker that code page 936 cannot
    // hold has to be caught here. An empty marker goes on to the check of all settings, which then
    // decides what to report.
    ProbeProblem found = MarkerFromUtf8(m_marker->text().toStdString(), marker);
    if (found == ProbeProblem::None || found == ProbeProblem::MarkerEmpty)
        found = ProbeSettingsProblem(chosen());
    *field = nullptr;
    switch (found) {
    case ProbeProblem::UrlUnusable:
        *field = m_url;
        break;
    case ProbeProblem::MarkerEmpty:
    case ProbeProblem::MarkerOutsideCodePage:
        *field = m_marker;
        break;
    case ProbeProblem::TimeoutNotPositive:
        // Marks the first offending box in form order: with 3000, 0 and 0 it is the send timeout.
        // The inner break leaves only this loop.
        for (QSpinBox* box : {m_connect, m_send, m_receive}) {
            if (box->value() <= 0) {
                *field = box;
                break;
            }
        }
        break;
    case ProbeProblem::RetriesOutOfRange:
        *field = m_retries;
        break;
    case ProbeProblem::CapOutOfRange:
        *field = m_cap;
        break;
    case ProbeProblem::None:
        break;
    }
    return found;
}

void ProbeSettingsDialog::showProblem(ProbeProblem problem, QWidget* field)
{
    // The old mark goes first because the old and new field may be the same; the other order would
    // wipe the new mark.
    setMarked(m_marked, false);
    m_marked = field;
    setMarked(m_marked, true);
    m_problem->setText(ProbeProblemText(problem));
    m_problem->setVisible(problem != ProbeProblem::None);
}

void ProbeSettingsDialog::recheck()
{
    // Nothing is reported while the user types until OK has been refused once. When the problem is
    // solved the label is hidden again, and so is silent until the next OK.
    if (m_problem->isHidden())
        return;
    QWidget* field = nullptr;
    const ProbeProblem problem = problemNow(&field);
    showProblem(problem, field);
}

// The base class is reached only without a problem, so exec() returns Accepted only for settings
// that passed. Otherwise the dialog stays open with the focus on the field to correct.
void ProbeSettingsDialog::accept()
{
    QWidget* field = nullptr;
    const ProbeProblem problem = problemNow(&field);
    showProblem(problem, field);
    if (problem != ProbeProblem::None) {
        if (field != nullptr)
            field->setFocus();
        return;
    }
    QDialog::accept();
}
