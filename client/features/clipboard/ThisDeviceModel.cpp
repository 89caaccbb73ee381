/*
 * Supplies the texts, rows and switch state of the device section, and sends the gesture a row
 * names. Nothing about the session is cached: the Mac's name and gesture level are read through
 * the port on each call, so views refresh when changed() is emitted. The switch lives only in the
 * preference store. A gesture name travels from the row table through the view into perform(),
 * which maps it back to a gesture and checks the switch and the Mac's level before sending.
 */
#include "clipboard/ThisDeviceModel.h"

#include <QVariantMap>

#include "tovi/settings/ClipboardCopy.h"

namespace tovi {

namespace {

using G = TrackpadGestures::Gesture;

struct Action {
    const char* name;
    const char* gesture;
};

struct Row {
    const char* symbol;
    const char* gesture;
    const char* action;
    std::vector<Action> does;
};

// Each gesture string inside the actions must match a name in gestureNamed(), or perform() refuses
// it. The sideways row has two actions because the directions are opposite: swiping left goes to
// the desktop on the right.
const std::vector<Row>& rows() {
    static const std::vector<Row> table{
        {"arrow.up", "向上滑", "指揮中心", {{"指揮中心", "swipeUp"}}},
        {"arrow.down", "向下滑", "App 視窗總覽", {{"App 視窗總覽", "swipeDown"}}},
        {"arrow.left.and.right", "左右滑", "桌面空間", {{"右側桌面", "swipeLeft"}, {"左側桌面", "swipeRight"}}},
        {"arrow.down.right.and.arrow.up.left", "向內捏合", "App 清單", {{"App 清單", "pinch"}}},
        {"arrow.up.left.and.arrow.down.right", "向外張開", "顯示桌面", {{"顯示桌面", "spread"}}},
    };
    return table;
}

} // namespace

ThisDeviceModel::ThisDeviceModel(Port port, std::shared_ptr<PreferenceStore> preferences, QObject* sharing,
                                 QObject* parent)
    : QObject(parent), port_(std::move(port)), preferences_(std::move(preferences)), sharing_(sharing) {}

// The checks run from the most basic obstacle down: a switch that is off hides the advice to
// update the Mac, and that advice hides the usage text. With the switch on and a level of 0 or
// none, only the update advice is returned.
std::string ThisDeviceModel::gesturesFooter(bool on, std::optional<std::int64_t> hostGestures, bool voiceOver,
                                            const std::string& mac, const std::string& device) {
    if (!on) return "關閉後，三指手勢不會傳送到 Mac。";
    if (!hostGestures || *hostGestures < 1) return "請更新 " + mac + " 上的 Tovi 後再使用。";
    std::string text = voiceOver ? "VoiceOver 會使用三指手勢，請操作上方的手勢項目來控制 " + mac + "。"
                                 : std::string("在觸控板或遠端畫面上用三指操作。");
    text += " 串流視窗時，手勢會先切到桌面；反向操作可關閉總覽。請確認 Mac 對應的鍵盤快捷鍵已啟用。";
    if (device == "iPad") text += " 四指手勢和巧控鍵盤觸控板的手勢仍由 iPadOS 使用。";
    return text;
}

std::optional<TrackpadGestures::Gesture> ThisDeviceModel::gestureNamed(const QString& name) {
    static const std::pair<const char*, G> names[] = {{"swipeUp", G::swipeUp},       {"swipeDown", G::swipeDown},
                                                      {"swipeLeft", G::swipeLeft},   {"swipeRight", G::swipeRight},
                                                      {"pinch", G::pinch},           {"spread", G::spread}};
    for (const auto& [word, gesture] : names)
        if (name == QLatin1String(word)) return gesture;
    // Matching is exact and case-sensitive, so "Pinch" or an empty name gives nothing.
    return std::nullopt;
}

QString ThisDeviceModel::macName() const {
    const auto name = port_.macName();
    return QString::fromStdString(name.empty() ? std::string("Mac") : name);
}

bool ThisDeviceModel::gesturesOn() const {
    const auto stored = preferences_->get(gesturesKey);
    // On is the default: a missing value counts as on, and so does any stored text other than
    // "false" or "0".
    return !stored || (*stored != "false" && *stored != "0");
}

void ThisDeviceModel::setGesturesOn(bool on) {
    // The second test lets a first explicit choice be saved even when it equals the default. With
    // nothing stored, setting on writes "true" and emits changed(); setting it again returns here.
    if (on == gesturesOn() && preferences_->get(gesturesKey)) return;
    preferences_->set(gesturesKey, on ? "true" : "false");
    emit changed();
}

bool ThisDeviceModel::gesturesTaken() const {
    const auto level = port_.hostGestures();
    return level && *level >= 1;
}

QString ThisDeviceModel::gesturesFooterText() const {
    return QString::fromStdString(
        gesturesFooter(gesturesOn(), port_.hostGestures(), screenReader(), macName().toStdString(), deviceWord));
}

// Texts are converted with fromUtf8 because the table holds non-ASCII characters in plain char
// strings. The map keys are what the views read, so renaming one breaks them without a compile
// error.
QVariantList ThisDeviceModel::gestureRows() const {
    QVariantList out;
    for (const auto& row : rows()) {
        QVariantList does;
        for (const auto& action : row.does)
            does.push_back(QVariantMap{{"name", QString::fromUtf8(action.name)}, {"gesture", QString::fromUtf8(action.gesture)}});
        out.push_back(QVariantMap{{"symbol", QString::fromUtf8(row.symbol)},
                                  {"gesture", QString::fromUtf8(row.gesture)},
                                  {"action", QString::fromUtf8(row.action)},
                                  {"does", does}});
    }
    return out;
}

QString ThisDeviceModel::clipboardSwitchTitle() const {
    return QString::fromUtf8(ClipboardPolicy::Copy::switchTitle.data(), qsizetype(ClipboardPolicy::Copy::switchTitle.size()));
}

QString ThisDeviceModel::clipboardRowTitle() const {
    return QString::fromStdString(ClipboardPolicy::Copy::rowTitle(macName().toStdString()));
}

QString ThisDeviceModel::clipboardFootnote(bool on) const {
    return QString::fromStdString(ClipboardPolicy::Copy::footnote(on, macName().toStdString(), deviceWord));
}

bool ThisDeviceModel::perform(const QString& gesture) {
    const auto named = gestureNamed(gesture);
    // All three conditions are checked again at the moment of sending, since the switch or the
    // session may have changed after the view was drawn. The result is otherwise whatever the
    // port's send reports.
    if (!named || !gesturesOn() || !gesturesTaken()) return false;
    return port_.sendGesture(*named);
}

} // namespace tovi
