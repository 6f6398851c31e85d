// Texture units in the object stream: 2-D texture records shared through
// the manager's name table by file, names from files cut to a bare file
// name, headers of other texture kinds, and cut records.

#include <GL/gl.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NyxObjectIO.h"
#include "NyxTexture2D.h"
#include "NyxTextureEnv.h"
#include "NyxTextureManager.h"
#include "NyxTextureUnit.h"
#include "TestSupport.h"

namespace {

std::string u32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

// A stream string: bytes, a zero, and a pad zero after an even length.
std::string str(std::string const& text) { return text + std::string(text.size() % 2 ? 1 : 2, '\0'); }

// A unit record with no modes whose texture is a 2-D texture record of
// the file name, followed by an empty environment and generator.
std::string textureUnit(std::int32_t id, std::string const& name) {
    return u32(0) + u32(0) + u32(0x5021) + u32(static_cast<std::uint32_t>(id)) + u32(NyxImage::RGB_24) + str(name) +
           u32(GL_CLAMP_TO_EDGE) + u32(GL_REPEAT) + u32(GL_NEAREST) + u32(GL_LINEAR) + u32(0x40000000) + u32(0) +
           u32(0) + u32(0) + u32(0);
}

class NyxTextureUnitStream : public ::testing::Test {
protected:
    std::string header() {
        std::string const path = tmp_.file("h" + std::to_string(files_++));
        NyxObjectIO out;
        out.open(path, NyxObjectIO::WRITE);
        out.writeFileHeader();
        out.close();
        return vttest::readFile(path);
    }
    // Reads the units in a row; stops at the first that fails.
    std::vector<NyxTextureUnit> read(std::string const& body, size_t n, char const* dir, bool* ok = nullptr) {
        std::string const path = tmp_.write("u" + std::to_string(files_++), header() + body);
        NyxObjectIO in;
        EXPECT_TRUE(in.open(path, NyxObjectIO::READ));
        EXPECT_TRUE(in.readFileHeader());
        std::vector<NyxTextureUnit> units(n);
        if (ok) *ok = true;
        for (NyxTextureUnit& unit : units)
            if (!unit.load(in, &manager_, dir)) {
                if (ok) *ok = false;
                break;
            }
        return units;
    }
    vttest::TempDir tmp_;
    NyxTextureManager manager_;
    int files_ = 0;
};

TEST_F(NyxTextureUnitStream, OneFileGivesOneTexture) {
    std::string const dir = tmp_.path() + "/textures";
    bool ok = false;
    std::vector<NyxTextureUnit> const units =
        read(textureUnit(1, "wing.bmp") + textureUnit(2, "wing.bmp") + textureUnit(3, "tail.bmp"), 3,
             dir.c_str(), &ok);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(units[0].texture_ && units[2].texture_);
    EXPECT_EQ(units[0].texture_.get(), units[1].texture_.get());
    EXPECT_NE(units[0].texture_.get(), units[2].texture_.get());
    EXPECT_EQ(manager_.numTextures(), 2u);
    EXPECT_EQ(manager_.numNamed(), 2u);
    auto* wing = static_cast<NyxTexture2D*>(units[0].texture_.get());
    ASSERT_NE(wing->getImageReader(), nullptr);
    EXPECT_EQ(wing->getImageReader()->fileName(), dir + "/wing.bmp");
    EXPECT_EQ(wing->format_, NyxImage::RGB_24);
    // The record read last sets wrap and filters.
    EXPECT_EQ(wing->wrap_s_, unsigned(GL_CLAMP_TO_EDGE));
    EXPECT_EQ(wing->min_filter_, unsigned(GL_LINEAR));

    // A later model with the same file shares it too.
    std::vector<NyxTextureUnit> const later = read(textureUnit(1, "wing.bmp"), 1, dir.c_str());
    EXPECT_EQ(later[0].texture_.get(), wing);
}

TEST_F(NyxTextureUnitStream, NamesAreCutToAFileName) {
    struct Case {
        char const* name;
        char const* dir;
        char const* key;
    } const cases[] = {
        {"a.tga", nullptr, "a.tga"},
        {"a.tga", "tex/", "tex//a.tga"},  // keys are text
        {"../../etc/b.tga", "tex", "tex/b.tga"},
        {"C:\\models\\c.tga", "tex", "tex/c.tga"},
        {"/abs/d.tga", nullptr, "d.tga"},
    };
    vttest::StderrCapture quiet;
    for (Case const& c : cases) {
        std::vector<NyxTextureUnit> const units = read(textureUnit(1, c.name), 1, c.dir);
        auto* t = static_cast<NyxTexture2D*>(units[0].texture_.get());
        ASSERT_NE(t, nullptr) << c.name;
        ASSERT_NE(t->getImageReader(), nullptr) << c.name;
        EXPECT_EQ(t->getImageReader()->fileName(), c.key) << c.name;
    }
    // Names that are no file give a texture without image, shared by none.
    std::vector<NyxTextureUnit> const none = read(textureUnit(1, "..") + textureUnit(2, "x/.."), 2, "tex");
    ASSERT_TRUE(none[0].texture_ && none[1].texture_);
    EXPECT_EQ(static_cast<NyxTexture2D*>(none[0].texture_.get())->getImageReader(), nullptr);
    EXPECT_NE(none[0].texture_.get(), none[1].texture_.get());
}

TEST_F(NyxTextureUnitStream, UnknownPixelFormatFailsTheRecord) {
    // A damaged format word never becomes a format value.
    std::string body = textureUnit(1, "a.tga");
    for (std::uint32_t format : {std::uint32_t(NyxImage::NUM_FORMATS), 0xdeadbeefu}) {
        body.replace(16, 4, u32(format));
        vttest::StderrCapture quiet;
        bool ok = true;
        read(body, 1, "tex", &ok);
        EXPECT_FALSE(ok) << format;
    }
    EXPECT_EQ(manager_.numTextures(), 0u);
}

TEST_F(NyxTextureUnitStream, OtherHeadersAndReferences) {
    // A cube map's header alone, then a reference to it and to an unseen id;
    // the environments after them are still read in step.
    std::string const env = u32(0x40021) + u32(7) + u32(GL_DECAL) + std::string(16, '\0') + std::string(2, '\0');
    std::string const body = u32(0) + u32(0) + u32(0x11021) + u32(5) + env + u32(0) + u32(0) +  //
                             u32(0) + u32(0) + u32(0x10000000) + u32(7) + u32(0x10000000) + u32(7) + u32(0) + u32(0) +
                             textureUnit(9, "t.bmp") +  //
                             u32(0) + u32(0) + u32(0x10000000) + u32(9) + u32(0x10000000) + u32(9) +
                             u32(0x10000000) + u32(40);
    bool ok = false;
    std::vector<NyxTextureUnit> const units = read(body, 3 + 1, nullptr, &ok);
    ASSERT_TRUE(ok);
    EXPECT_FALSE(units[0].texture_);
    ASSERT_TRUE(units[0].environment_);
    // Id 7 is an environment: no texture, but the environment is shared.
    EXPECT_FALSE(units[1].texture_);
    EXPECT_EQ(units[1].environment_.get(), units[0].environment_.get());
    // Id 9 is a texture: a texture, but no environment; id 40 is unknown.
    ASSERT_TRUE(units[3].texture_);
    EXPECT_EQ(units[3].texture_.get(), units[2].texture_.get());
    EXPECT_FALSE(units[3].environment_ || units[3].generator_);
}

TEST_F(NyxTextureUnitStream, SavedUnitsComeBack) {
    NyxTextureUnit unit;
    unit.enable(GL_TEXTURE_2D);
    KbxRef<NyxTexture2D> texture = new NyxTexture2D(nullptr, NyxImage::RGBA_32);
    texture->setImageReader(NyxImageIO::create("/some/where/skin.png", nullptr));
    unit.texture_ = texture;
    unit.environment_ = new NyxTextureEnv(GL_REPLACE);
    std::string const path = tmp_.file("saved");
    {
        NyxObjectIO out;
        out.open(path, NyxObjectIO::WRITE);
        out.writeFileHeader();
        EXPECT_TRUE(unit.save(out));
        EXPECT_TRUE(out.close());
    }
    std::string const bytes = vttest::readFile(path).substr(header().size());
    EXPECT_NE(bytes.find(str("skin.png")), std::string::npos);
    EXPECT_EQ(bytes.find("where"), std::string::npos);
    bool ok = false;
    std::vector<NyxTextureUnit> const back = read(bytes, 1, "dir", &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(back[0].isEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(static_cast<NyxTexture2D*>(back[0].texture_.get())->getImageReader()->fileName(), "dir/skin.png");
    EXPECT_EQ(back[0].environment_->mode_, unsigned(GL_REPLACE));

    // Every cut fails.
    vttest::StderrCapture quiet;
    for (size_t n = 0; n < bytes.size(); ++n) {
        read(bytes.substr(0, n), 1, "dir", &ok);
        EXPECT_FALSE(ok) << n;
    }
}

}  // namespace
