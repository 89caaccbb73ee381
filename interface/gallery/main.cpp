// The kit gallery: shows every element of Tovi.Interface in the light and the dark scheme.
#include "ToviStyle.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(Tovi_InterfacePlugin)

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName("tovi-gallery");

    QCommandLineParser options;
    options.addHelpOption();
    options.addOption({"scheme", "light, dark or both (the default).", "scheme", "both"});
    options.addOption({"screenshot", "Save the window to this PNG file and quit.", "file"});
    options.process(app);
    const QString scheme = options.value("scheme");
    if (scheme != "light" && scheme != "dark" && scheme != "both") {
        std::fprintf(stderr, "tovi-gallery: unknown scheme %s\n", qPrintable(scheme));
        return 2;
    }

    tovi::ToviStyle::registerFont();
    QQmlApplicationEngine engine;
    engine.addImportPath("qrc:/");
    engine.rootContext()->setContextProperty("galleryScheme", scheme);
    engine.load(QUrl("qrc:/gallery/Gallery.qml"));
    if (engine.rootObjects().isEmpty()) {
        return 1;
    }
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window) {
        return 1;
    }

    const QString screenshot = options.value("screenshot");
    if (!screenshot.isEmpty()) {
        // Grab a while after the first frame: a still sheet may draw only that one (the software
        // scene graph, or no animation running), and what settles meanwhile is drawn by the grab.
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [window, screenshot] {
            static int frames = 0;
            if (++frames != 1) {
                return;
            }
            QTimer::singleShot(500, window, [window, screenshot] {
                const bool saved = window->grabWindow().save(screenshot);
                std::printf("screenshot %s: %s\n", saved ? "saved" : "failed", qPrintable(screenshot));
                QCoreApplication::exit(saved ? 0 : 1);
            });
        });
        QTimer::singleShot(20000, &app, [] {
            std::printf("screenshot failed: no frame drawn\n");
            QCoreApplication::exit(1);
        });
    }
    return app.exec();
}
