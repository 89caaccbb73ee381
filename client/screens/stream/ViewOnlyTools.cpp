#include "screens/stream/ViewOnlyTools.h"

namespace tovi::ViewOnlyTools {

std::vector<Entry> entries(const State& state) {
    std::vector<Entry> out;
    out.push_back({"stats", "顯示即時連線資訊", true, state.showsConnectionStats, true});
    out.push_back({"actualPixels", "以原始像素顯示（1:1）", true, state.actualPixels, true});
    if (state.hostSharesAudio) out.push_back({"audio", state.playsHostAudio ? "靜音" : "播放 Mac 聲音"});
    if (state.screenshots) out.push_back({"screenshot", "截圖與標註…"});
    // A Mac with the motion mode or HDR gets the picker; full colour alone gets its own switch.
    if (state.supportsMotionColor || state.supportsHDR) out.push_back({"colorMode", "色彩模式"});
    else if (state.supportsFullColor)
        out.push_back({"fullColor", state.fullColor ? "切回 HEVC" : "4:4:4 全色彩（高頻寬）"});
    // The recording entry waits while a finished movie is still to be saved or discarded.
    if (state.recorder)
        out.push_back({"recording", state.recording ? "停止錄影" : "錄製遠端畫面（無聲）", false, false, !state.capturedMovie});
    return out;
}

} // namespace tovi::ViewOnlyTools
