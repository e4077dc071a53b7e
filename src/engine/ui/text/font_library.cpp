/*
 * Finds installed fonts, opens them on demand and turns text into positioned glyphs and bitmaps.
 * Scan does its work once, before the first lookup, and records names without keeping files open;
 * Find and Chain go through Open, which creates one FontFace per entry and keeps it as long as the
 * library. A FontFace pairs a FreeType face, for coverage and pixels, with a HarfBuzz font for
 * shaping, both read from the same file. The steps for drawing fit together in this order: FaceFor
 * picks a face, Shape yields glyph numbers, and Rasterise puts their bitmaps in the atlas.
 */
#include "engine/ui/text/font_library.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ot.h>
#include <hb.h>

#include "engine/core/log.h"
#include "engine/core/resources.h"

namespace kvx {

namespace fs = std::filesystem;

// Gives names one spelling for lookups: lower case, with runs of blanks made one. A blank is held
// back until another character follows, so leading and trailing ones vanish: "  Noto   Sans "
// becomes "noto sans".
std::string NormaliseFontName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    bool blank = false;
    for (char c : name) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            blank = !out.empty();
            continue;
        }
        if (blank) out.push_back(' ');
        blank = false;
        out.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    }
    return out;
}

std::vector<std::string> FontSearchDirs() {
    std::vector<std::string> dirs = {"/usr/share/fonts", "/usr/local/share/fonts"};
    const char* home = std::getenv("HOME");
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) dirs.push_back(std::string(xdg) + "/fonts");
    if (home && *home) {
        dirs.push_back(std::string(home) + "/.local/share/fonts");
        dirs.push_back(std::string(home) + "/.fonts");
    }
    for (const std::string& root : Resources::Roots()) dirs.push_back(root + "/Fonts");
    return dirs;
}

const std::vector<std::string>& DefaultFallbacks() {
    static const std::vector<std::string> list = {
        "DejaVu Sans",         "Noto Sans",         "Noto Sans CJK SC", "Noto Sans Symbols",
        "Noto Sans Symbols 2", "Noto Sans Math",    "DejaVu Math TeX Gyre",
    };
    return list;
}

// FontFace ---------------------------------------------------------------------

struct FontFace::Impl {
    FT_Face ft = nullptr;
    hb_font_t* hb = nullptr;
    hb_buffer_t* buffer = nullptr;
    int ftSize = 0;          // pixel size FT_Set_Pixel_Sizes was last given
    ~Impl() {
        if (buffer) hb_buffer_destroy(buffer);
        if (hb) hb_font_destroy(hb);
        if (ft) FT_Done_Face(ft);
    }
};

FontFace::~FontFace() = default;

// Glyph index 0 is the font's missing-glyph entry. The lookup relies on the Unicode charmap that
// Open selects.
bool FontFace::HasGlyph(char32_t codepoint) const { return FT_Get_Char_Index(impl->ft, FT_ULong(codepoint)) != 0; }

// Shapes count code points from start, but passes the whole text so that HarfBuzz sees the
// neighbours as context. Results are appended to out, which is not cleared. The face's one buffer
// and font scale are changed in spite of const, so calls on the same face must not overlap.
void FontFace::Shape(const char32_t* cps, size_t total, size_t start, size_t count, int pixelSize,
                     std::vector<ShapedGlyph>* out) const {
    hb_buffer_t* buf = impl->buffer;
    hb_buffer_clear_contents(buf);
    static_assert(sizeof(char32_t) == sizeof(uint32_t));
    hb_buffer_add_utf32(buf, reinterpret_cast<const uint32_t*>(cps), int(total), unsigned(start), int(count));
    hb_buffer_guess_segment_properties(buf);
    // Layout is left to right; a right-to-left script still gets its glyph
    // forms but keeps the visual order of the text.
    hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
    const int scale = pixelSize * 64;   // 26.6 pixels
    hb_font_set_scale(impl->hb, scale, scale);
    hb_shape(impl->hb, buf, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
    for (unsigned i = 0; i < n; ++i) {
        ShapedGlyph g;
        g.glyph = info[i].codepoint;
        // Clusters index the whole text, not the run: with start = 5, the run's first character
        // has cluster 5.
        g.cluster = info[i].cluster;
        g.advance = float(pos[i].x_advance) / 64.0f;
        g.offsetX = float(pos[i].x_offset) / 64.0f;
        g.offsetY = float(pos[i].y_offset) / 64.0f;
        out->push_back(g);
    }
}

const AtlasGlyph* FontFace::Rasterise(GlyphAtlas& atlas, uint32_t glyph, int pixelSize) const {
    const uint64_t key = GlyphAtlas::Key(id, glyph, pixelSize);
    if (const AtlasGlyph* g = atlas.Find(key)) return g;
    if (impl->ftSize != pixelSize) {
        // Width 0 means the same as the height. ftSize is updated on success alone, so a size that
        // failed is tried again next time.
        if (FT_Set_Pixel_Sizes(impl->ft, 0, FT_UInt(pixelSize)) != 0) return nullptr;
        impl->ftSize = pixelSize;
    }
    // Light hinting snaps stems vertically only, which keeps the shapes and
    // the advances HarfBuzz computed.
    if (FT_Load_Glyph(impl->ft, glyph, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT) != 0) return nullptr;
    if (FT_Render_Glyph(impl->ft->glyph, FT_RENDER_MODE_NORMAL) != 0) return nullptr;
    const FT_Bitmap& bm = impl->ft->glyph->bitmap;
    return atlas.Add(key, int(bm.width), int(bm.rows), bm.pitch, bm.buffer, impl->ft->glyph->bitmap_left,
                     impl->ft->glyph->bitmap_top);
}

// FontChain --------------------------------------------------------------------

FontFace* FontChain::FaceFor(char32_t codepoint) const {
    // Order is priority: a later face is used just for characters that the earlier ones lack.
    for (FontFace* f : faces)
        if (f->HasGlyph(codepoint)) return f;
    return nullptr;
}

// FontLibrary ------------------------------------------------------------------

namespace {
struct FaceEntry {
    std::string file;
    long index = 0;
    std::string family, style;
};

bool IsFontFile(const fs::path& p) {
    std::string ext = p.extension().string();
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".ttf" || ext == ".otf" || ext == ".ttc" || ext == ".otc";
}

// Decides which face answers to the bare family name; a face with no style name counts as regular.
bool IsRegularStyle(const std::string& style) {
    const std::string s = NormaliseFontName(style);
    return s.empty() || s == "regular" || s == "book" || s == "normal" || s == "roman";
}
} // namespace

struct FontLibrary::Impl {
    FT_Library ft = nullptr;
    std::vector<FaceEntry> entries;
    std::map<std::string, size_t> byName;        // normalised name -> entry
    std::vector<std::unique_ptr<FontFace>> faces;
    // A null face marks an entry that failed to open, so that it is not tried again.
    std::map<size_t, FontFace*> opened;          // entry -> face
    ~Impl() {
        // Faces go first: FT_Done_FreeType destroys the faces that still belong to the library,
        // and a later FT_Done_Face would work on freed memory.
        faces.clear();
        if (ft) FT_Done_FreeType(ft);
    }
};

FontLibrary::FontLibrary(std::vector<std::string> searchDirs, std::vector<std::string> fallbackFamilies)
    : impl(std::make_unique<Impl>()), dirs(std::move(searchDirs)), fallbacks(std::move(fallbackFamilies)),
      atlas(std::make_unique<GlyphAtlas>()) {
    if (FT_Init_FreeType(&impl->ft) != 0) {
        impl->ft = nullptr;
        Log::Error("FreeType could not start; text draws as missing-glyph boxes");
    }
}

FontLibrary::~FontLibrary() = default;

FontLibrary& FontLibrary::Shared() {
    static FontLibrary library;
    return library;
}

void FontLibrary::Scan() {
    if (scanned) return;
    // Set before the work, so a scan that stops early is not repeated, and fonts installed later
    // are not seen.
    scanned = true;
    if (!impl->ft) return;
    if (dirs.empty()) dirs = FontSearchDirs();
    std::vector<std::string> files;
    for (const std::string& dir : dirs) {
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) continue;
        for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_regular_file(ec) && IsFontFile(it->path())) files.push_back(it->path().string());
        }
    }
    // Sorted per folder order so that the same install always gives the same faces.
    std::stable_sort(files.begin(), files.end());
    for (const std::string& file : files) {
        FT_Face probe = nullptr;
        if (FT_New_Face(impl->ft, file.c_str(), -1, &probe) != 0) continue;
        const long count = probe->num_faces;
        FT_Done_Face(probe);
        for (long i = 0; i < count; ++i) {
            FT_Face face = nullptr;
            if (FT_New_Face(impl->ft, file.c_str(), i, &face) != 0) continue;
            FaceEntry e;
            e.file = file;
            e.index = i;
            e.family = face->family_name ? face->family_name : "";
            e.style = face->style_name ? face->style_name : "";
            const bool scalable = FT_IS_SCALABLE(face);
            FT_Done_Face(face);
            if (e.family.empty() || !scalable) continue;
            const size_t idx = impl->entries.size();
            impl->entries.push_back(e);
            // emplace keeps the first entry for a name, so with the files sorted the lowest path
            // wins a duplicate, whatever the order of the folders.
            auto add = [&](const std::string& name) { impl->byName.emplace(NormaliseFontName(name), idx); };
            add(e.family + " " + e.style);
            if (IsRegularStyle(e.style)) add(e.family);
            // "Italic" and "Oblique" name the same slant in different families.
            std::string s = e.style;
            // A "DejaVu Sans" face of style "Bold Oblique" is thus found both as "dejavu sans bold
            // oblique" and as "dejavu sans bold italic".
            if (auto p = s.find("Oblique"); p != std::string::npos) add(e.family + " " + s.replace(p, 7, "Italic"));
            else if (auto q = s.find("Italic"); q != std::string::npos) add(e.family + " " + s.replace(q, 6, "Oblique"));
        }
    }
}

FontFace* FontLibrary::Open(size_t entry) {
    if (auto it = impl->opened.find(entry); it != impl->opened.end()) return it->second;
    const FaceEntry& e = impl->entries[entry];
    FT_Face ft = nullptr;
    if (FT_New_Face(impl->ft, e.file.c_str(), e.index, &ft) != 0) {
        impl->opened[entry] = nullptr;
        return nullptr;
    }
    FT_Select_Charmap(ft, FT_ENCODING_UNICODE);
    hb_blob_t* blob = hb_blob_create_from_file(e.file.c_str());
    hb_face_t* hbFace = hb_face_create(blob, unsigned(e.index));
    // A HarfBuzz object holds a reference to the one it was made from, so dropping the local
    // references here and below leaves hbFont keeping the face and the blob alive.
    hb_blob_destroy(blob);
    hb_font_t* hbFont = hb_font_create(hbFace);
    hb_face_destroy(hbFace);
    hb_ot_font_set_funcs(hbFont);

    auto face = std::unique_ptr<FontFace>(new FontFace());
    face->impl = std::make_unique<FontFace::Impl>();
    face->impl->ft = ft;
    face->impl->hb = hbFont;
    face->impl->buffer = hb_buffer_create();
    // Ids start at 1 and differ within the library, which keeps the glyphs of different faces
    // apart in the atlas keys.
    face->id = int(impl->faces.size()) + 1;
    face->family = e.family;
    face->style = e.style;
    face->file = e.file;
    const float upem = ft->units_per_EM > 0 ? float(ft->units_per_EM) : 1000.0f;
    face->ascender = float(ft->ascender) / upem;
    // Metrics are fractions of the em. FreeType gives a negative value for a descender below the
    // baseline, so it is negated: -512 of 2048 units becomes 0.25.
    face->descender = -float(ft->descender) / upem;
    // The table holds sCapHeight from version 2 on. Without a usable one, three quarters of the
    // ascender stand in: 0.6 for an ascender of 0.8.
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2)); os2 && os2->version >= 2 &&
                                                                               os2->sCapHeight > 0)
        face->capHeight = float(os2->sCapHeight) / upem;
    else
        face->capHeight = face->ascender * 0.75f;
    FontFace* raw = face.get();
    impl->faces.push_back(std::move(face));
    impl->opened[entry] = raw;
    return raw;
}

FontFace* FontLibrary::Find(std::string_view name) {
    Scan();
    auto it = impl->byName.find(NormaliseFontName(name));
    return it == impl->byName.end() ? nullptr : Open(it->second);
}

// Returns the cached chain for this exact text or builds it: the named fonts first, then the
// fallbacks, then the first known name if nothing else opened. Chains sit behind unique_ptr, so
// returned references survive later growth of the list.
const FontChain& FontLibrary::Chain(std::string_view names) {
    for (auto& [key, chain] : chains)
        if (key == names) return *chain;
    auto chain = std::make_unique<FontChain>();
    auto push = [&](FontFace* f) {
        if (f && std::find(chain->faces.begin(), chain->faces.end(), f) == chain->faces.end())
            chain->faces.push_back(f);
    };
    size_t start = 0;
    while (start <= names.size()) {
        size_t comma = names.find(',', start);
        if (comma == std::string_view::npos) comma = names.size();
        const std::string name = NormaliseFontName(names.substr(start, comma - start));
        start = comma + 1;
        if (name.empty()) continue;
        FontFace* f = Find(name);
        // The set of warned names outlives this call, so a missing font is reported once, not
        // again for another list that names it.
        if (!f && warned.insert(name).second)
            Log::Warning(Str("Font '", name, "' is not installed; its text uses the fallback fonts"));
        push(f);
    }
    for (const std::string& name : fallbacks) push(Find(name));
    if (chain->faces.empty() && !impl->entries.empty()) push(Open(impl->byName.begin()->second));
    if (chain->faces.empty() && warned.insert("").second)
        Log::Warning("No font files found in the font folders; text draws as missing-glyph boxes");
    chains.emplace_back(std::string(names), std::move(chain));
    return *chains.back().second;
}

std::vector<std::string> FontLibrary::Names() {
    Scan();
    std::vector<std::string> out;
    // The map yields normalised names in sorted order, aliases included, so one face can appear
    // several times.
    for (const auto& [name, idx] : impl->byName) out.push_back(name);
    return out;
}

} // namespace kvx
