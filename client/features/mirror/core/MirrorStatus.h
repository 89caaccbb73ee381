#pragma once

// Every status line the screen-mirror receiver shows, and the outcome texts of its recording.
#include <string_view>

namespace tovi::MirrorStatus {

inline constexpr std::string_view waitingForBroadcast = "等待 iPhone 或 iPad 開始廣播";
inline constexpr std::string_view pasteViewingCode = "請貼上分享裝置提供的觀看邀請";
// What is wrong with a pasted code that names no sharer this computer can dial.
inline constexpr std::string_view notAViewingCode = "這不是觀看邀請：邀請以「view|」或「viewcam|」開頭，請貼上分享裝置提供的整段文字";
inline constexpr std::string_view incompleteCode = "觀看邀請不完整，請從分享裝置重新複製整段邀請";
inline constexpr std::string_view badPort = "觀看邀請的連接埠無效，請從分享裝置重新複製整段邀請";
inline constexpr std::string_view badKey = "觀看邀請的金鑰無效，請從分享裝置重新複製整段邀請";
inline constexpr std::string_view cameraCodeWithSound = "攝影機觀看邀請不會帶聲音，這段邀請無效";
// This, then the address, then notTailnetEnd.
inline constexpr std::string_view notTailnet = "觀看邀請的位址 ";
inline constexpr std::string_view notTailnetEnd = " 不是 Tailscale 位址：分享裝置需開啟 Tailscale，這台電腦才連得上";
inline constexpr std::string_view connecting = "正在透過 Tailscale 連線";
inline constexpr std::string_view unreachable = "觀看邀請已失效或裝置無法連線";
inline constexpr std::string_view receiving = "正在接收畫面";
inline constexpr std::string_view ended = "廣播已結束";
inline constexpr std::string_view badFrameSize = "影格大小無效";
inline constexpr std::string_view badAudio = "音訊資料無效";
inline constexpr std::string_view pictureBroken = "畫面中斷";
inline constexpr std::string_view cannotPlay = "無法播放裝置聲音";

// The recording's outcome: this, then the movie's file name.
inline constexpr std::string_view saved = "已儲存 ";

} // namespace tovi::MirrorStatus
