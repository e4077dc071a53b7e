// The window's preview: the tiles, and a viewing direction rebuilt from the
// frame on screen by the panel emulator.
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "multiview/multiview_test_support.h"
#include "multiview/panel_emulator.h"
#include "multiview/panel_preview.h"

namespace kvx::test {
namespace {

using namespace kvx::vyra;

class Preview : public KitRenderTest {
protected:
    // A failed read-back is recorded as a test failure but does not stop the test; the image is
    // returned all the same and the comparison after it still runs.
    Image ScreenImage() {
        Image img(context->Width(), context->Height());
        EXPECT_TRUE(context->ReadScreenPixels(&img.rgba));
        return img;
    }
    void Scene() {
        Camera* host = nullptr;
        MakeRig("Host", &host);
        host->backgroundColor = Color{0.1f, 0.2f, 0.3f, 1.0f};
        SceneObject* box = scene->CreateObject("Box");
        box->GetTransform()->SetPosition({0.3f, 0.0f, 4.0f});   // in front of the focal plane: it moves across the views
        auto* r = box->AddComponent<MeshRenderer>();
        r->SetMesh(Mesh::Primitive("box"));
        auto m = Material::Make("Kovalux/Unlit");
        m->SetColor("_Color", Color{1.0f, 0.5f, 0.0f, 1.0f});
        r->SetSharedMaterial(m);
    }
};

TEST_F(Preview, ADirectionShowsTheEmulatedViewOfTheFrameOnScreen) {
    SetScreen(320, 180);
    Scene();
    VyraDisplay* display = VyraDisplay::Instance();
    display->SetProfileStubName("LENTICULAR_8");
    display->SetVyraStateId("HPO");
    Frames(3);
    // Taken before the preview object exists. It is both the emulator's input and the reference
    // for the last check, which wants the same pixels back in Combined mode.
    const Image combined = ScreenImage();
    InterlaceLayout layout;
    std::string error;
    ASSERT_TRUE(LayoutOfDisplay(*display, 320, 180, &layout, &error)) << error;
    const std::vector<Image> directions = EmulateDirections(layout, combined);
    ASSERT_EQ(directions.size(), 8u);
    EXPECT_FALSE(directions[0].rgba == directions[7].rgba);   // the box moves between the outer views

    VyraPanelPreview* preview = scene->CreateObject("Preview")->AddComponent<VyraPanelPreview>();
    preview->SetMode(VyraPanelPreview::Mode::Direction);
    // Only the two outer directions are tried. They were just seen to differ; if they were equal,
    // a preview that ignored SetDirection would pass as well.
    for (int k : {0, 7}) {
        preview->SetDirection(k);
        Frame();
        const Image shown = ScreenImage();
        const Image& v = directions[size_t(k)];
        int bad = 0;
        for (int y = 0; y < 180; ++y)
            for (int x = 0; x < 320; ++x) {
                const uint8_t* s = shown.At(x, y);
                // Nearest pixel by integer division: with a view 40 pixels wide, screen x = 319
                // gives 319 * 40 / 320 = 39, the last column, so the index stays inside the view.
                const uint8_t* e = v.At(x * v.width / 320, y * v.height / 180);
                // The sum counts pixels, not channels: the whole condition adds 0 or 1, however
                // many channels are off by more than 2 steps.
                bad += std::abs(s[0] - e[0]) > 2 || std::abs(s[1] - e[1]) > 2 || std::abs(s[2] - e[2]) > 2;
            }
        // The limit is 576 of 57600 pixels, one percent. A wrong column costs at most 180, so
        // three whole columns may differ.
        EXPECT_LT(bad, 320 * 180 / 100) << "direction " << k;   // stretching may round a column either way
    }
    preview->SetMode(VyraPanelPreview::Mode::Combined);
    Frame();
    EXPECT_TRUE(ScreenImage().rgba == combined.rgba);
}

TEST_F(Preview, TheTilesShowEveryViewTextureInTheStatesGrid) {
    SetScreen(320, 180);
    Scene();
    VyraDisplay* display = VyraDisplay::Instance();
    display->SetVyraStateId("HPO");   // GRATING_4X4: 4 x 1
    Frames(3);
    VyraPanelPreview* preview = scene->CreateObject("Preview")->AddComponent<VyraPanelPreview>();
    preview->SetMode(VyraPanelPreview::Mode::Tiles);
    Frame();
    const Image shown = ScreenImage();
    // Four tiles share 320 pixels, 80 each, so the samples lie at x = 39, 119, 199 and 279 in a
    // middle row.
    for (int k = 0; k < 4; ++k) {
        std::vector<uint8_t> tile;
        auto t = display->TexturePool().GetTexture(k);
        // The test stops here on a failed read, because the lookup below would index a tile that
        // was not filled.
        ASSERT_TRUE(t->ReadPixels(&tile));
        // The centre of tile k on screen is the centre of view texture k.
        const uint8_t* s = shown.At(k * 80 + 39, 89);
        // Byte offset of the middle pixel at four bytes each: for a 640 x 360 texture, (180 * 640
        // + 320) * 4 = 462080.
        const uint8_t* e = &tile[(size_t(t->Height() / 2) * size_t(t->Width()) + size_t(t->Width() / 2)) * 4];
        EXPECT_NEAR(s[0], e[0], 8) << k;
        EXPECT_NEAR(s[1], e[1], 8) << k;
        EXPECT_NEAR(s[2], e[2], 8) << k;
    }
}

} // namespace
} // namespace kvx::test
