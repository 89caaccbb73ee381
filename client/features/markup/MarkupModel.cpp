/*
 * Joins the window's annotation and screenshot screens to the session's shared values and
 * commands. The Mac's marks are read from the host's values at each call and not copied here; what
 * is kept is the person's choices, the draft and the screenshot editor. A drag passes through the
 * drafting rule, and the packets it returns go out through the commands in the same order.
 * refresh() has to run after a session change: it drops a draft that no longer belongs and tells
 * the screens to read again.
 */
#include "MarkupModel.h"

#include "ToviMarkDrawingItem.h"
#include "session/SessionServices.h"

namespace tovi {

MarkupModel::MarkupModel(SessionPort port, std::shared_ptr<SessionServices> services, std::function<QImage()> picture,
                         QObject* parent)
    : QObject(parent), port_(std::move(port)), services_(std::move(services)), picture_(std::move(picture)) {}

MarkupModel::~MarkupModel() = default;

// Null while no session is open. The pointer leads into the host's own values, so callers fetch it
// anew and finish with it before they send anything.
const ToviAnnotations* MarkupModel::state() const {
    const auto& annotations = services_->host->values().annotations;
    return annotations ? &*annotations : nullptr;
}

bool MarkupModel::annotationsOpen() const { return state() != nullptr; }

QString MarkupModel::annotationSession() const {
    const auto* s = state();
    return s ? QString::fromStdString(s->session.string()) : QString();
}

bool MarkupModel::annotating() const { return services_->host->values().annotating; }
bool MarkupModel::drawing() const { return annotating() && !port_.viewOnly(); }

// Stricter than drawing(): it also needs an open session, a host that allows remote input and an
// active stream. It guards the start only; a drag already under way is checked by drawing().
bool MarkupModel::canAnnotate() const {
    return state() && port_.hostAllowsRemoteInput() && !port_.viewOnly() && port_.active() != StreamSource::none();
}

QVariantList MarkupModel::marks() const {
    const auto* s = state();
    return s ? marksVariant(drafting_.shown(*s)) : QVariantList();
}

bool MarkupModel::hasMarks() const {
    const auto* s = state();
    return s && !s->marks.empty();
}

QString MarkupModel::tool() const { return QString::fromUtf8(ToviAnnotationTools::label(choice_.tool).data()); }

// A label that names no tool leaves the choice as it was, and so does the current one. Neither
// emits, so a bound menu that writes its value back causes no loop.
void MarkupModel::setTool(const QString& label) {
    const auto tool = ToviAnnotationTools::named(label.toStdString());
    if (!tool || *tool == choice_.tool) return;
    choice_.tool = *tool;
    emit changed();
}

// The index counts in the order of allInks, the same number ink() reports. With five inks, 0 to 4
// are taken, while -1 and 5 are ignored.
void MarkupModel::setInk(int index) {
    if (index < 0 || index >= static_cast<int>(ToviInkMark::allInks.size()) || index == ink()) return;
    choice_.ink = ToviInkMark::allInks[static_cast<std::size_t>(index)];
    emit changed();
}

void MarkupModel::setText(const QString& text) {
    if (text.toStdString() == choice_.text) return;
    choice_.text = text.toStdString();
    emit changed();
}

QStringList MarkupModel::toolLabels() const {
    QStringList out;
    for (const auto label : ToviAnnotationTools::toolLabels) out.push_back(QString::fromUtf8(label.data(), label.size()));
    return out;
}

QStringList MarkupModel::inkLabels() const {
    QStringList out;
    for (const auto label : ToviAnnotationTools::inkLabels) out.push_back(QString::fromUtf8(label.data(), label.size()));
    return out;
}

void MarkupModel::startAnnotating() {
    if (!canAnnotate()) return;
    services_->commands->setAnnotating(true);
}

void MarkupModel::finishAnnotating() { services_->commands->setAnnotating(false); }

void MarkupModel::clearMarks() {
    // Nothing changes here: the marks go when the Mac's clear comes back.
    if (const auto* s = state(); s && !s->marks.empty()) send(ToviAnnotationPacket{ToviAnnotationPacket::Clear{s->session}});
}

void MarkupModel::drag(QPointF location, QPointF start, QSizeF size, bool ended) {
    const auto* s = state();
    if (!s || !drawing()) return;
    // The whole packet list is built before the first send, so the session state is no longer read
    // once the commands run.
    const auto packets = drafting_.mark(*s, choice_, {location, start, size, ended}, port_.now());
    for (const auto& packet : packets) send(packet);
    // Emitted even when no packet went out: inside the send interval the draft has still grown,
    // and marks() must show it.
    emit changed();
}

void MarkupModel::send(const ToviAnnotationPacket& packet) { services_->commands->sendAnnotation(packet); }

bool MarkupModel::takeSnapshot(bool tellWhenNone) {
    QImage image = picture_ ? picture_() : QImage();
    if (image.isNull()) {
        if (tellWhenNone && notice_ != "還沒有可擷取的畫面") {
            notice_ = "還沒有可擷取的畫面";
            emit changed();
        }
        return false;
    }
    if (!notice_.isEmpty()) {
        notice_.clear();
        emit changed();
    }
    // A new capture replaces the one shown; the sheet may still hold the old editor this turn.
    if (snapshot_) snapshot_.release()->deleteLater();
    snapshot_ = std::make_unique<ToviSnapshotEditor>(std::move(image));
    emit snapshotChanged();
    return true;
}

void MarkupModel::closeSnapshot() {
    if (!snapshot_) return;
    // The sheet may still hold the editor while it closes: it goes once control returns.
    snapshot_.release()->deleteLater();
    emit snapshotChanged();
}

void MarkupModel::refresh() {
    const auto* s = state();
    const std::optional<Uuid> session = s ? std::optional(s->session) : std::nullopt;
    // Comparing optional ids catches a session that opens, closes or is replaced by another. Each
    // of these restarts the drafting, so a draft of the old session cannot show over the new one.
    if (session != shownSession_) {
        shownSession_ = session;
        drafting_.restart();
    }
    // Compared with the value of the last refresh, so the draft goes both on entering and on
    // leaving annotation mode, and an unrelated refresh leaves it alone.
    if (annotating() != wasAnnotating_) {
        wasAnnotating_ = annotating();
        drafting_.discardDraft();
    }
    emit changed();
}

} // namespace tovi
