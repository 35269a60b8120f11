/*
 * Keeps two process-wide CLanguage objects, made on first use: one for the system locale and one
 * always loaded for English. Load turns the locale id into a language name through Language.ini
 * and reads that language's file. Translate looks a text up by its lower-cased form and expands
 * the markers. Until LoadLanguage runs, lookups give the source text.
 */
#include "app/Language.h"

#include "common/TextCase.h"
#include "platform/Locale.h"

namespace {

CLanguage& ProcessLanguage() {
    static CLanguage language;
    return language;
}

CLanguage& EnglishLanguage() {
    static CLanguage language;
    return language;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    size_t pos = 0;
    // pos moves past the inserted text, so a replacement that contains `from` is not replaced
    // again: "a" to "aa" in "a" gives "aa" and stops.
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
}

}  // namespace

std::string ExpandLanguageMarkers(std::string text) {
    // The four-character \r\n must go first; if \n went first, it would leave a backslash, an r
    // and an LF.
    ReplaceAll(text, "\\r\\n", "\r\n");
    ReplaceAll(text, "\\n", "\n");
    ReplaceAll(text, "[~NullInfoChrys~]", "");
    ReplaceAll(text, "[~Null~]", " ");
    return text;
}

void CLanguage::Load(const std::string& program_folder, std::uint16_t system_locale_id) {
    program_folder_ = program_folder;
    locale_id_ = system_locale_id;
    const std::string folder = program_folder + "Languages/";
    const COperateFileIni map = COperateFileIni::Load(folder + "Language.ini");
    name_ = map.GetString("LCID", std::to_string(system_locale_id), "", kLanguageValueChars);
    // With no name for the id, or no Language.ini, the language falls back to English and the id
    // to 1033, so LocaleId reports the language in use.
    if (name_.empty()) {
        name_ = "English";
        locale_id_ = kEnglishLocaleId;
    }
    file_path_ = folder + name_ + ".lng";
    // A missing or empty file leaves every lookup on its source text; the locale id stays.
    strings_ = COperateFileIni::Load(file_path_);
}

std::string CLanguage::Translate(std::string_view source) const {
    std::string value =
        strings_.GetString("ProgramOutStr", ToLowerText(source), "", kLanguageValueChars);
    // A missing or blank translation falls back to the source text, which still goes through the
    // marker expansion.
    if (value.empty()) value = source;
    return ExpandLanguageMarkers(std::move(value));
}

void LoadLanguage(const std::string& program_folder) {
    ProcessLanguage().Load(program_folder, platform::GetSystemLocaleId());
    EnglishLanguage().Load(program_folder, kEnglishLocaleId);
}

const CLanguage& GetLanguage() { return ProcessLanguage(); }

std::string TranslateText(const char* source) {
    if (!source) return {};
    return ProcessLanguage().Translate(source);
}

std::string TranslateText(std::string_view source) { return ProcessLanguage().Translate(source); }

const Translator& LanguageTranslator() {
    static const Translator translator = [](const std::string& text) {
        return TranslateText(std::string_view(text));
    };
    return translator;
}

const Translator& EnglishTranslator() {
    static const Translator translator = [](const std::string& text) {
        return EnglishLanguage().Translate(text);
    };
    return translator;
}
