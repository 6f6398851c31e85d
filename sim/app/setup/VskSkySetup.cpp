/*
 * Makes the sun sprite, the environment cube map and the lens flare from image files under the
 * data directory's textures folder. The functions do not depend on each other, and each maker
 * returns a counted reference the caller must hold. Only the sun is given up when its texture
 * fails.
 */
#include "setup/VskSkySetup.h"

#include <GL/gl.h>

#include "KbxLogger.h"
#include "NyxCubeMap.h"
#include "NyxImageIO.h"
#include "NyxLensFlare.h"
#include "NyxScene.h"
#include "NyxTexture2D.h"
#include "VskSun.h"

namespace Vsk {

KbxRef<VskSun> makeSun(NyxScene* scene, std::string const& data_dir, double const d[3]) {
    KbxRef<VskSun> sun = new VskSun(scene);
    if (!sun->init((data_dir + "/textures/sun.tif").c_str(), 18900.0f, 8000.0f)) {
        Kbx::log.logPuts(Kbx::LOG_WARNING, "Sun sprite left out: its texture cannot be read");
        // An empty reference, so the caller must test it before use.
        return {};
    }
    sun->update(AmxVector3f(float(d[0]), float(d[1]), float(d[2])), NyxColor4f(1, 1, 1, 1));
    return sun;
}

KbxRef<NyxCubeMap> makeEnvironmentMap(NyxTextureManager* manager, std::string const& data_dir) {
    std::string const prefix = data_dir + "/textures/env_";
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Loading environment map: %s<face>.tif", prefix.c_str());
    // GL's face order.
    char const* const faces[6] = {"posx.", "negx.", "posy.", "negy.", "posz.", "negz."};
    KbxRef<NyxCubeMap> map = new NyxCubeMap(manager, NyxImage::RGBA_32);
    for (int i = 0; i < 6; ++i)
        map->setFaceReader(i, NyxImageIO::create((prefix + faces[i] + "tif").c_str(), nullptr));
    // The wrap modes are passed back unchanged; only the two filters are set, to plain linear
    // without mipmaps.
    map->setParameters(map->wrap_s_, map->wrap_t_, GL_LINEAR, GL_LINEAR);
    return map;
}

KbxRef<NyxLensFlare> makeLensFlare(NyxScene* scene, std::string const& data_dir) {
    KbxRef<NyxLensFlare> flare = new NyxLensFlare(scene);
    NyxTextureManager* manager = scene ? &scene->texture_manager_ : nullptr;
    KbxRef<NyxTexture2D> textures[3];
    for (int i = 0; i < 3; ++i) {
        textures[i] = new NyxTexture2D(manager, NyxImage::MONO_8);
        // File numbers start at 1 and indices at 0, so texture 2 in the table below is flare3.tif.
        std::string const path = data_dir + "/textures/flare" + std::to_string(i + 1) + ".tif";
        // A texture without a reader still takes its place, so the table's indices stay valid.
        if (NyxImageIO* reader = NyxImageIO::create(path.c_str(), nullptr)) textures[i]->setImageReader(reader);
    }
    struct Sprite {
        int texture;
        float size, position, intensity;
    } const sprites[8] = {
        {0, 1.0f, 0.95f, 0.7f}, {2, 0.7f, 0.95f, 0.4f},  {1, 0.5f, 0.5f, 0.7f},   {1, 0.25f, 0.33f, 0.5f},
        {2, 0.9f, 0.2f, 0.4f},  {1, 0.5f, -0.5f, 0.3f},  {1, 0.25f, -0.25f, 0.5f}, {2, 0.25f, -0.18181819f, 0.6f},
    };
    for (Sprite const& s : sprites) flare->addFlare(textures[s.texture].get(), s.size, s.position, s.intensity);
    return flare;
}

// Alpha is scaled along with the colours and nothing is clamped: white at 0.5 becomes 0.5 in all
// four.
NyxColor4f flareColor(NyxColor4f const& c, float f) { return NyxColor4f(c.r * f, c.g * f, c.b * f, c.a * f); }

}  // namespace Vsk
