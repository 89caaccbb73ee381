// A start of the program reduced to its hand-over:
//   tovi-handover-probe <runtime folder> [--profile SETTINGS] [--exact] <args…>
// Prints "handed over" and exits 0 when a running instance took the arguments; prints "failed: …"
// and exits 2 on failure; otherwise prints "listening", then "own <url>" for its own arguments,
// "opened <url>" for each URL a later start hands over and "reached" after each later start,
// until stdin closes or 20 s pass. URLs print fully encoded, or with --exact as their decoded text,
// which tells apart what the encoded form folds together ("#" and "%23" in a fragment).
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

#include "app/InstanceHandOver.h"
#include "connect/store/OpenedURL.h"

using namespace tovi;

namespace {
void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    auto arguments = app.arguments();
    if (arguments.size() < 2) return 64;
    const QString runtime = arguments.at(1);
    auto rest = arguments.mid(2);
    QString profile;
    if (rest.size() >= 2 && rest.at(0) == QStringLiteral("--profile")) {
        profile = rest.at(1);
        rest = rest.mid(2);
    }
    const bool exact = !rest.isEmpty() && rest.at(0) == QStringLiteral("--exact");
    if (exact) rest = rest.mid(1);
    const auto text = [exact](const QUrl& url) { return url.toString(exact ? QUrl::PrettyDecoded : QUrl::FullyEncoded); };
    const auto urls = OpenedURL::fromArguments(rest, QDir::currentPath());
    auto claim = InstanceHandOver::claim(runtime, urls, profile);
    if (std::holds_alternative<InstanceHandOver::HandedOver>(claim)) {
        say(QStringLiteral("handed over"));
        return 0;
    }
    if (const auto* failed = std::get_if<InstanceHandOver::Failed>(&claim)) {
        say(QStringLiteral("failed: ") + failed->text);
        return 2;
    }
    auto instance = std::move(std::get<std::unique_ptr<InstanceHandOver>>(claim));
    QObject::connect(instance.get(), &InstanceHandOver::opened, &app,
                     [text](const QUrl& url) { say(QStringLiteral("opened ") + text(url)); });
    QObject::connect(instance.get(), &InstanceHandOver::reached, &app, [] { say(QStringLiteral("reached")); });
    say(QStringLiteral("listening"));
    for (const auto& url : urls) say(QStringLiteral("own ") + text(url));
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char byte = 0;
        if (::read(STDIN_FILENO, &byte, 1) <= 0) app.quit();
    });
    QTimer::singleShot(20000, &app, &QCoreApplication::quit);
    return app.exec();
}
