// The ini reader over arbitrary file contents: parsing never fails, and every value read is
// valid UTF-8 within the length asked for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/OperateFileIni.h"
#include "common/TextCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const COperateFileIni ini = COperateFileIni::Parse(text);
    // Look up the names the program reads, and a section and key taken from the input itself.
    const std::string_view sections[] = {"Setting", "LCID", "ProgramOutStr", "FileServer"};
    const std::string_view keys[] = {"retransmission_max", "2052", "device status", "port"};
    std::string own_section, own_key;
    if (const size_t open = text.find('['); open != std::string_view::npos) {
        const size_t close = text.find(']', open);
        own_section = std::string(text.substr(
            open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1));
    }
    if (const size_t eq = text.find('='); eq != std::string_view::npos) {
        const size_t line = text.rfind('\n', eq);
        own_key = std::string(text.substr(line == std::string_view::npos ? 0 : line + 1,
                                          eq - (line == std::string_view::npos ? 0 : line + 1)));
    }
    for (const std::string_view section :
         {sections[0], sections[1], sections[2], sections[3], std::string_view(own_section)}) {
        for (const std::string_view key :
             {keys[0], keys[1], keys[2], keys[3], std::string_view(own_key)}) {
            if (const auto value = ini.Find(section, key)) {
                if (!IsValidUtf8(*value)) std::abort();
            }
            for (const size_t limit : {size_t{0}, size_t{1}, size_t{31}, size_t{1022}}) {
                const std::string cut = ini.GetString(section, key, "fallback", limit);
                if (!IsValidUtf8(cut)) std::abort();
                // The limit counts UTF-16 units; each takes at most 3 bytes of UTF-8.
                if (cut.size() > 3 * limit) std::abort();
            }
        }
    }
    return 0;
}
