#include "app/window/whole_line_box.h"

#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>

namespace {

// The name Qt gives the text label of a QMessageBox.
const QString MESSAGE_LABEL = QStringLiteral("qt_msgbox_label");

} // namespace

void KeepLinesWhole(QMessageBox& box)
{
    auto* label = box.findChild<QLabel*>(MESSAGE_LABEL);
    if (label == nullptr || !label->wordWrap() || box.layout() == nullptr)
        return;
    label->setWordWrap(false);
    const QSize whole = box.layout()->totalSizeHint();
    const QScreen* screen = box.screen();
    if (screen != nullptr && whole.width() > screen->availableGeometry().width()) {
        label->setWordWrap(true);
        return;
    }
    box.setFixedSize(whole);
}
