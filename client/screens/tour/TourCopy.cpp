// The words of each tour card, in English and in Traditional Chinese.
#include "screens/tour/TourPolicy.h"

namespace tovi::TourPolicy {
namespace {

using L = TourLayout;

TourSpan strong(const QString& text) { return {text, true}; }
TourSpan plain(const QString& text) { return {text, false}; }

// Without its own spoken text, a row is read out as its spans joined: "Tap" and " to click."
// become "Tap to click." Nothing is put between spans, so each has to bring its own spaces and
// punctuation.
TourRow row(const QString& symbol, std::vector<TourSpan> spans, std::optional<QString> spoken = std::nullopt) {
    QString joined;
    for (const auto& span : spans) joined += span.text;
    return {symbol, std::move(spans), spoken.value_or(joined)};
}

// An exact, case-sensitive match. Any other name, such as the "Mac" that StreamScreenTour passes,
// gets the wording for a window.
bool handheld(const QString& device) { return device == "iPad" || device == "iPhone"; }
// The symbol of the row that asks for the upright layout: a window is made taller, a device turned.
const char* tallSymbol(const QString& device, bool iPad) {
    return !handheld(device) ? "arrow.up.and.down" : iPad ? "ipad" : "iphone";
}

// Fills one card from the topic, then varies its rows and hint by layout, device and screen
// reader. The row conditions are mirrored in chinese, so a change to which rows appear belongs in
// both.
TourCopy english(const TourCopyInput& in) {
    // The fallback has a small first letter because the name is used in the middle of sentences.
    const QString mac = in.mac.isEmpty() ? QString("your Mac") : in.mac;
    const bool vo = in.voiceOver, phone = in.layout == L::phone, iPad = in.device == "iPad";
    const auto keyboardRow = [&] {
        return row("keyboard", {strong("Keyboard"), plain(" types on " + mac + ", on screen or with a hardware keyboard.")});
    };
    TourCopy c;
    switch (in.topic) {
    case TourTopic::touch:
        c.title = "Tap, Hold and Drag";
        c.subtitle = "What you do here happens on " + mac + ".";
        c.rows = {row("hand.tap", {strong("Tap"), plain(" to click.")}),
                  row("contextualmenu.and.cursorarrow", {strong("Touch and hold"), plain(" to right-click.")}),
                  row("hand.draw", {strong("Drag"), plain(" to scroll.")})};
        if (iPad) c.rows.push_back(row("applepencil", {strong("Apple Pencil"), plain(" works as a mouse.")}));
        // The last choice is the phone layout, the one that is neither landscape nor portrait. The
        // other hints here follow the same order.
        c.hint = in.layout == L::landscape ? "The picture of " + mac + " fills the screen below the bar."
                 : in.layout == L::portrait ? "The picture of " + mac + " fills the top half of the screen."
                                            : "The picture of " + mac + " is at the top of the screen.";
        break;
    case TourTopic::bar:
        c.title = "Windows and Text Size";
        // A phone layout without thumbnails has no windows to hold, so its first row explains
        // moving between windows through Apps. Other cards describe the windows themselves, as
        // actions for a screen reader or as touches otherwise.
        if (phone && !in.thumbnails)
            c.rows.push_back(vo ? row("magnifyingglass", {strong("Apps"), plain(" lists the apps on " + mac + ". Choose an open one again for its next window.")})
                                : row("magnifyingglass", {strong("Apps"), plain(" lists the apps on " + mac + ": tap an open one again for its next window.")}));
        else
            c.rows.push_back(vo ? row("hand.point.up.left", {strong("Each window"), plain(" has actions: close, minimize, full screen, and move left or right. Swipe up or down to hear them.")})
                                : row("hand.point.up.left", {strong("Touch and hold"), plain(" a window to close, minimize or go full screen. Keep holding and drag to move it.")}));
        c.rows.push_back(vo ? row("textformat.size", {strong("Text size"), plain(" makes a window\u2019s text on " + mac + " larger or smaller. Swipe up or down on it.")})
                            : row("textformat.size", {strong("Aa"), plain(": touch it and slide to make a window\u2019s text larger or smaller.")}));
        // Portrait leaves this row out because its laptop card explains the keyboard key. The
        // phone layout does the reverse: the row is here and the laptop card drops it. Changing
        // one condition without the other would repeat the row or lose it.
        if (in.layout != L::portrait) c.rows.push_back(keyboardRow());
        c.hint = in.layout == L::landscape ? "In the bar at the top, after Apps."
                 : in.layout == L::portrait ? "In the bar below the picture, after Apps."
                 : in.thumbnails            ? "Under the picture: Aa and Keyboard in the first row, the windows in the second."
                                            : "Under the picture, in the row of buttons: Apps, Aa and Keyboard.";
        break;
    case TourTopic::settings:
        c.title = "Settings";
        c.rows = {row("xmark.circle", {strong("Disconnect"), plain(" is at the bottom of Settings.")}),
                  row("questionmark.circle", {strong("Take the Tour"), plain(" is there too, to see this again.")})};
        // Only landscape lacks the keys and trackpad, so only there does the card say how to reach
        // them. For "Mac" the row reads "Make the window taller than it is wide for a trackpad and
        // keys." beside the up and down arrow.
        if (in.layout == L::landscape) {
            // A window has no side to turn to: it reaches the upright layout by being made tall.
            const QString ask = !handheld(in.device) ? QString("Make the window taller than it is wide")
                                : in.keysOnItsSide   ? "Turn the " + in.device + " on its side"
                                                     : "Hold the " + in.device + " upright";
            c.rows.push_back(row(tallSymbol(in.device, iPad), {strong(ask), plain(" for a trackpad and keys.")}));
        }
        c.hint = phone ? "The last button in the row under the picture." : "The last button in the bar.";
        break;
    case TourTopic::laptop:
        c.title = "Keys and Trackpad";
        // Set only when the run opens with this card, which then has to introduce the layout
        // itself. Otherwise the subtitle stays empty.
        if (in.firstOfRun)
            c.subtitle = !handheld(in.device) ? QString("In a tall window, Velnor Tovi adds keys and a trackpad.")
                         : in.keysOnItsSide   ? QString("On its side, Velnor Tovi adds keys and a trackpad.")
                                              : QString("Upright, Velnor Tovi adds keys and a trackpad.");
        // The spoken text is given separately so that the short key names are read as full words.
        // It does not follow the spans, so an edit to one needs the same edit in the other. The
        // screen reader version speaks of the next key only and leaves out the trackpad click.
        c.rows.push_back(vo ? row("command", {strong("cmd, opt, ctrl and shift"), plain(" stay on for the next key: cmd, then C, copies.")},
                                  "Command, Option, Control and Shift stay on for the next key: Command, then C, copies.")
                            : row("command", {strong("cmd, opt, ctrl and shift"), plain(" stay on for the next key or trackpad click: tap cmd, then C, to copy.")},
                                  "Command, Option, Control and Shift stay on for the next key or trackpad click: tap Command, then C, to copy."));
        if (!phone)
            c.rows.push_back(row("keyboard", {strong("The keyboard key"), plain(" types on " + mac + ", on screen or with a hardware keyboard.")}));
        // The two trackpad gestures are described only without a screen reader.
        if (!vo) {
            c.rows.push_back(row("cursorarrow.click.2", {strong("Tap with two fingers"), plain(" on the trackpad to right-click.")}));
            // Two strong parts with plain text around them; joined, they read "Touch and hold the
            // trackpad, then drag, to move a window or select text."
            c.rows.push_back(row("hand.draw", {strong("Touch and hold"), plain(" the trackpad, "), strong("then drag"),
                                               plain(", to move a window or select text.")}));
        }
        c.hint = !phone ? "Below the bar: the row of keys, then the trackpad."
                 : in.thumbnails ? "Under the windows: the row of keys, then the trackpad."
                                 : "Under the buttons: the row of keys, then the trackpad.";
        break;
    }
    return c;
}

// Follows the same topics and row conditions as english, but not word for word: several rows and
// hints here are shared by cases that the English text tells apart.
TourCopy chinese(const TourCopyInput& in) {
    // The sentences below put a space on each side of the name where it stands between Chinese
    // characters, so the fallback carries none at its ends.
    const QString mac = in.mac.isEmpty() ? QString("你的 Mac") : in.mac;
    const bool vo = in.voiceOver, phone = in.layout == L::phone, iPad = in.device == "iPad";
    const auto keyboardRow = [&] {
        return row("keyboard", {strong("鍵盤"), plain("：使用螢幕或實體鍵盤，在 " + mac + " 輸入文字。")});
    };
    TourCopy c;
    switch (in.topic) {
    case TourTopic::touch:
        c.title = "用手指，操作你的 Mac";
        c.subtitle = "這裡的操作會即時傳到 " + mac + "。";
        c.rows = {row("hand.tap", {strong("點一下"), plain("，就是滑鼠點擊。")}),
                  row("contextualmenu.and.cursorarrow", {strong("按住畫面"), plain("，開啟右鍵選單。")}),
                  row("hand.draw", {strong("拖曳畫面"), plain("，捲動內容。")})};
        if (iPad) c.rows.push_back(row("applepencil", {strong("Apple Pencil"), plain(" 也能當滑鼠。")}));
        // Portrait and phone share one hint, since the picture is at the top of the screen in
        // both.
        c.hint = in.layout == L::landscape ? "Mac 畫面位於上方工具列下方。" : "Mac 畫面位於螢幕上方。";
        break;
    case TourTopic::bar:
        c.title = "視窗與文字大小";
        // The same text serves with and without a screen reader, because it speaks of choosing and
        // not of tapping.
        if (phone && !in.thumbnails)
            c.rows.push_back(row("magnifyingglass", {strong("視窗"), plain("：選擇 Mac 上的 App；再次選擇已開啟的 App，可切到下一個視窗。")}));
        else
            c.rows.push_back(vo ? row("hand.point.up.left", {strong("每個視窗"), plain("都有關閉、最小化、全螢幕與左右移動動作；向上或向下滑動即可選擇。")})
                                : row("hand.point.up.left", {strong("按住視窗縮圖"), plain("，可關閉、最小化或全螢幕；繼續按住並拖曳可移動視窗。")}));
        c.rows.push_back(vo ? row("textformat.size", {strong("文字大小"), plain("：向上或向下滑動，調整 Mac 視窗內的文字大小。")})
                            : row("textformat.size", {strong("Aa"), plain("：按住並滑動，調整視窗內的文字大小。")}));
        if (in.layout != L::portrait) c.rows.push_back(keyboardRow());
        // One hint covers portrait and phone, with or without thumbnails: the controls are below
        // the picture in each.
        c.hint = in.layout == L::landscape ? "控制項位於上方工具列，「視窗」按鈕之後。" : "控制項位於 Mac 畫面下方。";
        break;
    case TourTopic::settings: {
        c.title = "設定與重看教學";
        c.rows = {row("xmark.circle", {strong("中斷連線"), plain("在設定面板底部。")}),
                  row("questionmark.circle", {strong("操作教學"), plain("也在設定裡，隨時可以重看。")})};
        if (in.layout == L::landscape) {
            // The same three-way choice as in english: a window is stretched, while a handheld
            // device is laid on its side or held upright.
            const QString ask = !handheld(in.device) ? QString("把視窗拉成直向")
                                : in.keysOnItsSide   ? QString("將裝置橫放")
                                                     : QString("將裝置直立");
            c.rows.push_back(row(tallSymbol(in.device, iPad), {strong(ask), plain("，即可使用觸控板與快捷鍵。")}));
        }
        c.hint = "設定是工具列最後一個按鈕。";
        break;
    }
    case TourTopic::laptop:
        c.title = "快捷鍵與觸控板";
        // For a handheld device, the word for its position is put in front of a shared ending. It
        // is wrapped in a QString because two plain literals cannot be joined with +.
        if (in.firstOfRun)
            c.subtitle = !handheld(in.device) ? QString("視窗拉成直向時，Tovi 會加上快捷鍵與觸控板。")
                                              : QString(in.keysOnItsSide ? "橫放" : "直立") + "裝置，Tovi 會加上快捷鍵與觸控板。";
        // One row serves both kinds of reader. The spoken version still has to be kept in step by
        // hand, as it spells out the key names.
        c.rows.push_back(row("command", {strong("cmd、opt、ctrl、shift"), plain(" 會保留到下一個按鍵；先選 cmd，再選 C，就能複製。")},
                             "Command、Option、Control、Shift 會保留到下一個按鍵；先選 Command，再選 C，就能複製。"));
        // Reuses the row of the bar card, where english has separate wording for the keyboard key.
        // The phone layout already had it on that card.
        if (!phone) c.rows.push_back(keyboardRow());
        if (!vo) {
            c.rows.push_back(row("cursorarrow.click.2", {strong("雙指點觸控板"), plain("，就是滑鼠右鍵。")}));
            c.rows.push_back(row("hand.draw", {strong("按住觸控板再拖曳"), plain("，可移動視窗或選取文字。")}));
        }
        c.hint = "快捷鍵與觸控板位於畫面下方。";
        break;
    }
    return c;
}

} // namespace

// The only way into this file's text. The result depends on nothing but the input, so a change of
// language, layout or screen reader needs just another call.
TourCopy copy(const TourCopyInput& in) { return in.chinese ? chinese(in) : english(in); }

} // namespace tovi::TourPolicy
