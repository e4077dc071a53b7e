// FontLibrary: font faces found by family name, fallback chains, shaping and
// the glyph atlas every label draws from.
//
//   FontLibrary& fonts = FontLibrary::Shared();        // or a library of your own (tests)
//   const FontChain& chain = fonts.Chain("DejaVu Sans Bold, DejaVu Sans");
//   FontFace* face = chain.FaceFor(U'é');              // first face of the chain with the glyph
//
// Faces are found by name in the font folders (see FontSearchDirs): the
// standard system font folders, the user's font folders and the "Fonts"
// folder of each content root. A name is a family with an optional style:
// "DejaVu Sans", "DejaVu Sans Bold", "DejaVu Sans Mono Oblique"; case and
// extra blanks do not matter. Families are scanned once, on first use
// (a few ms for a typical Debian install).
//
// A chain is the comma-separated names asked for followed by the library's
// fallback families (DefaultFallbacks). A name asked for that no folder has
// gives one warning naming it and is skipped; a chain with no face at all
// falls back to the first family installed. Fallback families that are not
// installed are skipped silently.
//
//   Chain(names)          cached by the names string; first call resolves     allocates once
//   FaceFor(codepoint)    first face of the chain with the glyph, or null       no allocation
//   Atlas()               the glyph atlas shared by every label of the library
//
// FreeType and HarfBuzz stay inside the .cpp files; not thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/ui/text/glyph_atlas.h"

namespace kvx {

// One glyph of a shaped run, in pixels of the size it was shaped at.
struct ShapedGlyph {
    uint32_t glyph = 0;        // glyph index in the face
    uint32_t cluster = 0;      // index of the first codepoint it stands for
    float advance = 0;         // x advance
    float offsetX = 0, offsetY = 0;   // offset from the pen; y up
};

class FontFace {
public:
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    int Id() const { return id; }                         // index in its library, atlas key
    const std::string& Family() const { return family; }
    const std::string& Style() const { return style; }
    const std::string& File() const { return file; }

    bool HasGlyph(char32_t codepoint) const;
    // Vertical metrics per pixel of size (ascender > 0, descender > 0 below the baseline).
    float Ascender() const { return ascender; }
    float Descender() const { return descender; }
    float CapHeight() const { return capHeight; }

    // Shapes cps[start, start + count) at a pixel size, with the rest of cps as
    // context, appending to out. Kerning and ligatures come from the font.
    void Shape(const char32_t* cps, size_t total, size_t start, size_t count, int pixelSize,
               std::vector<ShapedGlyph>* out) const;

    // Renders one glyph as 8-bit coverage into the atlas (cached by the atlas).
    const AtlasGlyph* Rasterise(GlyphAtlas& atlas, uint32_t glyph, int pixelSize) const;

private:
    friend class FontLibrary;
    struct Impl;
    FontFace() = default;
    std::unique_ptr<Impl> impl;
    int id = 0;
    std::string family, style, file;
    float ascender = 0.8f, descender = 0.2f, capHeight = 0.7f;
};

// An ordered list of faces; the first that has a glyph draws it.
class FontChain {
public:
    FontFace* FaceFor(char32_t codepoint) const;
    FontFace* Primary() const { return faces.empty() ? nullptr : faces.front(); }
    const std::vector<FontFace*>& Faces() const { return faces; }

private:
    friend class FontLibrary;
    std::vector<FontFace*> faces;
};

// The folders searched for fonts, in order: the standard system font folders
// (/usr/share/fonts, /usr/local/share/fonts), the user's ($XDG_DATA_HOME/fonts,
// ~/.local/share/fonts, ~/.fonts) and "Fonts" under each content root.
std::vector<std::string> FontSearchDirs();

// Families tried after the ones asked for: DejaVu Sans for Latin, Greek and
// Cyrillic, Noto where installed for other scripts and symbols, then DejaVu's
// maths font for mathematical and technical signs.
const std::vector<std::string>& DefaultFallbacks();

class FontLibrary {
public:
    // dirs: the folders to scan; empty means FontSearchDirs().
    explicit FontLibrary(std::vector<std::string> dirs = {}, std::vector<std::string> fallbacks = DefaultFallbacks());
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    // The library labels use by default; made on first call.
    static FontLibrary& Shared();

    // The face of one name ("DejaVu Sans Bold"), or null when none is installed. No warning.
    FontFace* Find(std::string_view name);
    // A chain for comma-separated names plus the fallbacks; never empty while any font is installed.
    const FontChain& Chain(std::string_view names);
    // Every face name found ("dejavu sans bold"), sorted; for diagnostics.
    std::vector<std::string> Names();

    GlyphAtlas& Atlas() { return *atlas; }

private:
    struct Impl;
    void Scan();
    FontFace* Open(size_t entry);
    std::unique_ptr<Impl> impl;
    std::vector<std::string> dirs;
    std::vector<std::string> fallbacks;
    std::unique_ptr<GlyphAtlas> atlas;
    std::vector<std::pair<std::string, std::unique_ptr<FontChain>>> chains;   // few: one per font setting in use
    std::unordered_set<std::string> warned;
    bool scanned = false;
};

// Lower-cases and collapses blanks: the form names are compared in.
std::string NormaliseFontName(std::string_view name);

} // namespace kvx
