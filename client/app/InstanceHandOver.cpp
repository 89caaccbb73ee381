/*
 * Gives each profile one listening instance and lets later starts reach it. claim() takes the
 * lock, tries to deliver its URLs through the socket, and clears the path and listens there itself
 * if it cannot connect. From then on accept() collects each peer's message on the event loop,
 * answers it and emits the links as signals. The sending side blocks in deliver() instead, so it
 * needs no running event loop.
 */
#include "app/InstanceHandOver.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>

#include "app/InstanceMessage.h"

namespace tovi {
namespace {

constexpr char answer[] = "ok\n";
constexpr int connectWaitMs = 1000;
constexpr int answerWaitMs = 3000;
constexpr int peerWaitMs = 5000;
constexpr int lockWaitMs = 5000;

QString instanceFolder(const QString& runtimeFolder) { return runtimeFolder + QStringLiteral("/velnor"); }

// The socket's and lock's base name: one per profile, the person's own without a suffix.
QString baseName(const QString& profile) {
    if (profile.isEmpty()) return QStringLiteral("tovi-remote");
    // Sixteen hex digits of the hash make a 28-character name however long the profile's path is,
    // which matters because a Unix socket's path has a small size limit.
    const auto digest = QCryptographicHash::hash(profile.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("tovi-remote-") + QString::fromLatin1(digest);
}

bool makePrivateFolder(const QString& path) {
    if (!QDir().mkpath(path)) return false;
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// noAnswer is kept apart from noInstance because something did accept the connection: claim() then
// fails rather than remove a socket in use.
enum class Delivery { delivered, noInstance, noAnswer };

Delivery deliver(const QString& path, const QList<QUrl>& urls) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(connectWaitMs)) return Delivery::noInstance;
    socket.write(InstanceMessage::encode(urls));
    if (!socket.waitForBytesWritten(answerWaitMs)) return Delivery::noAnswer;
    // The answer is 3 bytes without its terminator and may come in pieces; each wait can take the
    // full answerWaitMs.
    QByteArray reply;
    while (reply.size() < qsizetype(sizeof(answer) - 1) && socket.waitForReadyRead(answerWaitMs)) reply += socket.readAll();
    return reply.startsWith(answer) ? Delivery::delivered : Delivery::noAnswer;
}

} // namespace

QString InstanceHandOver::defaultRuntimeFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtime.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) : runtime;
}

QString InstanceHandOver::socketPath(const QString& runtimeFolder, const QString& profile) {
    return instanceFolder(runtimeFolder) + QLatin1Char('/') + baseName(profile) + QStringLiteral(".socket");
}

InstanceHandOver::Claim InstanceHandOver::claim(const QString& runtimeFolder, const QList<QUrl>& urls,
                                                const QString& profile) {
    const QString folder = instanceFolder(runtimeFolder);
    if (runtimeFolder.isEmpty() || !makePrivateFolder(folder)) {
        return Failed{QStringLiteral("The runtime folder %1 cannot be used.").arg(folder)};
    }
    // Held until claim() returns, so delivering, removing the old socket and listening form one
    // step: a start that waited here finds the winner already listening.
    QLockFile lock(folder + QLatin1Char('/') + baseName(profile) + QStringLiteral(".lock"));
    if (!lock.tryLock(lockWaitMs)) return Failed{QStringLiteral("Another start holds %1.").arg(lock.error())};
    const QString path = socketPath(runtimeFolder, profile);
    switch (deliver(path, urls)) {
    case Delivery::delivered: return HandedOver{};
    case Delivery::noAnswer: return Failed{QStringLiteral("The running Velnor Tovi did not take the links.")};
    case Delivery::noInstance: break;
    }
    // Nobody answers on the socket (absent, or left by an instance that ended): take its place.
    QLocalServer::removeServer(path);
    std::unique_ptr<InstanceHandOver> instance(new InstanceHandOver);
    // Has to come before listen(), which creates the socket with these options.
    instance->server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!instance->server_.listen(path)) {
        return Failed{QStringLiteral("Cannot listen on %1: %2").arg(path, instance->server_.errorString())};
    }
    return instance;
}

InstanceHandOver::InstanceHandOver(QObject* parent) : QObject(parent) {
    connect(&server_, &QLocalServer::newConnection, this, &InstanceHandOver::accept);
}

InstanceHandOver::~InstanceHandOver() { server_.close(); }

void InstanceHandOver::accept() {
    while (auto* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        auto received = std::make_shared<QByteArray>();
        // Runs from the connection, not from the last data, so a peer that sends slowly is still
        // cut off after peerWaitMs.
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, &QLocalSocket::abort);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, received] {
            // Takes at most one byte past the limit, enough to tell too long from just fitting:
            // with 65000 bytes held, up to 537 more are read.
            received->append(socket->read(messageLimit + 1 - received->size()));
            if (received->size() > messageLimit) {
                socket->abort();
                return;
            }
            const auto urls = InstanceMessage::parse(*received);
            if (!urls) return;
            received->clear();
            socket->write(answer);
            // Closes once the pending answer is written; the disconnected signal then deletes the
            // socket and, with it, the timer.
            socket->disconnectFromServer();
            for (const auto& url : *urls) emit opened(url);
            emit reached();
        });
        timer->start(peerWaitMs);
    }
}

} // namespace tovi
