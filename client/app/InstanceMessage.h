#pragma once

// The message a later start sends the running instance: a greeting line, one URL a line (its
// decoded text in UTF-8, which reads back as the same URL) and a blank line. Only links and
// shortcut files are taken from it, at most `urlLimit` of them.

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <optional>

namespace tovi::InstanceMessage {

inline constexpr char greeting[] = "velnortovi-open 1\n";
inline constexpr int urlLimit = 32;

QByteArray encode(const QList<QUrl>& urls);
// The URLs of a complete message, or nothing while it is incomplete; malformed lines are dropped.
std::optional<QList<QUrl>> parse(const QByteArray& bytes);

} // namespace tovi::InstanceMessage
