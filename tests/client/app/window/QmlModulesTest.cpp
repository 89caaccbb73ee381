// Every QML module the app and the kit need is there on a machine set up by scripts/deps.sh alone:
// each QML file of the program compiles in the program's own engine, and every module imported
// by the tree's QML files, followed through Qt's own QML files down to what those import, is
// installed, by a package that deps.sh names. A module hidden from the import path is reported by
// name, as it would be on a machine without its package.

#include <gtest/gtest.h>

#include <QLibraryInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQml/QQmlExtensionPlugin>

#include <unistd.h>

#include "AppUnderTest.h"
#include "QmlImports.h"

Q_IMPORT_QML_PLUGIN(Tovi_InterfacePlugin)
Q_IMPORT_QML_PLUGIN(Tovi_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Tovi_AppPlugin)

namespace tovi {
namespace {

const QString source = QStringLiteral(TOVI_SOURCE_DIR);

// The QML files of the app (client/) and of the kit (interface/, its gallery too).
QStringList treeFiles() { return testing::qmlFilesUnder(source + "/client") + testing::qmlFilesUnder(source + "/interface"); }

// Where the program's engines look modules up outside the program: QML_IMPORT_PATH, then the
// system's QML folder.
QStringList systemImportFolders() {
    QStringList out = qEnvironmentVariable("QML_IMPORT_PATH").split(':', Qt::SkipEmptyParts);
    out << QLibraryInfo::path(QLibraryInfo::QmlImportsPath);
    return out;
}

testing::ModuleWalk walkTree(const QStringList& folders) {
    testing::ModuleWalk walk{folders, {}, {}};
    for (const auto& file : treeFiles()) walk.visitFile(file);
    return walk;
}

std::string names(const std::map<QString, QString>& modules) {
    std::string out;
    for (const auto& [module, wantedBy] : modules) out += module.toStdString() + " (for " + wantedBy.toStdString() + ") ";
    return out;
}

// A copy of the import folders made of links, with one module's folder left out.
QStringList hiding(const QStringList& folders, const QString& module, const QTemporaryDir& scratch) {
    QStringList out;
    const QStringList parts = module.split('.');
    for (int n = 0; n < folders.size(); ++n) {
        const QString real = folders[n];
        if (real.startsWith("qrc:") || !QFileInfo(real).isDir()) {
            out << real;
            continue;
        }
        const QString copy = scratch.path() + "/" + QString::number(n);
        // Down the module's path, folders of links to everything beside it.
        QString from = real, to = copy;
        for (int depth = 0; depth < parts.size(); ++depth) {
            QDir().mkpath(to);
            for (const auto& entry : QDir(from).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
                if (entry == parts[depth]) continue;
                QFile::link(from + "/" + entry, to + "/" + entry);
            }
            from += "/" + parts[depth];
            to += "/" + parts[depth];
            if (!QFileInfo(from).isDir()) break;
        }
        out << copy;
    }
    return out;
}

TEST(QmlModules, EveryQmlFileOfTheProgramCompilesInTheProgramsEngine) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::AppUnderTest app(std::filesystem::temp_directory_path() / ("tovi-qml-modules-" + std::to_string(::getpid())));
    app.makeApplication();
    app.start();
    auto* engine = qmlEngine(app.window());
    ASSERT_TRUE(engine);

    // Each module's files as the program carries them, under qrc:/Tovi/<Module>/.
    QStringList compiled;
    QDirIterator files(":/Tovi", {"*.qml"}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        QQmlComponent component(engine, QUrl("qrc" + file), QQmlComponent::PreferSynchronous);
        EXPECT_TRUE(component.isReady()) << file.toStdString() << ": " << component.errorString().toStdString();
        compiled << QFileInfo(file).fileName();
    }
    // None of the tree's files is left out (the kit's gallery is a program of its own).
    for (const auto& file : treeFiles()) {
        if (file.contains("/interface/gallery/")) continue;
        EXPECT_TRUE(compiled.contains(QFileInfo(file).fileName())) << file.toStdString() << " is not in the program";
    }
    std::filesystem::remove_all(std::filesystem::temp_directory_path() / ("tovi-qml-modules-" + std::to_string(::getpid())));
}

TEST(QmlModules, EveryModuleTheTreeNeedsIsInstalledByAPackageOfDeps) {
    const auto walk = walkTree(systemImportFolders());
    EXPECT_TRUE(walk.missing.empty()) << "not installed: " << names(walk.missing);
    ASSERT_TRUE(walk.found.count("QtQuick.Dialogs.quickimpl")) << "the dialogs' own implementation is followed";

    const auto listed = testing::depsPackages(source + "/scripts/deps.sh");
    ASSERT_TRUE(listed.contains("qml6-module-qtquick"));
    for (const auto& [module, qmldir] : walk.found) {
        const QString package = testing::packageOf(qmldir);
        ASSERT_FALSE(package.isEmpty()) << module.toStdString() << " (" << qmldir.toStdString() << ") came from no package";
        EXPECT_TRUE(listed.contains(package)) << module.toStdString() << " comes from " << package.toStdString()
                                              << ", which scripts/deps.sh does not install";
    }
}

TEST(QmlModules, AModuleHiddenFromTheImportPathIsReportedByName) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const auto walk = walkTree(hiding(systemImportFolders(), "Qt.labs.folderlistmodel", scratch));
    ASSERT_EQ(walk.missing.size(), 1u) << names(walk.missing);
    EXPECT_EQ(walk.missing.begin()->first, "Qt.labs.folderlistmodel");
    EXPECT_TRUE(walk.missing.begin()->second.contains("FileDialog.qml")) << walk.missing.begin()->second.toStdString();
}

} // namespace
} // namespace tovi
