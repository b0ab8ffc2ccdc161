// Qt's own words in the window's boxes and dialogs read in Chinese, whatever the locale.
#include "app/program/qt_translations.h"

#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(QtTranslationsTest, BoxButtonsAndTheFileDialogReadInChineseUnderAnEnglishLocale)
{
    // Set before the installation, so a translation chosen by the default locale would come out in
    // English and fail. The setting is process-wide and stays in force after this test.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ASSERT_TRUE(InstallQtTranslations());
    // The second call must succeed too, and the checks below then run with both calls made.
    ASSERT_TRUE(InstallQtTranslations()); // again, as a second run of the program does

    QMessageBox box(QMessageBox::Information, QStringLiteral("温馨提示"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
    // Only the start is compared, because the button text may go on with a shortcut letter after
    // the word. The title and message are the test's own; the button words are Qt's.
    EXPECT_TRUE(box.button(QMessageBox::Yes)->text().startsWith(QStringLiteral("是")))
        << box.button(QMessageBox::Yes)->text().toStdString();
    EXPECT_TRUE(box.button(QMessageBox::No)->text().startsWith(QStringLiteral("否")))
        << box.button(QMessageBox::No)->text().toStdString();
    EXPECT_TRUE(box.button(QMessageBox::Ok)->text().startsWith(QStringLiteral("确定")))
        << box.button(QMessageBox::Ok)->text().toStdString();
    EXPECT_TRUE(box.button(QMessageBox::Cancel)->text().startsWith(QStringLiteral("取消")))
        << box.button(QMessageBox::Cancel)->text().toStdString();

    QFileDialog dialog;
    // A native dialog has no Qt labels to look up, so Qt's own widgets are asked for.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // These object names come from inside Qt's dialog. A Qt that renamed them would fail at the
    // null checks and not crash in the loop.
    const auto* lookIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    const auto* fileName = dialog.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
    ASSERT_NE(lookIn, nullptr);
    ASSERT_NE(fileName, nullptr);
    for (const QLabel* label : {lookIn, fileName}) {
        const QString text = label->text();
        EXPECT_FALSE(text.contains(QStringLiteral("Look in")) ||
                     text.contains(QStringLiteral("File name")))
            << text.toStdString();
        // The absence of the English words alone would let an empty label pass, so one character
        // from the start of the CJK ideographs, 0x4E00, or above is also required.
        EXPECT_TRUE(std::any_of(text.begin(), text.end(), [](QChar c) {
            return c.unicode() >= 0x4E00;
        })) << text.toStdString();
    }
}

} // namespace
