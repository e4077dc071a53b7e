// The interlacing shaders against the CPU reference, pixel by pixel, for every
// shipped profile and its square states in both orientations; and the panel
// emulator giving back each view from an interlaced frame.
#include <cstring>

#include "engine/render/material.h"
#include "engine/render/render_texture.h"
#include "engine/render/texture.h"
#include "multiview/interlace_model.h"
#include "multiview/multiview_test_support.h"
#include "multiview/panel_emulator.h"
#include "multiview/vyra_state_templates.h"

namespace kvx::test {
namespace {

using namespace kvx::vyra;

// A picture in which every texel says which view and which texel it is.
Image KnownView(int view, int w, int h) {
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = img.At(x, h - 1 - y);   // texel (x, y) from the bottom-left
            // The high four bits hold the view and the low four a diagonal pattern: view 3 at
            // texel (5, 14) gives 48 + 19 % 16 = 51. This holds for views 0 to 15; view 16 would
            // wrap round to the values of view 0.
            p[0] = uint8_t(view * 16 + (x + y) % 16);
            p[1] = uint8_t(x & 255);
            p[2] = uint8_t(y & 255);
            p[3] = 255;
        }
    return img;
}

// Draws square states through their own material and checks the pixels. Compare gives the GPU and
// the CPU reference the same layout and the same views, so a difference points at the per-pixel
// mapping.
class Interlacing : public KitRenderTest {
protected:
    // Draws the material over a target of the given size and reads it back.
    Image Draw(Material& m, int w, int h) {
        auto target = RenderTexture::Make(w, h, 0, 1);
        // EXPECT is used because gtest's fatal assertions cannot appear in a function that returns
        // a value.
        EXPECT_TRUE(target->Create());
        // There is no source texture here: the caller has already set the views on the material.
        renderer->Blit(nullptr, target.get(), &m);
        Image out(w, h);
        EXPECT_TRUE(target->ReadPixels(&out.rgba));
        return out;
    }
    // Compares red, green and blue over the size of a and leaves alpha out; b must be at least as
    // large. The text in first is written only when something differs.
    static int Mismatches(const Image& a, const Image& b, std::string* first) {
        int bad = 0;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                if (std::memcmp(a.At(x, y), b.At(x, y), 3) != 0) {
                    if (bad++ == 0)
                        *first = Str("(", x, ", ", a.height - 1 - y, " from the bottom) GPU ", int(a.At(x, y)[0]), ",",
                                     int(a.At(x, y)[1]), ",", int(a.At(x, y)[2]), " CPU ", int(b.At(x, y)[0]), ",",
                                     int(b.At(x, y)[1]), ",", int(b.At(x, y)[2]));
                }
        return bad;
    }

    // The state id's interlaced frame on the GPU and on the CPU; zero differences expected.
    void Compare(const std::string& profileName, const std::string& id, bool portrait, const VyraStateDecorators& decorators,
                 std::array<int, 2> calibration) {
        SCOPED_TRACE(Str(profileName, " ", id, portrait ? " portrait" : " landscape", decorators.ShowTiles ? " tiles" : "",
                         decorators.ShowCalibration ? " calibration" : "", " offset ", calibration[0], ",", calibration[1]));
        // The offsets are not passed to anything below. The state takes them from these settings,
        // so they have to be written before UpdateState.
        settings.SetInt("Vyrascope_UserOffsetX", calibration[0]);
        settings.SetInt("Vyrascope_UserOffsetY", calibration[1]);
        // This also comes before UpdateState, since with auto rotation the parallax follows the
        // screen's orientation.
        if (portrait) SetScreen(720, 1280);
        else SetScreen(1280, 720);
        OfflineEmulationVyraDevice device(profileName);
        VyraStateFactory factory;
        factory.SetProfile(device.GetProfile());
        auto state = factory.GetState(id);
        auto* square = dynamic_cast<SquareVyraStateTemplate*>(state.get());
        ASSERT_NE(square, nullptr);
        square->UpdateState(decorators, device);
        int tw = 0, th = 0, fw = 0, fh = 0;
        square->GetTileSize(tw, th);
        square->GetFrameBufferSize(fw, fh);
        // The frame buffer where it is of a drawable size; the mapping holds for any size.
        if (fw > 2048 || fh > 2048) {
            // Each axis is capped by itself: 3840 by 2160 becomes 1000 by 700, and 2560 by 600
            // becomes 1000 by 600. The tiles keep their size, and both the layout and the draw
            // below use the reduced frame.
            fw = std::min(fw, 1000);
            fh = std::min(fh, 700);
        }
        // Read back from the material's own parameters, so the CPU side works from the numbers the
        // shader gets. Whether those numbers suit the panel is left to the emulator case.
        const InterlaceLayout layout = InterlaceLayout::From(ShaderFloatParams::ReadFrom(*square->CurrentMaterial()), tw, th, fw, fh);
        std::vector<Image> views;
        std::vector<std::shared_ptr<Texture>> textures;
        Material& m = const_cast<Material&>(*square->CurrentMaterial());
        ASSERT_TRUE(m.GetShader()->IsSupported()) << m.GetShader()->Name();
        for (int k = 0; k < state->GetViewsCount(); ++k) {
            views.push_back(KnownView(k, tw, th));
            auto t = Texture::FromPixels(tw, th, views.back().rgba.data());
            // Linear filtering could mix neighbouring texels, and the mixed bytes would name a
            // view or position that was never sampled.
            t->SetFilter(FilterMode::Point);
            m.SetTexture("_texture_" + std::to_string(k), t);
            textures.push_back(t);
        }
        const Image gpu = Draw(m, fw, fh);
        const Image cpu = InterlaceOnCpu(layout, views);
        std::string first;
        EXPECT_EQ(Mismatches(gpu, cpu, &first), 0) << "first at " << first;
    }
};

TEST_F(Interlacing, EveryShaderEveryShippedProfileAndBothOrientationsMatchTheCpuReference) {
    for (const std::string& name : ProfileReader::AvailableNames()) {
        const VyraProfile p = ProfileReader().ReadFromFile(name);
        for (const std::string& id : p.holoModes) {
            if (id == "2D") continue;
            for (bool portrait : {false, true}) {
                VyraStateDecorators d;
                d.ParallaxAutoRotation = true;   // the parallax follows the screen: both orientations of the grid
                Compare(name, id, portrait, d, {0, 0});
            }
        }
    }
}

TEST_F(Interlacing, CalibrationOffsetsTilesAndCalibrationSquaresMatchTheCpuReferenceToo) {
    VyraStateDecorators tiles;
    tiles.ShowTiles = true;
    VyraStateDecorators squares;
    squares.ShowCalibration = true;
    // The offsets in this case take both signs on both axes, so the grid is shifted in each
    // direction.
    Compare("GRATING_4X4", "Basic", false, {}, {3, -2});
    Compare("LENTICULAR_8", "HPO", false, {}, {-5, 1});
    Compare("GRATING_4X4", "HPO", false, tiles, {0, 0});
    Compare("LENTICULAR_8", "HPO", true, tiles, {0, 0});
    Compare("GRATING_4X4", "Basic", false, squares, {1, 1});
    Compare("BARRIER_2", "TVO", false, squares, {0, 0});
}

TEST_F(Interlacing, TheEmulatorGivesBackEveryViewOfAnInterlacedFrame) {
    for (const std::string& name : ProfileReader::AvailableNames()) {
        SCOPED_TRACE(name);
        OfflineEmulationVyraDevice device(name);
        VyraStateFactory factory;
        factory.SetProfile(device.GetProfile());
        auto state = factory.GetState("Basic");
        auto* square = dynamic_cast<SquareVyraStateTemplate*>(state.get());
        settings.SetInt("Vyrascope_UserOffsetX", 1);   // a shifted grid moves which pixel goes where, not what is seen
        square->UpdateState({}, device);
        int tw = 0, th = 0, fw = 0, fh = 0;
        square->GetTileSize(tw, th);
        // The frame is drawn at its full size here, without the cap Compare uses, because every
        // texel of every view has to be in it to be given back.
        square->GetFrameBufferSize(fw, fh);
        Material& m = const_cast<Material&>(*square->CurrentMaterial());
        std::vector<Image> views;
        std::vector<std::shared_ptr<Texture>> keep;
        for (int k = 0; k < state->GetViewsCount(); ++k) {
            views.push_back(KnownView(k, tw, th));
            keep.push_back(Texture::FromPixels(tw, th, views.back().rgba.data()));
            m.SetTexture("_texture_" + std::to_string(k), keep.back());
        }
        const Image frame = Draw(m, fw, fh);
        InterlaceLayout layout;
        std::string error;
        // This layout is worked out from the profile, not read from the material, so the case also
        // checks that the two agree. The offset {1, 0} must equal the one in the settings above,
        // or pixels would be sorted into the wrong directions.
        ASSERT_TRUE(LayoutForProfile(device.GetProfile(), "Basic", {}, {1, 0}, fw, fh, &layout, &error)) << error;
        const EmulatedPanel panel = EmulatePanel(layout, frame);
        ASSERT_EQ(panel.directions.size(), views.size());
        for (size_t k = 0; k < views.size(); ++k) {
            EXPECT_EQ(panel.directions[k].width, tw) << k;
            EXPECT_EQ(panel.directions[k].height, th) << k;
            EXPECT_TRUE(panel.directions[k].rgba == views[k].rgba) << "direction " << k << " is not view " << k;
        }
        // Tiles stand side by side with a 4 pixel gap before, between and after them: 4 columns of
        // 100 would give 400 + 5 * 4 = 420.
        EXPECT_EQ(panel.sheet.width, layout.grid.x * tw + (layout.grid.x + 1) * 4);
    }
}

TEST_F(Interlacing, TheOtherShadersCompileAndDoTheirJob) {
    for (const char* name : {"Vyrascope/Vyrascope_Square", "Vyrascope/Vyrascope_Square_Limited", "Vyrascope/TwoDimensional",
                             "Vyrascope/VyraAnaglyph", "Vyrascope/DisparityShader", "Vyrascope/ViewSharpening"})
        EXPECT_TRUE(Shader::Find(name)->IsSupported()) << name;

    const uint8_t red[4] = {200, 10, 10, 255}, cyan[4] = {10, 150, 220, 255};
    // One texel per picture makes the sampled position irrelevant. The 10s mark the channels that
    // must be dropped: with the eyes swapped, all three results would be 10.
    auto left = Texture::FromPixels(1, 1, red), right = Texture::FromPixels(1, 1, cyan);
    auto anaglyph = Material::Make("Vyrascope/VyraAnaglyph");
    anaglyph->SetTexture("_texture_0", left);
    anaglyph->SetTexture("_texture_1", right);
    Image a = Draw(*anaglyph, 8, 8);
    EXPECT_EQ(int(a.At(3, 3)[0]), 200);   // red from the left view
    EXPECT_EQ(int(a.At(3, 3)[1]), 150);   // green and blue from the right
    EXPECT_EQ(int(a.At(3, 3)[2]), 220);

    const Image view = KnownView(2, 16, 8);
    auto t = Texture::FromPixels(16, 8, view.rgba.data());
    auto flat = Material::Make("Vyrascope/TwoDimensional");
    flat->SetTexture("_texture_0", t);
    Image f = Draw(*flat, 16, 8);
    EXPECT_TRUE(f.rgba == view.rgba);   // passed through

    // Sharpening keeps a flat picture flat and steepens an edge.
    uint8_t edge[8 * 4];
    for (int x = 0; x < 8; ++x) {
        // The values 60 and 180 leave room below and above, so an overshoot at the edge can show
        // before it is cut off at 0 or 255.
        const uint8_t v = x < 4 ? 60 : 180;
        edge[x * 4] = edge[x * 4 + 1] = edge[x * 4 + 2] = v;
        edge[x * 4 + 3] = 255;
    }
    auto edgeTex = Texture::FromPixels(8, 1, edge);
    auto sharpen = Material::Make("Vyrascope/ViewSharpening");
    auto target = RenderTexture::Make(8, 1, 0, 1);
    // The effect works on a source texture, so it is blitted directly; Draw passes none.
    renderer->Blit(edgeTex.get(), target.get(), sharpen.get());
    std::vector<uint8_t> s;
    ASSERT_TRUE(target->ReadPixels(&s));
    // Pixel 0 is four texels from the bright half and keeps its value. The two pixels at the step,
    // 3 and 4, are pushed apart beyond 60 and 180.
    EXPECT_EQ(int(s[0]), 60);
    EXPECT_LT(int(s[3 * 4]), 60);
    EXPECT_GT(int(s[4 * 4]), 180);
}

} // namespace
} // namespace kvx::test
