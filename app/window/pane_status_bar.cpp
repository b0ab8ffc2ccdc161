#include "app/window/pane_status_bar.h"

#include <QLabel>

#include <algorithm>

namespace {

// Space between two panes' frames, and between a pane's frame and its text.
constexpr int PANE_GAP = 2;
constexpr int PANE_TEXT_INDENT = 2;
// The room the widest pane keeps however much the others need.
constexpr int LEAST_WIDEST_PANE_WIDTH = 20;

} // namespace

PaneStatusBar::PaneStatusBar(const std::vector<int>& rightEdges, QWidget* parent)
    : QStatusBar(parent), m_rightEdges(rightEdges)
{
    setSizeGripEnabled(false);
    m_paneHeight = fontMetrics().height() + 2 * PANE_TEXT_INDENT;
    setFixedHeight(m_paneHeight + 2 * PANE_GAP);
    int left = 0;
    int widest = -1;
    for (const int right : rightEdges) {
        // Placed by hand, not added to the bar's own layout, so that every pane keeps its edges.
        auto* label = new QLabel(this);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setIndent(PANE_TEXT_INDENT);
        label->setTextFormat(Qt::PlainText);
        if (right - left > widest) {
            widest = right - left;
            m_widestPane = static_cast<int>(m_panes.size());
        }
        m_panes.push_back(label);
        left = right;
    }
    placePanes();
}

// Right of the widest pane, from the last one leftwards: each pane as wide as its given edges
// make it, or as its text needs. The widest pane and those left of it keep their left edges.
void PaneStatusBar::placePanes()
{
    const int count = paneCount();
    std::vector<int> lefts(static_cast<std::size_t>(count) + 1, 0);
    for (int pane = 1; pane < count; ++pane)
        lefts[static_cast<std::size_t>(pane)] = m_rightEdges[static_cast<std::size_t>(pane) - 1];
    int right = count > 0 ? m_rightEdges.back() : 0;
    for (int pane = count - 1; pane > m_widestPane; --pane) {
        const auto index = static_cast<std::size_t>(pane);
        const int given = m_rightEdges[index] - lefts[index];
        const int needed = m_panes[index]->sizeHint().width() + PANE_GAP;
        const int least = lefts[static_cast<std::size_t>(m_widestPane)] + LEAST_WIDEST_PANE_WIDTH;
        lefts[index] = std::max(least, right - std::max(given, needed));
        right = lefts[index];
    }
    lefts[static_cast<std::size_t>(count)] = m_rightEdges.empty() ? 0 : m_rightEdges.back();
    for (int pane = 0; pane < count; ++pane) {
        const auto index = static_cast<std::size_t>(pane);
        QLabel* label = m_panes[index];
        const int paneRight = pane + 1 < count ? lefts[index + 1] : m_rightEdges.back();
        label->setGeometry(lefts[index], PANE_GAP, paneRight - lefts[index] - PANE_GAP,
                           m_paneHeight);
        const bool cut = label->sizeHint().width() > label->width();
        label->setToolTip(cut ? label->text() : QString());
    }
}

void PaneStatusBar::setPaneText(int pane, const QString& text)
{
    // An unchanged text is not set again: a label lays itself out anew on every setText.
    if (QLabel* label = this->pane(pane); label && label->text() != text) {
        label->setText(text);
        placePanes();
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
