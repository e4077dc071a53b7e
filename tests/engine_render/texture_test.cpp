// Textures and render textures: pixel order, sub-rectangle updates, alpha
// atlases, PNG files, filtering and wrapping, MSAA resolve, depth textures.
#include "engine/core/log.h"
#include "engine/render/texture.h"
#include "render_test_support.h"

namespace kvx::test {
namespace {

// Encodes each pixel's position in its colour, so a flipped, shifted or transposed image cannot
// match: pixel (2, 1) is red 80, green 40, and blue 255 because 2 + 1 is odd. Sizes up to 7 stay
// within a byte (6 * 40 = 240); a column 7 would give 280 and wrap to 24.
std::vector<uint8_t> Checker(int w, int h) {
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            p[0] = uint8_t(x * 40);
            p[1] = uint8_t(y * 40);
            p[2] = uint8_t((x + y) % 2 ? 255 : 0);
            p[3] = 255;
        }
    return px;
}

TEST_F(RenderTest, pixels_come_back_in_the_order_they_were_given) {
    auto src = Checker(5, 3);
    auto t = Texture::FromPixels(5, 3, src.data());
    ASSERT_NE(t, nullptr);
    std::vector<uint8_t> back;
    ASSERT_TRUE(t->ReadPixels(&back));
    EXPECT_EQ(back, src);
    // Row 0 is the top: its texture coordinate v is 1.
    EXPECT_EQ(t->PixelToUv(0, 0), glm::vec2(0, 1));
    EXPECT_EQ(t->PixelToUv(5, 3), glm::vec2(1, 0));
}

TEST_F(RenderTest, an_update_replaces_only_its_rectangle_measured_from_the_top_left) {
    auto src = Checker(6, 4);
    auto t = Texture::FromPixels(6, 4, src.data());
    const uint8_t white[2 * 2 * 4] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    ASSERT_TRUE(t->Update(1, 0, 2, 2, white));
    // 5 + 2 exceeds the width 6 and 3 + 2 the height 4. The call must refuse the whole rectangle
    // and not clip it: pixel (5, 3) lies inside the texture, and the loop below expects it
    // unchanged.
    EXPECT_FALSE(t->Update(5, 3, 2, 2, white));   // leaves the texture
    std::vector<uint8_t> back;
    t->ReadPixels(&back);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool inside = x >= 1 && x < 3 && y < 2;
            const Rgba p = PixelAt(back, 6, x, y), s = PixelAt(src, 6, x, y);
            if (inside) EXPECT_TRUE(Near(p, 255, 255, 255, 0)) << x << "," << y;
            else EXPECT_TRUE(Near(p, s.r, s.g, s.b, 0)) << x << "," << y;
        }
}

TEST_F(RenderTest, an_alpha_atlas_samples_as_white_with_its_alpha) {
    // Rows are two bytes long, while OpenGL by default expects rows to start on four-byte
    // boundaries, so these values come back in place only if the transfer uses tighter packing.
    const uint8_t a[4] = {0, 64, 128, 255};
    auto t = Texture::FromPixels(2, 2, a, TextureFormat::Alpha8);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Format(), TextureFormat::Alpha8);
    std::vector<uint8_t> back;
    ASSERT_TRUE(t->ReadPixels(&back));
    EXPECT_EQ(PixelAt(back, 2, 1, 0).a, 64);
    EXPECT_EQ(PixelAt(back, 2, 0, 1).a, 128);
    EXPECT_EQ(PixelAt(back, 2, 1, 1).r, 255);
    // Drawn through a blit over black, alpha blending shows the alpha as grey.
    auto rt = RenderTexture::Make(2, 2, 0);
    auto m = Material::Make("Kovalux/UI");
    renderer->Blit(t.get(), rt.get(), m.get());
    std::vector<uint8_t> drawn;
    rt->ReadPixels(&drawn);
    // White times alpha 128 over black gives about 128. A blit that turned the image over would
    // show the 0 from (0, 0) here.
    EXPECT_NEAR(PixelAt(drawn, 2, 0, 1).r, 128, 2);
}

TEST_F(RenderTest, a_png_written_and_loaded_gives_the_same_pixels) {
    auto src = Checker(7, 5);
    const std::string file = std::string(KVX_TEST_BIN_DIR) + "/render_texture_roundtrip.png";
    ASSERT_TRUE(WritePng(file, 7, 5, src.data()));
    auto t = Texture::FromFile(file);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Width(), 7);
    EXPECT_EQ(t->Height(), 5);
    std::vector<uint8_t> back;
    t->ReadPixels(&back);
    EXPECT_EQ(back, src);
    EXPECT_EQ(Texture::FromFile(file + ".missing"), nullptr);
}

TEST_F(RenderTest, a_texture_loaded_by_resource_path_is_shared_while_held) {
    TempContent content;
    auto src = Checker(3, 2);
    std::filesystem::create_directories(content.dir / "Textures/Test");
    ASSERT_TRUE(WritePng((content.dir / "Textures/Test/Dots.png").string(), 3, 2, src.data()));
    auto a = Texture::Load("Textures/Test/Dots");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Texture::Load("Textures/Test/Dots"), a);
    EXPECT_EQ(a->Name(), "Textures/Test/Dots");
    std::vector<uint8_t> back;
    a->ReadPixels(&back);
    EXPECT_EQ(back, src);
    Log::Capture log;
    EXPECT_EQ(Texture::Load("Textures/Test/Nothing"), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error, "Textures/Test/Nothing"), 1u);
    content.Write("Textures/Test/Broken.png", "not a png");
    EXPECT_EQ(Texture::Load("Textures/Test/Broken"), nullptr);
    // A file that exists but does not decode also gives null. At least one error is asked for, not
    // exactly one, so more than one report of the same failure is accepted.
    EXPECT_GE(log.Count(LogLevel::Error, "Broken"), 1u);
}

TEST_F(RenderTest, point_filtering_keeps_hard_edges_and_bilinear_blends_them) {
    const uint8_t px[8] = {0, 0, 0, 255, 255, 255, 255, 255};   // black | white
    auto t = Texture::FromPixels(2, 1, px);
    auto rt = RenderTexture::Make(8, 1, 0);
    t->SetFilter(FilterMode::Point);
    renderer->Blit(t.get(), rt.get());
    std::vector<uint8_t> out;
    rt->ReadPixels(&out);
    // Each of the two texels covers four of the eight pixels. Pixel 3 has its centre at 3.5 / 8 =
    // 0.4375, still in the black texel, and pixel 4 at 0.5625, in the white one.
    EXPECT_EQ(PixelAt(out, 8, 3, 0).r, 0);
    EXPECT_EQ(PixelAt(out, 8, 4, 0).r, 255);
    t->SetFilter(FilterMode::Bilinear);
    renderer->Blit(t.get(), rt.get());
    rt->ReadPixels(&out);
    // Texel centres lie at 0.25 and 0.75, so at 0.4375 the blend is (0.4375 - 0.25) / 0.5 = 0.375
    // white, about 96. The wide limits only demand a mix.
    EXPECT_GT(PixelAt(out, 8, 3, 0).r, 40);
    EXPECT_LT(PixelAt(out, 8, 3, 0).r, 215);
}

TEST_F(RenderTest, repeat_wrapping_tiles_a_texture_and_clamp_stretches_its_edge) {
    ShaderState st;
    st.zwrite = false;
    st.ztest = DepthTest::Always;
    st.cull = CullMode::Off;
    // Samples the texture at twice the quad's coordinates.
    auto twice = Shader::FromSource("Test/Twice",
                                    "in vec3 a_Position;\nin vec2 a_UV;\nuniform mat4 kvx_ObjectToWorld;\nuniform mat4 kvx_MatrixVP;\n"
                                    "out vec2 v_UV;\nvoid main() { v_UV = a_UV * 2.0; gl_Position = kvx_MatrixVP * (kvx_ObjectToWorld * vec4(a_Position, 1.0)); }\n",
                                    "in vec2 v_UV;\nuniform sampler2D _MainTex;\nout vec4 o_Color;\nvoid main() { o_Color = texture(_MainTex, v_UV); }\n",
                                    st);
    const uint8_t px[8] = {255, 0, 0, 255, 0, 0, 255, 255};   // red | blue
    auto t = Texture::FromPixels(2, 1, px);
    t->SetFilter(FilterMode::Point);
    auto m = Material::Make(twice);
    auto rt = RenderTexture::Make(8, 1, 0);
    t->SetWrap(WrapMode::Repeat);
    renderer->Blit(t.get(), rt.get(), m.get());
    std::vector<uint8_t> out;
    rt->ReadPixels(&out);
    // Pixel 4 has u = 4.5 / 8 * 2 = 1.125. Repeat takes it to 0.125, in the red half; clamped to
    // the edge it would be blue.
    EXPECT_TRUE(Near(PixelAt(out, 8, 4, 0), 255, 0, 0, 0));   // the second tile starts red
    t->SetWrap(WrapMode::Clamp);
    renderer->Blit(t.get(), rt.get(), m.get());
    rt->ReadPixels(&out);
    EXPECT_TRUE(Near(PixelAt(out, 8, 6, 0), 0, 0, 255, 0));   // the edge, stretched
}

TEST_F(RenderTest, a_multisampled_render_texture_resolves_smooth_edges_when_read) {
    auto plain = RenderTexture::Make(64, 64, 24, 1);
    auto msaa = RenderTexture::Make(64, 64, 24, 4);
    EXPECT_EQ(msaa->AntiAliasing(), 4);
    Camera* cam = MakeCamera();
    cam->GetTransform()->SetLocalEulerAngles({0, 0, 20});   // tilted edges
    MakeRenderer(Mesh::Box(), Solid(Color(1, 1, 1)), {0, 0, 3});
    auto greys = [&](const std::shared_ptr<RenderTexture>& rt) {
        cam->SetTargetTexture(rt);
        Frame();
        std::vector<uint8_t> px;
        // EXPECT is needed here: the ASSERT macros return without a value, which a lambda
        // returning int does not allow.
        EXPECT_TRUE(rt->ReadPixels(&px));
        int n = 0;
        // Counts pixels whose red is neither close to black nor close to white. With four samples,
        // an edge pixel covered at 1, 2 or 3 of them resolves to about 64, 128 or 191, which lie
        // between the limits; with one sample a pixel is either covered or not, so none qualify.
        for (size_t i = 0; i < px.size(); i += 4) n += px[i] > 20 && px[i] < 235;
        return n;
    };
    EXPECT_EQ(greys(plain), 0);
    EXPECT_GT(greys(msaa), 20);
}

TEST_F(RenderTest, release_frees_the_storage_and_use_creates_it_again) {
    auto rt = RenderTexture::Make(16, 8, 16);
    EXPECT_FALSE(rt->IsCreated());
    EXPECT_TRUE(rt->Create());
    EXPECT_TRUE(rt->IsCreated());
    rt->Release();
    EXPECT_FALSE(rt->IsCreated());
    Camera* cam = MakeCamera({0, 0, 0}, Color(0, 1, 0));
    cam->SetTargetTexture(rt);
    // Drawing a frame into the released target brings its storage back with no call to Create.
    Frame();
    EXPECT_TRUE(rt->IsCreated());
    std::vector<uint8_t> px;
    ASSERT_TRUE(rt->ReadPixels(&px));
    EXPECT_TRUE(Near(PixelAt(px, 16, 15, 7), 0, 255, 0));
    rt->SetSize(32, 4);
    // Changing the size also drops the storage, while Width reports the new value straight away.
    EXPECT_FALSE(rt->IsCreated());
    EXPECT_EQ(rt->Width(), 32);
}

TEST_F(RenderTest, a_camera_with_a_depth_texture_mode_publishes_nearer_as_smaller_depth) {
    Camera* cam = MakeCamera({0, 0, 0}, Color(0, 0, 0));
    cam->depthTextureMode = DepthTextureMode::Depth;
    cam->farClip = 20.0f;
    MakeRenderer(Mesh::Box({2, 2, 0.1f}), Solid(Color(1, 0, 0)), {-1, 0, 3});
    MakeRenderer(Mesh::Box({2, 2, 0.1f}), Solid(Color(0, 1, 0)), {1, 0, 10});
    Frame();
    auto depth = cam->DepthTexture();
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->Format(), TextureFormat::Depth);
    std::vector<uint8_t> d;
    ASSERT_TRUE(depth->ReadPixels(&d));
    const int nearDepth = PixelAt(d, kWidth, kWidth / 2 - 20, kHeight / 2).r;
    const int farDepth = PixelAt(d, kWidth, kWidth / 2 + 20, kHeight / 2).r;
    // No box covers this corner, so it keeps the depth the buffer was cleared to, the farthest
    // value, read back as 255.
    const int empty = PixelAt(d, kWidth, 2, 2).r;
    EXPECT_LT(nearDepth, farDepth);
    EXPECT_EQ(empty, 255);
    // The colour still reaches the screen.
    EXPECT_TRUE(Near(ScreenPixel(kWidth / 2 - 20, kHeight / 2), 255, 0, 0));
}

TEST_F(RenderTest, temporary_render_textures_are_reused_once_released) {
    auto a = RenderTexture::GetTemporary(32, 32);
    auto b = RenderTexture::GetTemporary(32, 32);
    EXPECT_NE(a, b);
    RenderTexture::ReleaseTemporary(a);
    // Getting a texture of the same size takes a out of the pool again, so it needs the second
    // release below. While a was still held, the earlier request had to give a different object.
    EXPECT_EQ(RenderTexture::GetTemporary(32, 32), a);
    RenderTexture::ReleaseTemporary(a);
    RenderTexture::ReleaseTemporary(b);
}

} // namespace
} // namespace kvx::test
