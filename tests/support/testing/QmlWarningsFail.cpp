// Linked into every display test program: a QML warning or error while a test runs (a broken
// binding, a type error in a handler, a missing module, a binding loop) fails that test, so a
// fault that only prints a line cannot pass unseen. The lines are printed as before.

#include <gtest/gtest.h>

#include <QMessageLogContext>
#include <QString>
#include <QtGlobal>

#include <array>
#include <string_view>

namespace {

// A line of the QML engine (its own categories) or about a QML file (located at a ".qml:" place).
bool fromQml(const QMessageLogContext& context, const QString& text) {
    const std::string_view category = context.category ? context.category : "";
    if (category == "qml" || category == "js" || category.starts_with("qt.qml")) return true;
    return text.contains(QLatin1String(".qml:")) || text.startsWith(QLatin1String("QML "));
}

// Warnings that come from Qt's own files, with no cause in ours. Each entry names the file and the
// exact warning, and says why it is let through.
struct Forgiven {
    const char* file;
    const char* warning;
};
constexpr std::array<Forgiven, 0> forgiven{};

bool isForgiven(const QString& text) {
    for (const auto& entry : forgiven)
        if (text.contains(QLatin1String(entry.file)) && text.contains(QLatin1String(entry.warning))) return true;
    return false;
}

QtMessageHandler previous = nullptr;

void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtDebugMsg && type != QtInfoMsg && fromQml(context, text) && !isForgiven(text))
        ADD_FAILURE() << "QML " << (type == QtWarningMsg ? "warning" : "error") << ": " << text.toStdString();
    if (previous) previous(type, context, text);
}

struct FailOnQmlWarnings : ::testing::Environment {
    void SetUp() override { previous = qInstallMessageHandler(handle); }
    void TearDown() override { qInstallMessageHandler(previous); }
};

[[maybe_unused]] const auto* const installed = ::testing::AddGlobalTestEnvironment(new FailOnQmlWarnings);

} // namespace
