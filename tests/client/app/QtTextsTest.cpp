// Qt's own dialog texts in the app's language.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "app/QtTexts.h"

namespace {

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "qt-texts-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

TEST(QtTexts, QtsDialogButtonsAndLabelsReadInTraditionalChinese) {
    auto& app = application();
    ASSERT_TRUE(tovi::QtTexts::install(app)) << "the translations of scripts/deps.sh are installed";
    // The Quick file dialog's own labels and the standard buttons every dialog draws.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8("取消"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Save"), QString::fromUtf8("儲存"));
    // The Quick pickers' own labels, which the catalogue lacks.
    EXPECT_EQ(QCoreApplication::translate("FileDialog", "File name"), QString::fromUtf8("檔案名稱"));
    EXPECT_EQ(QCoreApplication::translate("FolderDialog", "Filter"), QString::fromUtf8("檔案類型"));
}

TEST(QtTexts, AFolderWithoutTranslationsLeavesTheTextsAlone) {
    auto& app = application();
    QTemporaryDir empty;
    EXPECT_FALSE(tovi::QtTexts::install(app, empty.path()));
}

} // namespace
