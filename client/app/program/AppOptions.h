#pragma once

// The program's command line: links and shortcut files to open, and two places a test or the
// demo script may choose instead of the person's own:
//   velnor-tovi-remote [--settings FILE] [--device-key FILE] [LINK|FILE ...]

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <variant>

namespace tovi {

struct AppOptions {
    std::optional<QString> settingsFile; // the saved Macs and preferences (INI)
    std::optional<QString> deviceKey;    // a key file in place of the desktop keyring
    QList<QUrl> opened;
};

struct AppUsage {
    QString text;
};

std::variant<AppOptions, AppUsage> parseAppOptions(const QStringList& arguments, const QString& folder);

} // namespace tovi
