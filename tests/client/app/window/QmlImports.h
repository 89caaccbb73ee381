#pragma once

// Test support: the QML modules a set of QML files needs, followed through the modules' own QML
// files as Qt installs them (each module's qmldir: its imports and the files of its types), and
// which Debian package installed each one.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <map>

namespace tovi::testing {

// The module imports of one QML file ("import QtQuick.Controls as Controls" → "QtQuick.Controls");
// folder and script imports are not modules.
inline QStringList qmlImports(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return {};
    static const QRegularExpression line(R"(^\s*import\s+([A-Za-z_][\w.]*)(\s+\d+(\.\d+)?)?(\s+as\s+\w+)?\s*;?\s*$)");
    QStringList out;
    QTextStream text(&in);
    while (!text.atEnd()) {
        const auto match = line.match(text.readLine());
        if (match.hasMatch()) out << match.captured(1);
    }
    return out;
}

// Every QML file under `folder`.
inline QStringList qmlFilesUnder(const QString& folder) {
    QStringList out;
    QDirIterator files(folder, {"*.qml"}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) out << files.next();
    out.sort();
    return out;
}

struct ModuleWalk {
    // The folders modules are looked up in, first match wins (an engine's import path list).
    QStringList importFolders;
    // Modules found nowhere; the first file that wanted each.
    std::map<QString, QString> missing;
    // Modules found, each with the qmldir that defines it.
    std::map<QString, QString> found;

    QString qmldirOf(const QString& module) const {
        const QString relative = QString(module).replace('.', '/') + "/qmldir";
        for (const auto& folder : importFolders) {
            if (folder.startsWith("qrc:") || folder.startsWith(":")) continue;
            const QString candidate = folder + "/" + relative;
            if (QFileInfo::exists(candidate)) return candidate;
        }
        return {};
    }

    // Qt's own modules that a module loads itself at run time, unseen by any import line: the
    // dialogs' own implementation (no desktop dialog helper here), the controls' style in use.
    static QStringList loadedBy(const QString& module) {
        if (module == "QtQuick.Dialogs") return {"QtQuick.Dialogs.quickimpl"};
        if (module == "QtQuick.Controls") return {"QtQuick.Controls.Basic"};
        return {};
    }

    // The project's own modules (linked into the program) and the ones the QML engine carries
    // itself have no qmldir to find.
    static bool linkedIn(const QString& module) {
        return module.startsWith("Tovi.") || module == "QtQml" || module == "QtQml.Models";
    }

    void visitFile(const QString& file) {
        for (const auto& module : qmlImports(file)) visitModule(module, file);
    }

    void visitModule(const QString& module, const QString& wantedBy) {
        if (linkedIn(module) || found.count(module) || missing.count(module)) return;
        const QString qmldir = qmldirOf(module);
        if (qmldir.isEmpty()) {
            missing.emplace(module, wantedBy);
            return;
        }
        found.emplace(module, qmldir);
        QFile in(qmldir);
        if (!in.open(QIODevice::ReadOnly)) return;
        const QString folder = QFileInfo(qmldir).absolutePath();
        QTextStream text(&in);
        static const QRegularExpression type(R"(^(singleton\s+)?[A-Z]\w*\s+\d+\.\d+\s+(\S+\.qml)\s*$)");
        static const QRegularExpression imported(R"(^(default\s+)?(import|depends)\s+([\w.]+))");
        while (!text.atEnd()) {
            const QString line = text.readLine().trimmed();
            if (const auto t = type.match(line); t.hasMatch()) {
                visitFile(folder + "/" + t.captured(2));
            } else if (const auto i = imported.match(line); i.hasMatch()) {
                visitModule(i.captured(3), qmldir);
            }
        }
        for (const auto& more : loadedBy(module)) visitModule(more, qmldir);
    }
};

// The Debian package that installed `file`, or nothing when none did.
inline QString packageOf(const QString& file) {
    QProcess query;
    query.start("dpkg-query", {"-S", QFileInfo(file).canonicalFilePath()});
    if (!query.waitForFinished(20'000) || query.exitCode() != 0) return {};
    const QString answer = QString::fromUtf8(query.readAllStandardOutput()).trimmed();
    return answer.section(':', 0, 0).trimmed();
}

// The packages scripts/deps.sh installs: the words of its `packages=( … )` list, comments left out.
inline QSet<QString> depsPackages(const QString& script) {
    QFile in(script);
    if (!in.open(QIODevice::ReadOnly)) return {};
    QSet<QString> out;
    bool inside = false;
    QTextStream text(&in);
    while (!text.atEnd()) {
        QString line = text.readLine();
        if (!inside) {
            if (line.trimmed().startsWith("packages=(")) inside = true;
            continue;
        }
        line = line.section('#', 0, 0);
        const bool last = line.contains(')');
        line = line.section(')', 0, 0);
        for (const auto& word : line.split(' ', Qt::SkipEmptyParts)) out << word;
        if (last) break;
    }
    return out;
}

} // namespace tovi::testing
