// SPDX-License-Identifier: MIT
#include "numbering/FontMatch.h"

#include "numbering/FontLibraries.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

const char* GenericFamily(std::uint8_t pitchAndFamily)
{
    switch (pitchAndFamily & 0xF0) {
    case 0x10:
        return "serif"; // FF_ROMAN
    case 0x20:
        return "sans-serif"; // FF_SWISS
    case 0x30:
        return "monospace"; // FF_MODERN
    default:
        return nullptr;
    }
}

bool WantsJapanese(const LogFont& font)
{
    return font.lfCharSet == LogFont::kShiftJisCharSet;
}

FcPattern* BuildPattern(const LogFont& font, const std::vector<std::string>& families)
{
    FcPattern* pattern = Fonts().FcPatternCreate();
    if (pattern == nullptr)
        return nullptr;
    for (const auto& family : families)
        Fonts().FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    if (WantsJapanese(font))
        Fonts().FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    if ((font.lfPitchAndFamily & 0x03) == LogFont::kFixedPitch)
        Fonts().FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
    if (font.lfWeight > 0)
        Fonts().FcPatternAddDouble(pattern, FC_WEIGHT,
                                   Fonts().FcWeightFromOpenTypeDouble(std::min(font.lfWeight, 1000)));
    if (font.lfItalic != 0)
        Fonts().FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ITALIC);
    Fonts().FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    Fonts().FcDefaultSubstitute(pattern);
    return pattern;
}

bool SupportsJapanese(FcPattern* match)
{
    FcLangSet* languages = nullptr;
    if (Fonts().FcPatternGetLangSet(match, FC_LANG, 0, &languages) != FcResultMatch || languages == nullptr)
        return false;
    return Fonts().FcLangSetHasLang(languages, reinterpret_cast<const FcChar8*>("ja")) != FcLangDifferentLang;
}

std::optional<FontChoice> ChoiceOf(FcPattern* match)
{
    FcChar8* file = nullptr;
    if (Fonts().FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch || file == nullptr)
        return std::nullopt;
    FontChoice choice;
    choice.file = reinterpret_cast<const char*>(file);
    int index = 0;
    if (Fonts().FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch)
        choice.index = index;
    FcChar8* family = nullptr;
    if (Fonts().FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch && family != nullptr)
        choice.family = reinterpret_cast<const char*>(family);
    FcBool embolden = FcFalse;
    if (Fonts().FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden) == FcResultMatch)
        choice.embolden = embolden != FcFalse;
    FcMatrix* matrix = nullptr;
    if (Fonts().FcPatternGetMatrix(match, FC_MATRIX, 0, &matrix) == FcResultMatch && matrix != nullptr) {
        choice.matrix[0] = matrix->xx;
        choice.matrix[1] = matrix->xy;
        choice.matrix[2] = matrix->yx;
        choice.matrix[3] = matrix->yy;
        choice.oblique = matrix->xx != 1.0 || matrix->xy != 0.0 || matrix->yx != 0.0 || matrix->yy != 1.0;
    }
    return choice;
}

FcPattern* Match(const LogFont& font, const std::vector<std::string>& families)
{
    FcPattern* pattern = BuildPattern(font, families);
    if (pattern == nullptr)
        return nullptr;
    FcResult result = FcResultNoMatch;
    FcPattern* match = Fonts().FcFontMatch(nullptr, pattern, &result);
    Fonts().FcPatternDestroy(pattern);
    return match;
}

std::optional<FontChoice> ResolveUncached(const LogFont& font)
{
    std::vector<std::string> families;
    if (!font.lfFaceName.empty())
        families.push_back(font.lfFaceName);
    if (const char* generic = GenericFamily(font.lfPitchAndFamily))
        families.emplace_back(generic);
    FcPattern* match = Match(font, families);
    if (match != nullptr && WantsJapanese(font) && !SupportsJapanese(match)) {
        // The face name is not installed and the generic family's first choice has no
        // Japanese: prefer an installed Japanese Gothic, as the description's face is one.
        static const std::vector<std::string> gothics = {
            "IPAGothic",        "IPAexGothic",        "Noto Sans Mono CJK JP",
            "Noto Sans CJK JP", "Source Han Sans JP", "TakaoGothic",
            "VL Gothic",        "monospace",
        };
        if (FcPattern* japanese = Match(font, gothics)) {
            if (SupportsJapanese(japanese)) {
                Fonts().FcPatternDestroy(match);
                match = japanese;
            } else {
                Fonts().FcPatternDestroy(japanese);
            }
        }
    }
    if (match == nullptr)
        return std::nullopt;
    auto choice = ChoiceOf(match);
    Fonts().FcPatternDestroy(match);
    return choice;
}

std::string CacheKey(const LogFont& font)
{
    return font.lfFaceName + '\0' + std::to_string(font.lfCharSet) + ',' + std::to_string(font.lfPitchAndFamily) + ',' +
           std::to_string(font.lfWeight) + ',' + std::to_string(font.lfItalic);
}

} // namespace

namespace {

// Why the process cannot open a few more descriptors (the limit it runs into), else 0.
// fontconfig passes over a folder or cache it cannot open without a word, so a scan made at
// the limit would know only some of the fonts and match another face than the one asked for.
int SystemCause()
{
    constexpr int kHeadroom = 8;
    std::vector<int> held;
    int cause = 0;
    const int probe = ::open("/", O_RDONLY | O_CLOEXEC | O_DIRECTORY);
    if (probe < 0)
        cause = errno;
    else
        held.push_back(probe);
    while (cause == 0 && held.size() < kHeadroom) {
        const int copy = ::fcntl(probe, F_DUPFD_CLOEXEC, 0);
        if (copy < 0)
            cause = errno;
        else
            held.push_back(copy);
    }
    for (int fd : held)
        ::close(fd);
    if (cause == EMFILE || cause == ENFILE || cause == ENOMEM)
        return cause;
    // fontconfig does not survive an allocation that fails (it crashes): it is asked only with
    // room to spare in the address space for what a set-up and a match take.
    constexpr std::size_t kRoom = std::size_t{32} << 20;
    void* room = ::mmap(nullptr, kRoom, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED)
        return ENOMEM;
    ::munmap(room, kRoom);
    return 0;
}

// Whether the process may map all it likes: only then can the set-up go on beside other threads
// that allocate, without taking the room the probe found.
bool AddressSpaceUnlimited()
{
    rlimit limit{};
    return ::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur == RLIM_INFINITY;
}

// Whether fontconfig knows no font at all, as after a start-up that could not read its folders.
bool NoFontsKnown()
{
    const FcFontSet* fonts = Fonts().FcConfigGetFonts(nullptr, FcSetSystem);
    return fonts == nullptr || fonts->nfont == 0;
}

} // namespace

namespace {

// Held while fontconfig is set up or asked, so that a match waits for a set-up under way
// instead of making one of its own.
std::mutex& FontconfigMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The descriptions a FontsForRun could not resolve, by cache key: the cause, and how many
// FontsForRun hold it.
std::map<std::string, std::pair<int, int>>& HeldFailures()
{
    static std::map<std::string, std::pair<int, int>> held;
    return held;
}

// Whether fontconfig and FreeType are loaded (or load now); a system without them finds no font.
bool LibrariesLoaded()
{
    return FontsIfLoaded() != nullptr;
}

} // namespace

void PrepareFonts()
{
    // Under an address-space limit the set-up waits for the run's own, made while nothing else
    // allocates.
    if (!AddressSpaceUnlimited())
        return;
    std::lock_guard lock(FontconfigMutex());
    // At a descriptor limit fontconfig would know only some of the fonts: the first match then
    // reports it, and sets up again once the limit has passed.
    if (SystemCause() == 0 && LibrariesLoaded())
        static_cast<void>(Fonts().FcInit());
}

std::optional<FontChoice> ResolveFont(const LogFont& font, int* error)
{
    static std::map<std::string, std::optional<FontChoice>> cache;
    const std::string key = CacheKey(font);
    std::lock_guard lock(FontconfigMutex());
    if (const auto it = cache.find(key); it != cache.end())
        return it->second;
    if (const auto it = HeldFailures().find(key); it != HeldFailures().end()) {
        if (error != nullptr)
            *error = it->second.first;
        return std::nullopt;
    }
    if (const int cause = SystemCause(); cause != 0) {
        if (error != nullptr)
            *error = cause;
        return std::nullopt;
    }
    if (!LibrariesLoaded()) {
        if (error != nullptr)
            *error = ELIBACC;
        return std::nullopt;
    }
    auto choice = ResolveUncached(font);
    if (!choice && NoFontsKnown()) {
        // fontconfig read its configuration while the process could open nothing: read it
        // again, now the limit may have passed.
        Fonts().FcInitReinitialize();
        choice = ResolveUncached(font);
    }
    if (!choice) {
        // A failure the system caused says nothing of the fonts installed: it is not kept.
        if (const int cause = SystemCause(); cause != 0 || NoFontsKnown()) {
            if (error != nullptr)
                *error = cause != 0 ? cause : EIO;
            return std::nullopt;
        }
        if (error != nullptr)
            *error = ENOENT;
    }
    cache.emplace(key, choice);
    return choice;
}

FontsForRun::FontsForRun(const std::vector<LogFont>& fonts)
{
    for (const LogFont& font : fonts) {
        int error = 0;
        if (ResolveFont(font, &error) || error == ENOENT)
            continue;
        const std::string key = CacheKey(font);
        std::lock_guard lock(FontconfigMutex());
        auto& [cause, holders] = HeldFailures().try_emplace(key, error, 0).first->second;
        ++holders;
        m_held.push_back(key);
    }
}

FontsForRun::~FontsForRun()
{
    std::lock_guard lock(FontconfigMutex());
    for (const std::string& key : m_held)
        if (const auto it = HeldFailures().find(key); it != HeldFailures().end() && --it->second.second == 0)
            HeldFailures().erase(it);
}

std::string MatchedFamily(const std::string& faceName)
{
    std::string family;
    if (!LibrariesLoaded())
        return family;
    FcPattern* pattern = Fonts().FcPatternCreate();
    if (pattern == nullptr)
        return family;
    Fonts().FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(faceName.c_str()));
    Fonts().FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    Fonts().FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    Fonts().FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = Fonts().FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* name = nullptr;
        if (Fonts().FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name != nullptr)
            family = reinterpret_cast<const char*>(name);
        Fonts().FcPatternDestroy(match);
    }
    Fonts().FcPatternDestroy(pattern);
    return family;
}
