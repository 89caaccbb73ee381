#pragma once

// What the desktop hands the program to open: "velnortovi:" links and ".velnortovi" shortcut files,
// given as command-line arguments (a link, a file URL or a path) or forwarded by a second start.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace tovi::OpenedURL {

inline constexpr char scheme[] = "velnortovi";
inline constexpr char fileExtension[] = "velnortovi";

enum class Kind { link, shortcutFile, other };

// A link by its scheme, a shortcut by a file URL whose extension is "velnortovi" (both compared
// without regard to case); anything else is `other`.
Kind kind(const QUrl& url);

// The URL an argument names: a link or file URL as given, a path made absolute against `folder`.
// Nothing for options ("-…"), empty text, and anything that is neither a link nor a shortcut file.
std::optional<QUrl> fromArgument(const QString& argument, const QString& folder);

// Every argument that names a link or a shortcut file, in order.
QList<QUrl> fromArguments(const QStringList& arguments, const QString& folder);

} // namespace tovi::OpenedURL
