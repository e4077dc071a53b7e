// The count of GPU storage held by live textures: what a texture takes is
// added while it lives, by its format, and given back when its last holder
// lets go.
#include <memory>
#include <vector>

#include "engine/render/texture.h"
#include "render_test_support.h"

namespace kvx::test {
namespace {

TEST_F(RenderTest, live_texture_storage_counts_each_texture_by_its_format_while_it_lives) {
    const size_t before = Texture::LiveStorageBytes();
    std::vector<uint8_t> rgba(size_t(8) * 4 * 4, 200);
    auto colour = Texture::FromPixels(8, 4, rgba.data());
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->StorageBytes(), 8u * 4u * 4u);
    auto alpha = Texture::Create(16, 16, TextureFormat::Alpha8);
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->StorageBytes(), 16u * 16u);
    EXPECT_EQ(Texture::LiveStorageBytes(), before + 8u * 4u * 4u + 16u * 16u);
    std::shared_ptr<Texture> second = colour;   // a second holder keeps it
    colour.reset();
    EXPECT_EQ(Texture::LiveStorageBytes(), before + 8u * 4u * 4u + 16u * 16u);
    second.reset();
    alpha.reset();
    EXPECT_EQ(Texture::LiveStorageBytes(), before);
}

} // namespace
} // namespace kvx::test
