// The language-file reader: Language.ini and a language file written from the input (split at
// the first NUL byte), loaded as start-up loads them, then looked up.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "app/Language.h"
#include "common/TextCodec.h"

namespace {

// Made once per process on first call, with a Languages subfolder; each input then overwrites the
// same two files, and the path ends in a slash so file names can be appended directly.
const std::string& Folder() {
    static const std::string folder = [] {
        char tmpl[] = "/tmp/merrowin-fuzz-language-XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        std::filesystem::create_directories(std::string(tmpl) + "/Languages");
        return std::string(tmpl) + "/";
    }();
    return folder;
}

// Truncating keeps a shorter input from leaving an earlier input's bytes behind in the file.
void Write(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // Without a NUL the whole input is the language file and a fixed index maps 2052 to Chinese,
    // the file written below; with one, the index comes from the input and may name no file at
    // all.
    const size_t split = input.find('\0');
    std::string_view index = "[LCID]\n2052=Chinese\n", strings = input;
    if (split != std::string_view::npos) {
        index = input.substr(0, split);
        strings = input.substr(split + 1);
    }
    const std::string& folder = Folder();
    Write(folder + "Languages/Language.ini", index);
    Write(folder + "Languages/Chinese.lng", strings);

    CLanguage language;
    language.Load(folder, 2052);
    // The last source is the input's text up to its first '=', or all of it when there is none,
    // since substr with npos takes everything.
    for (const std::string_view source :
         {std::string_view("device status"), std::string_view("Merrowin"), std::string_view(""),
          strings.substr(0, strings.find('='))}) {
        const std::string shown = language.Translate(source);
        if (!IsValidUtf8(shown) && IsValidUtf8(source)) std::abort();
    }
    const std::string expanded = ExpandLanguageMarkers(std::string(strings));
    if (expanded.size() > strings.size()) std::abort();  // every marker shrinks or keeps length
    return 0;
}
