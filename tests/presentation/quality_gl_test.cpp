// Quality with a real render context: the desktop's shader level, and cheap
// shaders that exist or not.
#include <string>

#include <gtest/gtest.h>

#include "core/game_manager.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "gameplay/background.h"
#include "presentation/quality.h"
#include "support/fresh_managers.h"
#include "support/shared_context.h"

namespace kvx::test {
namespace {

// Checks the quality code against a real offscreen GL context: the shader level it reports, and
// the two components that swap a material's shader and textures. SetUp sets the content root and
// makes the shared context current before a test builds a material. The component tests then fill
// their entries, call ResolveAssets, apply a quality and read the result back from the material.
class QualityGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = Resources::Roots();
        Resources::SetRoots({KVX_TEST_CONTENT_DIR});
        std::string error;
        context = SharedOffscreenContext(64, 64, &error);
        ASSERT_NE(context, nullptr) << error;
        context->MakeCurrent();
    }
    // This runs even when SetUp failed on the context, which is why SetUp saves the roots before
    // its first assertion.
    void TearDown() override { Resources::SetRoots(saved); }

    std::vector<std::string> saved;
    RenderContext* context = nullptr;
};

TEST_F(QualityGlTest, the_desktop_gl_context_is_measured_not_skipped) {
    // The renderer's GL 3.3 core context is level 50; llvmpipe too, so a
    // machine without a GPU still runs the benchmark.
    const std::string& name = context->RendererName();
    if (name.find("softpipe") == std::string::npos && name.find("swrast") == std::string::npos)
        EXPECT_EQ(GraphicsShaderLevel(), 50) << name;
    else
        EXPECT_EQ(GraphicsShaderLevel(), kLowestShaderLevel) << name;
    // The override outranks the measured level. It outlives the test, so it is set back to -1; a
    // left-over 20 would decide the level for later tests in this process.
    SetGraphicsShaderLevelOverride(20);
    EXPECT_EQ(GraphicsShaderLevel(), 20);
    SetGraphicsShaderLevelOverride(-1);
}

TEST_F(QualityGlTest, a_cheap_shader_that_does_not_exist_leaves_the_material_on_its_own) {
    World world;
    FreshManagers managers;
    auto withCheap = Material::Make("Kovalux/World");
    auto withMissing = Material::Make("Kovalux/World");
    ASSERT_TRUE(withCheap->GetShader()->IsSupported());
    Background::LodMaterial a, b;
    a.materialAsset = withCheap;
    a.defaultShader = "Kovalux/World";
    a.lodShader = "Kovalux/World_Cheap";
    b.materialAsset = withMissing;
    b.defaultShader = "Kovalux/World";
    b.lodShader = "Kovalux/NoSuchShader_Cheap";   // what SetupBackground names for a shader without a variant
    Log::Capture log;
    Background bg;
    bg.lodMaterials = {a, b};
    // The Background belongs to no scene object here, so the test resolves the assets by hand,
    // after the list is filled and before a quality is applied.
    bg.ResolveAssets();
    bg.SetupMaterialQuality(GameManager::QualitySetting::low);
    EXPECT_EQ(withCheap->GetShader()->Name(), "Kovalux/World_Cheap");
    EXPECT_TRUE(withCheap->GetShader()->IsSupported());
    EXPECT_EQ(withMissing->GetShader()->Name(), "Kovalux/World");   // not the magenta fallback
    EXPECT_TRUE(withMissing->GetShader()->IsSupported());
    // Back at high, the material returns to its defaultShader, so the swap to the cheap one can be
    // undone.
    bg.SetupMaterialQuality(GameManager::QualitySetting::high);
    EXPECT_EQ(withCheap->GetShader()->Name(), "Kovalux/World");
}

TEST_F(QualityGlTest, a_variants_texture_goes_to_its_named_property) {
    World world;
    FreshManagers managers;
    auto material = Material::Make("Kovalux/World");
    auto sharp = Texture::Builtin("white");
    auto blurred = Texture::Builtin("grey");
    ASSERT_TRUE(sharp && blurred);
    GraphicsQualityMaterial lods;
    GraphicsQualityMaterial::MaterialLod entry;
    // Medium is already below the required high, so it selects the low variant: World_Cheap with
    // the grey texture.
    entry.qualitySettingRequired = GameManager::QualitySetting::high;
    entry.materialAsset = material;
    entry.highTextureAsset = sharp;
    // The names are given without the leading underscore that the checks below use. The two
    // variants name different properties, so a texture written to one fixed slot would be noticed.
    entry.highTextureNameId = "MainTex";
    entry.lowTextureAsset = blurred;
    entry.lowTextureNameId = "DetailTex";
    entry.highShader = "Kovalux/World";
    entry.lowShader = "Kovalux/World_Cheap";
    lods.lods = {entry};
    lods.ResolveAssets();
    lods.GraphicsQualityChanged(GameManager::QualitySetting::medium);
    EXPECT_EQ(material->GetShader()->Name(), "Kovalux/World_Cheap");
    EXPECT_EQ(material->GetTexture("_DetailTex"), blurred);
    lods.GraphicsQualityChanged(GameManager::QualitySetting::high);
    EXPECT_EQ(material->GetShader()->Name(), "Kovalux/World");
    EXPECT_EQ(material->GetTexture("_MainTex"), sharp);
}

} // namespace
} // namespace kvx::test
