// The input method's language, named in the app's language whatever the language itself is.

#include <gtest/gtest.h>

#include "input/InputModeName.h"

namespace tovi {
namespace {

TEST(InputModeName, NamesTheLanguageInTraditionalChinese) {
    struct Row {
        const char* language;
        const char* name;
    };
    const Row rows[] = {
        {"ja_JP", "日文"},          // not its own "日本語"
        {"ko_KR", "韓文"},          {"en_US", "英文"}, {"de", "德文"},
        {"zh_TW", "繁體中文"},      // the script that is not Chinese's usual one is named
        {"zh_HK", "繁體中文"},      {"zh_CN", "中文"},
        {"xx", ""},                 {"", ""}, // unknown: the caller shows the code itself
    };
    for (const auto& row : rows) EXPECT_EQ(InputModeName::of(row.language), row.name) << row.language;
}

} // namespace
} // namespace tovi
