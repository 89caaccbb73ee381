// A minimal Qt Quick program, built as a person's first Qt Quick program is: one window with a
// text, its QML compiled into the program. bench_StartToFirstWindow times its start.

#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/Bench/Minimal/Main.qml")));
    if (engine.rootObjects().isEmpty()) return 1;
    return app.exec();
}
