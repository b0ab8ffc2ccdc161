#include "app/window/pane_status_bar.h"

#include <QLabel>

namespace {

// Space between two panes' frames, and between a pane's frame and its text.
constexpr int PANE_GAP = 2;
constexpr int PANE_TEXT_INDENT = 2;

} // namespace

PaneStatusBar::PaneStatusBar(const std::vector<int>& rightEdges, QWidget* parent)
    : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    const int paneHeight = fontMetrics().height() + 2 * PANE_TEXT_INDENT;
    setFixedHeight(paneHeight + 2 * PANE_GAP);
    int left = 0;
    for (const int right : rightEdges) {
        // Placed by hand, not added to the bar's own layout, so that every pane keeps its edges.
        auto* label = new QLabel(this);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setIndent(PANE_TEXT_INDENT);
        label->setTextFormat(Qt::PlainText);
        label->setGeometry(left, PANE_GAP, right - left - PANE_GAP, paneHeight);
        m_panes.push_back(label);
        left = right;
    }
}

void PaneStatusBar::setPaneText(int pane, const QString& text)
{
    // An unchanged text is not set again: a label lays itself out anew on every setText.
    if (QLabel* label = this->pane(pane); label && label->text() != text) {
        label->setText(text);
    }
}

QString PaneStatusBar::paneText(int pane) const
{
    const QLabel* label = this->pane(pane);
    return label ? label->text() : QString();
}

QLabel* PaneStatusBar::pane(int pane) const
{
    return pane >= 0 && pane < paneCount() ? m_panes[pane] : nullptr;
}
