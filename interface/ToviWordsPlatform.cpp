// Texts written for another platform's pieces, in this platform's words with the meaning kept:
// the app lock is checked by this account's password. Exact rows, looked up with the exact table.
#include "ToviWordsData.h"

namespace tovi::ToviWordsData {

const std::array<Pair, 4>& platformPairs() {
    static const std::array<Pair, 4> pairs{{
        {"需驗證本機 Face ID／Touch ID 或密碼才能檢視遠端桌面。", "需輸入這個帳號的密碼才能檢視遠端桌面。"},
        {"切換到背景或超過時間回來時，需驗證本機 Face ID／Touch ID 或密碼才能繼續操作。",
         "切換到背景或超過時間回來時，需輸入這個帳號的密碼才能繼續操作。"},
        {"Face ID／密碼安全鎖", "密碼安全鎖"},
        {"此裝置尚未設定生物辨識或密碼鎖", "這個帳號無法以密碼驗證"},
    }};
    return pairs;
}

} // namespace tovi::ToviWordsData
