#include "app/window/thread_count_edit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

#include <limits>

namespace {

bool isAccepted(QChar c)
{
    return (c >= u'0' && c <= u'9') || c == u'-';
}

// Only printable characters are filtered; control keys arrive with control characters or none.
bool isTypedText(const QString& text)
{
    for (const QChar c : text) {
        if (c.isPrint() && !isAccepted(c)) {
            return false;
        }
    }
    return true;
}

QString acceptedPart(const QString& text)
{
    QString kept;
    for (const QChar c : text) {
        if (isAccepted(c)) {
            kept.append(c);
        }
    }
    return kept;
}

} // namespace

ThreadCountEdit::ThreadCountEdit(QWidget* parent) : QLineEdit(parent)
{
    setMaxLength(std::numeric_limits<int>::max());
}

void ThreadCountEdit::keyPressEvent(QKeyEvent* event)
{
    // Shortcuts (Ctrl+V and the like) carry control characters and pass through.
    if (!isTypedText(event->text()) && !(event->modifiers() & Qt::ControlModifier)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// Characters composed by an input method are typed characters too.
void ThreadCountEdit::inputMethodEvent(QInputMethodEvent* event)
{
    if (isTypedText(event->commitString())) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent filtered(event->preeditString(), event->attributes());
    filtered.setCommitString(acceptedPart(event->commitString()), event->replacementStart(),
                             event->replacementLength());
    QLineEdit::inputMethodEvent(&filtered);
}
