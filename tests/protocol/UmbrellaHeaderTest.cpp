// The umbrella header must include every public header of the library.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tovi/StreamProtocol.h"

TEST(UmbrellaHeader, IncludesEveryPublicHeader) {
    const std::filesystem::path folder = std::filesystem::path(TOVI_SOURCE_DIR) / "protocol/include/tovi";
    std::ifstream in(folder / "StreamProtocol.h");
    std::stringstream text;
    text << in.rdbuf();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        // The umbrella header is skipped because it does not include itself.
        if (entry.path().extension() != ".h" || entry.path().filename() == "StreamProtocol.h") continue;
        // Taken relative to the parent folder so that the path starts with tovi/, as the include
        // lines do. The generic form keeps forward slashes on Windows, where the text search would
        // otherwise miss.
        const auto relative = std::filesystem::relative(entry.path(), folder.parent_path()).generic_string();
        EXPECT_NE(text.str().find("#include \"" + relative + "\""), std::string::npos) << relative;
    }
}
