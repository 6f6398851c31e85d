/*
 * Answers whether the current OpenGL context offers an extension and records its vendor, limits
 * and extension flags once. initExtensions() reads the driver's strings, then fills the flags from
 * a table that ties each one to an extension name and a log label, using whole-word searches in
 * the extension list. It needs a current context; without one it records nothing and can be called
 * again, while after a success further calls return early.
 */
#include "NyxGL.h"

#include <cstring>

#include <GL/gl.h>

#include "KbxLogger.h"

namespace {

// glGetString() hands out unsigned bytes and returns null when it fails, so users of this helper
// must be ready for null.
char const* glString(GLenum name) { return reinterpret_cast<char const*>(glGetString(name)); }

char const* boolText(bool value) { return value ? "true" : "false"; }

}  // namespace

bool NyxGL::isExtensionSupported(char const* name, char const* list) {
    // An empty name would match everywhere and, with a length of 0, never move the search on. A
    // name containing a blank could match across two neighbouring entries.
    if (!name || !list || !*name || std::strchr(name, ' ')) return false;
    size_t const n = std::strlen(name);
    // An occurrence right behind a failed one is the end of a longer name:
    // only the list start or a blank begins a word.
    for (char const* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
        // The list start is tested first, so p[-1] is not read in front of the string. Searching
        // "GL_A3D GL_A" for "GL_A", the first hit is followed by '3' and fails; the second lies
        // between a blank and the terminator and counts.
        bool const begins = p == list || p[-1] == ' ';
        bool const ends = p[n] == ' ' || p[n] == '\0';
        if (begins && ends) return true;
    }
    return false;
}

float NyxGL::usableAnisotropy(float level, char const* renderer) {
    // llvmpipe is Mesa's software rasteriser, where each extra anisotropic sample costs processor
    // time. Levels up to 1, and a null renderer, pass through unchanged.
    if (renderer && std::strstr(renderer, "llvmpipe") && level > 1.0f) return 1.0f;
    return level;
}

// Asks the driver on each call, so it doesn't depend on initExtensions() having run.
bool NyxGL::isExtensionSupported(char const* name) { return isExtensionSupported(name, glString(GL_EXTENSIONS)); }

int NyxGL::vendorOf(char const* vendor) {
    if (!vendor) return VENDOR_OTHER;
    if (std::strstr(vendor, "NVIDIA")) return VENDOR_NVIDIA;
    if (std::strstr(vendor, "ATI Technologies")) return VENDOR_ATI;
    return VENDOR_OTHER;
}

bool NyxGL::initExtensions() {
    Kbx::logDebug() << "NyxGL::initExtensions()" << Kbx::endl;
    if (initialized_) return true;

    char const* vendor = glString(GL_VENDOR);
    char const* ext = glString(GL_EXTENSIONS);
    if (!vendor || !ext) {
        // Nothing to record yet; the caller may try again once a context is current.
        Kbx::logWarning() << "NyxGL::initExtensions(): no current OpenGL context" << Kbx::endl;
        return false;
    }

    vendor_ = vendorOf(vendor);
    if (vendor_ == VENDOR_NVIDIA)
        Kbx::logDebug() << "Found NVIDIA adapter" << Kbx::endl;
    else if (vendor_ == VENDOR_ATI)
        Kbx::logDebug() << "Found ATI adapter" << Kbx::endl;

    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_tex_size_);
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &max_tex3d_size_);
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &num_texture_units_);

    struct Capability {
        // The flag's address lets one table serve both the detection loop and the log loop.
        bool* flag;
        char const* extension;  // null: no test, the flag stays false
        char const* label;
    };
    Capability const caps[] = {
        {&texture_filter_anisotropic_, "GL_EXT_texture_filter_anisotropic", "GL_EXT_texture_filter_anisotropic..: "},
        {&packed_pixels_, "GL_EXT_packed_pixels", "GL_EXT_packed_pixels...............: "},
        {&generate_mipmaps_, "GL_SGIS_generate_mipmap", "GL_SGIS_generate_mipmap............: "},
        {&multitexture_, "GL_ARB_multitexture", "GL_ARB_multitexture................: "},
        {&npot_texture_, "GL_ARB_texture_non_power_of_two", "GL_ARB_texture_non_power_of_two....: "},
        {&vbo_, "GL_ARB_vertex_buffer_object", "GL_ARB_vertex_buffer_object........: "},
        {&fbo_, "GL_EXT_framebuffer_object", "GL_EXT_framebuffer_object..........: "},
        {&fbo_multisample_, nullptr, "GL_EXT_framebuffer_multisample.....: "},
        {&cube_map_, "GL_ARB_texture_cube_map", "Cube maps..........................: "},
        {&texture_compression_, "GL_ARB_texture_compression", "Texture Compression................: "},
        {&texture_compression_s3tc_, "GL_EXT_texture_compression_s3tc", "Texture Compression S3TC...........: "},
        {&shader_objects_, "GL_ARB_shader_objects", "Shader objects.....................: "},
        {&arb_vertex_program_, "GL_ARB_vertex_program", "ARB_vertex_program.................: "},
    };
    for (Capability const& c : caps)
        if (c.extension) *c.flag = isExtensionSupported(c.extension, ext);

    Kbx::logInfo() << "Max texture size: " << max_tex_size_ << ", 3D textures: " << max_tex3d_size_ << Kbx::endl;
    Kbx::logInfo() << "# texture units: " << num_texture_units_ << Kbx::endl;
    Kbx::logInfo() << "Extensions:" << Kbx::endl;
    for (Capability const& c : caps) {
        Kbx::logInfo() << c.label << boolText(*c.flag) << Kbx::endl;
        // The limit may be asked for only when the extension exists, as its enum is otherwise an
        // invalid one for glGetFloatv().
        if (c.flag == &texture_filter_anisotropic_ && texture_filter_anisotropic_) {
            glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &max_anisotropic_filter_);
            Kbx::logInfo() << "Max anisotropic filter.............: " << max_anisotropic_filter_ << Kbx::endl;
        }
    }
    // Pixel buffers are frame buffers of the same context here (NyxPBuffer).
    pbuffer_ = fbo_;
    Kbx::logInfo() << "GL_APPLE_pixel_buffer.................: " << boolText(pbuffer_) << Kbx::endl;

    // Set last, so an attempt that returned early above doesn't block a later one.
    initialized_ = true;
    Kbx::logDebug() << "NyxGL init done" << Kbx::endl;
    return true;
}
