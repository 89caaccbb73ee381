/*
 * Converts between Qt and standard strings around the ToviWords functions and keeps no state.
 */
#include "ToviWordsQml.h"

#include "ToviWords.h"

#include <cmath>

namespace tovi {

namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

} // namespace

QString ToviWordsQml::fastLinkNote() const { return qt(std::string(ToviWords::fastLinkNote)); }

QString ToviWordsQml::text(const QString& english) const { return qt(ToviWords::text(english.toStdString())); }

QString ToviWordsQml::quality(double bitrate, bool shortForm) const {
    // QML numbers arrive as doubles: 15000000.0 rounds to a preset's rate, while NaN or an
    // infinity becomes 0 and is named "自訂".
    const auto rate = std::isfinite(bitrate) ? static_cast<std::int64_t>(std::llround(bitrate)) : 0;
    return qt(ToviWords::quality(rate, shortForm));
}

QString ToviWordsQml::route(const QString& phrase) const { return qt(ToviWords::route(phrase.toStdString())); }

} // namespace tovi
