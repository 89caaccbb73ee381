#include "QtTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace tovi::QtTexts {

namespace {

// The labels of Qt Quick's own file and folder pickers (the fallback where the desktop has no
// dialogs of its own), which Qt's catalogue for the language lacks.
class QuickDialogTexts final : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override {
        const QByteArray where(context);
        if (where != "FileDialog" && where != "FolderDialog") return {};
        const QByteArray text(source);
        if (text == "File name") return QString::fromUtf8("檔案名稱");
        if (text == "Filter") return QString::fromUtf8("檔案類型");
        return {};
    }
};

} // namespace

bool install(QCoreApplication& app, const QString& folder) {
    const QString from = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    // The "qt" catalogue gathers qtbase's, qtdeclarative's and qtmultimedia's; it lives as long as
    // the application it translates for.
    auto* texts = new QTranslator(&app);
    if (!texts->load(QStringLiteral("qt_zh_TW"), from)) {
        delete texts;
        return false;
    }
    app.installTranslator(texts);
    app.installTranslator(new QuickDialogTexts(&app));
    return true;
}

} // namespace tovi::QtTexts
