/*
 * Passes the setup rules on to QML. Typed text goes in as UTF-8 std::string and results come back
 * as Qt types; the decisions themselves stay in the ToviSetupRules functions, and this class keeps
 * no state.
 */
#include "ToviSetupRulesQml.h"

#include "ToviSetupRules.h"

namespace tovi {

namespace {

// A string_view need not end in a zero byte, so its length is passed along.
QUrl url(std::string_view text) { return QUrl(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))); }

} // namespace

QUrl ToviSetupRulesQml::signup() const { return url(ToviSetupRules::signup()); }
QUrl ToviSetupRulesQml::pricing() const { return url(ToviSetupRules::pricing()); }
QUrl ToviSetupRulesQml::iOSDownload() const { return url(ToviSetupRules::iOSDownload()); }
QUrl ToviSetupRulesQml::macDownload() const { return url(ToviSetupRules::macDownload()); }
QUrl ToviSetupRulesQml::controllerDownload() const { return url(ToviSetupRules::controllerDownload()); }
QUrl ToviSetupRulesQml::instructions() const { return url(ToviSetupRules::instructions()); }
QUrl ToviSetupRulesQml::onDemand() const { return url(ToviSetupRules::onDemand()); }
QString ToviSetupRulesQml::addressHint() const { return QString::fromStdString(ToviSetupRules::addressHint()); }
QString ToviSetupRulesQml::noConnection() const {
    return QString::fromUtf8(ToviSetupRules::noConnection.data(),
                             static_cast<qsizetype>(ToviSetupRules::noConnection.size()));
}

QString ToviSetupRulesQml::tailAddress(const QString& typed) const {
    const auto address = ToviSetupRules::tailAddress(typed.toStdString());
    // Returns the parsed address written out by text(), not the raw input. A refused address
    // becomes a null QString, which equals "".
    return address ? QString::fromStdString(address->text()) : QString();
}

QString ToviSetupRulesQml::codeDigits(const QString& typed) const {
    return QString::fromStdString(ToviSetupRules::codeDigits(typed.toStdString()));
}

bool ToviSetupRulesQml::canPair(const QString& address, const QString& code) const {
    // Pass the code as typed, not filtered by codeDigits() first: the rule checks the separators
    // itself, and "1234-5678-9012" passes.
    return ToviSetupRules::canPair(address.toStdString(), code.toStdString());
}

} // namespace tovi
