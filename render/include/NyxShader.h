#pragma once
// One GLSL vertex or fragment shader (GL_ARB_shader_objects), compiled from
// source text or from a file. A shader cleared by its program compiles
// itself again from the stored text, or the file, at its next use.

#include <cstdint>
#include <string>

#include "KbxObject.h"

class NyxObjectIO;

namespace Nyx {
// Where shader files named by model files are looked for. Empty: the
// directory "shaders" of $NYX2_HOME, and without that variable the working
// directory.
extern std::string shader_dir;
}  // namespace Nyx

class NyxShader : public KbxObject {
public:
    // Shader files are text of a few kilobytes; anything larger is no shader.
    static constexpr long max_file_size = 1 << 20;

    NyxShader();
    // dirty_ stays false when the compile fails.
    NyxShader(std::string const& source, unsigned long type);
    // Deletes the shader object.
    ~NyxShader() override;
    NyxShader(NyxShader const&) = delete;
    NyxShader& operator=(NyxShader const&) = delete;

    // Stores both and compiles. False, with the GL info log in the program
    // log, when GL reports an error or the compile status is false.
    bool setSource(std::string const& source, unsigned long type);
    // Reads the whole file (a regular file of at most max_file_size bytes)
    // and compiles it; the path is kept as the file name whatever the result.
    bool setSourceFromFile(std::string const& path, unsigned long type);
    // Deletes the shader object; the texts stay, so the next use compiles again.
    void clear();
    // The shader object, compiled first when dirty; 0 when there is none.
    unsigned getHandle();

    // The shader record of the model stream; the flag says whether it
    // carries the source text. A file name read is cut to its last part and
    // looked for in the shader directory; "." or ".." names no file.
    bool load(NyxObjectIO& stream, bool inline_source);
    bool save(NyxObjectIO& stream, bool inline_source) const;

    // The bare file name as it is looked for under Nyx::shader_dir (or its
    // default); empty for a name that is no file.
    static std::string modelFilePath(std::string const& name);
    // "GL_VERTEX_SHADER_ARB" or "GL_FRAGMENT_SHADER_ARB".
    static char const* typeName(std::uint32_t type);

    unsigned handle_ = 0;
    std::uint32_t type_ = 0;
    std::string filename_;
    std::string source_;
    bool dirty_ = false;
};
