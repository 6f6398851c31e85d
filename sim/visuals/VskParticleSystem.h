#pragma once
// Water-ballast spray: small translucent squares facing the camera that
// drift with the air, fall, grow and fade. Positions are single-precision
// offsets from origin_, an earth-centred point the owner keeps near the
// particles. Emission draws from POSIX random(), which the caller seeds.

#include <cstdint>
#include <vector>

#include "AmxPoint.h"
#include "AmxVector.h"
#include "KbxRef.h"
#include "NyxRenderNode.h"
#include "NyxTexture2D.h"
#include "NyxTransform.h"
#include "hooks/VskParticleHook.h"

class NyxTextureManager;

class VskParticleSystem : public NyxRenderNode {
public:
    struct Particle {
        AmxPoint3f position;   // m from origin_, earth axes
        AmxVector3f velocity;  // m/s, earth axes
        float age;             // s
        float lifetime;        // s
        float alpha;
        float size;        // half the edge of the square, m
        float fall_speed;  // m/s towards the earth's centre
    };

    explicit VskParticleSystem(NyxScene* scene);

    // n particles spread along p1..p2 (earth-centred) with about velocity v.
    void addParticles(int n, AmxPoint3d const& p1, AmxPoint3d const& p2, AmxVector3d const& v);
    // Ages, removes the expired ones (order kept), moves, grows and fades.
    void update(double dt);

    void recalcBSphere() override;
    void redraw(NyxCamera const& camera, AmxTransform3f const& modelview) override;

    std::vector<Particle> particles_;  // oldest first
    double max_life_ = 20.0;           // s
    double growth_ = 1.0;              // m/s of size
    AmxPoint3d origin_{0, 0, 0};       // earth-centred; written by the owner

    // Particles fainter than this change no pixel of an 8-bit channel.
    static constexpr float invisible_alpha = 1.0f / 512.0f;

    // The corners of the visible particles for the model-view m, oldest
    // first, into the vertex arrays; how many particles went in.
    std::size_t fillBuffers(AmxTransform3f const& m);
    // Corner positions (x y z) of the last fill, four per particle.
    std::vector<float> const& cornerPositions() const { return positions_; }

private:
    void growBuffers(std::size_t count);

    // Kept from frame to frame: the arrays only grow. Texture coordinates,
    // the colours' white and the indices are written once per slot.
    std::vector<float> positions_;
    std::vector<float> colours_;
    std::vector<float> texcoords_;
    std::vector<unsigned> indices_;
};

// Soft round particle textures made in code. One shared water texture
// serves every particle system made after initialize.
class VskParticleTexture : public NyxTexture2D {
public:
    explicit VskParticleTexture(NyxTextureManager* manager);
    ~VskParticleTexture() override;

    // The falloff 255 at the centre to 0 at d = 1 (d the squared distance
    // from the centre, 1 on the inscribed circle).
    static int wyvill(double d);
    // w x h RGBA pixels, first row first (w, h >= 2).
    static std::vector<std::uint8_t> wyvillPixels(int w, int h);
    static std::vector<std::uint8_t> gaussPixels(float k, int w, int h);
    static std::vector<std::uint8_t> waterPixels(int w, int h);

    // Replace the texture's picture on the card with a generated one.
    void genWyvillTex(int w, int h);
    void genGaussTex(float k, int w, int h);
    void genWaterTex(int w, int h);

    static void initialize(NyxTextureManager* manager, int w, int h);
    static void cleanup();
    static VskParticleTexture* getWaterTex() { return water_tex_.get(); }

private:
    void upload(std::vector<std::uint8_t> const& pixels, int w, int h);
    static inline KbxRef<VskParticleTexture> water_tex_;
};

// The aircraft's spray hook: the system under a transform that the hook
// keeps at origin_ in the floating-origin frame, shown while it holds
// particles.
class VskParticleVisual : public VskParticleHook {
public:
    VskParticleVisual(NyxScene* scene, VskAircraft const& aircraft);
    ~VskParticleVisual() override;

    void addParticles(int count, AmxPoint3d const& from, AmxPoint3d const& to, AmxVector3d const& velocity) override;
    void update(double dt, VskAircraft const& aircraft) override;

    KbxRef<NyxTransform> transform_;
    KbxRef<VskParticleSystem> system_;

private:
    VskAircraft const& aircraft_;
};
