#pragma once
// What the OpenGL implementation offers, read once from the first current
// context and answered from the record afterwards, so drawing code never
// queries GL for it.
//
//   window.open();
//   NyxGL::initExtensions();
//   if (NyxGL::hasFBO()) ...

class NyxGL {
public:
    NyxGL() = delete;

    enum Vendor { VENDOR_OTHER = 0, VENDOR_NVIDIA = 1, VENDOR_ATI = 2 };

    // Fills the record from the current context and logs it, on the first
    // call only; later calls change nothing, whatever context is current.
    // False, with the record untouched, when no context is current (then a
    // later call with a context still fills it).
    static bool initExtensions();

    // True when name stands as a whole word in the blank-separated list. A
    // name that is empty or holds a blank never does.
    static bool isExtensionSupported(char const* name, char const* list);
    // The same against the current context's extension string.
    static bool isExtensionSupported(char const* name);

    // Vendor code of a GL_VENDOR string; NVIDIA wins over ATI.
    static int vendorOf(char const* vendor);

    static bool isInitialized() { return initialized_; }
    static int getVendor() { return vendor_; }
    static int getMaxTextureSize() { return max_tex_size_; }
    static int getMaxTexture3DSize() { return max_tex3d_size_; }
    static int getNumTextureUnits() { return num_texture_units_; }

    static bool hasTextureFilterAnisotropic() { return texture_filter_anisotropic_; }
    static bool hasPackedPixels() { return packed_pixels_; }
    static bool hasGenerateMipmaps() { return generate_mipmaps_; }
    static bool hasMultiTexture() { return multitexture_; }
    static bool hasNPOTTexture() { return npot_texture_; }
    static bool hasVBO() { return vbo_; }
    static bool hasFBO() { return fbo_; }
    // Never set: the multisample frame-buffer path is not used.
    static bool hasMultisampleFBO() { return fbo_multisample_; }
    static bool hasCubeMap() { return cube_map_; }
    static bool hasTextureCompression() { return texture_compression_; }
    static bool hasTextureCompressionS3TC() { return texture_compression_s3tc_; }
    static bool hasShaderObjects() { return shader_objects_; }
    static bool hasARBVertexProgram() { return arb_vertex_program_; }
    // Whether NyxPBuffer works: it draws into a frame buffer of the same
    // context, so this follows hasFBO.
    static bool hasPBuffer() { return pbuffer_; }

    // The level new textures use, stored as given (not clamped to the
    // maximum); may be set before any context exists.
    static void setAnisotropicFilter(float level) { anisotropic_filter_ = level; }
    static float getAnisotropicFilter() { return anisotropic_filter_; }
    static float getMaxAnisotropicFilter() { return max_anisotropic_filter_; }
    // The anisotropic level worth asking of a renderer: llvmpipe's
    // anisotropic filter can hold a single frame for tens of seconds on
    // ground seen at a grazing angle, so it gets plain mipmapping (1).
    static float usableAnisotropy(float level, char const* renderer);

private:
    static inline bool initialized_ = false;
    static inline int vendor_ = VENDOR_OTHER;
    static inline int max_tex_size_ = 0;
    static inline int max_tex3d_size_ = 0;
    static inline int num_texture_units_ = 0;
    static inline float max_anisotropic_filter_ = 1.0f;
    static inline float anisotropic_filter_ = 1.0f;

    static inline bool texture_filter_anisotropic_ = false;
    static inline bool packed_pixels_ = false;
    static inline bool generate_mipmaps_ = false;
    static inline bool multitexture_ = false;
    static inline bool npot_texture_ = false;
    static inline bool vbo_ = false;
    static inline bool fbo_ = false;
    static inline bool fbo_multisample_ = false;
    static inline bool cube_map_ = false;
    static inline bool texture_compression_ = false;
    static inline bool texture_compression_s3tc_ = false;
    static inline bool shader_objects_ = false;
    static inline bool arb_vertex_program_ = false;
    static inline bool pbuffer_ = false;
};
