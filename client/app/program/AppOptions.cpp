/*
 * Turns the command line into options or a usage text, in one pass from left to right that stops
 * at the first --help or error. Arguments that are not options are collected and turned into URLs
 * together at the end.
 */
#include "AppOptions.h"

#include "connect/store/OpenedURL.h"

namespace tovi {

std::variant<AppOptions, AppUsage> parseAppOptions(const QStringList& arguments, const QString& folder) {
    static const QString usage = QStringLiteral(
        "usage: velnor-tovi-remote [--settings FILE] [--device-key FILE] [LINK|FILE ...]\n"
        "  LINK                a velnortovi: pairing link to confirm, or a viewing link to watch\n"
        "  FILE                a .velnortovi device shortcut\n"
        "  --settings FILE     keep saved Macs and preferences in FILE\n"
        "  --device-key FILE   this computer's key in FILE (mode 0600) instead of the keyring\n");
    AppOptions options;
    QStringList rest;
    for (int i = 0; i < arguments.size(); ++i) {
        const auto& argument = arguments[i];
        if (argument == "--help") return AppUsage{usage};
        if (argument == "--settings" || argument == "--device-key") {
            if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty()) return AppUsage{argument + " needs a file\n" + usage};
            (argument == "--settings" ? options.settingsFile : options.deviceKey) = arguments[++i];
            continue;
        }
        if (argument.startsWith("-")) return AppUsage{"unknown option " + argument + "\n" + usage};
        rest.push_back(argument);
    }
    options.opened = OpenedURL::fromArguments(rest, folder);
    return options;
}

} // namespace tovi
