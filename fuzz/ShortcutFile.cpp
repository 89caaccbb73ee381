// A shortcut file's bytes into its reader: it answers a macID only for a well-formed one (which a
// shortcut written for it holds again) and an error for anything else.
#include <cstdint>
#include <fstream>
#include <unistd.h>

#include "connect/store/ToviShortcut.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("tovi-fuzz-shortcut-" + std::to_string(::getpid()) + ".velnortovi");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    const auto read = tovi::ToviShortcut::read(file);
    if (const auto* macID = std::get_if<std::string>(&read))
        if (macID->empty()) __builtin_trap();
    std::filesystem::remove(file);
    return 0;
}
