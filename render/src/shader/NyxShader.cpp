/*
 * Holds the source, type and file name of one shader and the GL object compiled from them.
 * setSource() compiles at once; a shader filled by load() is only marked dirty, and getHandle()
 * compiles it when a program links. clear() drops the GL object but keeps source and name, so that
 * the same shader can be compiled again later. Model records store a bare file name, which load()
 * joins to the local shader directory, and the source text too when it is inline.
 */
#include "NyxShader.h"

// GL 2.0's names of the shader-object calls: the GL library of GLVND
// exports no ARB entry points, and the ARB calls are the same functions.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "KbxLogger.h"
#include "NyxGLSLLog.h"
#include "NyxObjectIO.h"

std::string Nyx::shader_dir;

NyxShader::NyxShader() = default;

NyxShader::NyxShader(std::string const& source, unsigned long type) { setSource(source, type); }

NyxShader::~NyxShader() {
    if (handle_) glDeleteShader(handle_);
}

// Any type but the vertex one is named as a fragment shader.
char const* NyxShader::typeName(std::uint32_t type) {
    return type == GL_VERTEX_SHADER_ARB ? "GL_VERTEX_SHADER_ARB" : "GL_FRAGMENT_SHADER_ARB";
}

namespace {

// Logs "<call> failed: <GLU text>" when GL has an error pending.
bool glFailed(char const* call) {
    GLenum const error = glGetError();
    if (error == GL_NO_ERROR) return false;
    Kbx::logError() << call << " failed: " << reinterpret_cast<char const*>(gluErrorString(error)) << Kbx::endl;
    return true;
}

}  // namespace

// Needs a current GL context. The source is stored before anything can fail, so getHandle() can
// try again. After a failed compile handle_ still names the uncompiled object.
bool NyxShader::setSource(std::string const& source, unsigned long type) {
    type_ = static_cast<std::uint32_t>(type);
    source_ = source;
    if (handle_) {
        glDeleteShader(handle_);
        handle_ = 0;
    }
    handle_ = glCreateShader(type_);
    GLenum const error = glGetError();
    if (error != GL_NO_ERROR) {
        Kbx::logError() << "glCreateShaderObjectARB(" << typeName(type_)
                        << ") failed: " << reinterpret_cast<char const*>(gluErrorString(error)) << Kbx::endl;
        return false;
    }
    if (source_.empty()) {
        Kbx::logError() << "NyxShader::setSource failed: empty shader source!" << Kbx::endl;
        return false;
    }
    GLchar const* text = source_.c_str();
    // The length is passed explicitly, so GL takes exactly this many bytes and looks for no
    // terminator.
    GLint const length = static_cast<GLint>(source_.size());
    glShaderSource(handle_, 1, &text, &length);
    if (glFailed("glShaderSourceARB")) return false;
    glCompileShader(handle_);
    if (glFailed("glCompileShaderARB")) return false;
    GLint compiled = 0;
    glGetShaderiv(handle_, GL_COMPILE_STATUS, &compiled);
    std::string const heading = std::string("NyxShader(") + typeName(type_) + ")";
    if (!compiled) {
        Nyx::logInfoLog(handle_, Kbx::LOG_ERROR, heading + ": compile failed", false, true);
        return false;
    }
    Nyx::logInfoLog(handle_, Kbx::LOG_INFO, heading + ": infoLog", false, false);
    // Reached after a successful compile; the failing returns above leave dirty_ as it was.
    dirty_ = false;
    return true;
}

bool NyxShader::setSourceFromFile(std::string const& path, unsigned long type) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        Kbx::logError() << "Couldn't open file \"" << path << "\"" << Kbx::endl;
        return false;
    }
    // Closes the file on each return from here on; the reset() below closes it before the compile.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, std::fclose);
    Kbx::logDebug() << "Loading shader source file \"" << path << "\"" << Kbx::endl;
    // A directory or a device opens as well; only a regular file has a size.
    struct stat st;
    if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > max_file_size) {
        Kbx::logError() << "Shader file \"" << path << "\" is no file of at most " << max_file_size << " bytes"
                        << Kbx::endl;
        return false;
    }
    // A file of 0 bytes passes the read check below with 0 == 0 and is then refused by setSource()
    // as empty source.
    std::string text(static_cast<size_t>(st.st_size), '\0');
    size_t const got = std::fread(text.data(), 1, text.size(), file);
    closer.reset();
    // A file cut while it was read: its end is missing, so its text is no shader.
    if (got != text.size()) {
        Kbx::logError() << "Couldn't read file \"" << path << "\"" << Kbx::endl;
        return false;
    }
    // The text ends at the first NUL: "void main(){}" followed by NUL padding is cut to its 13
    // characters.
    if (size_t const end = text.find('\0'); end != std::string::npos) text.resize(end);
    bool const result = setSource(text, type);
    // Kept even when the compile failed; a file that could not be opened or read leaves the former
    // name.
    filename_ = path;
    return result;
}

// Setting dirty_ is what makes the next getHandle() compile again; without it that call would
// return 0.
void NyxShader::clear() {
    if (handle_) glDeleteShader(handle_);
    handle_ = 0;
    dirty_ = true;
}

// Stored source wins over the file, so a file once read is not read again for a recompile. While
// source_ is empty the file is tried at each call. The result is 0 when there is neither source
// nor name.
unsigned NyxShader::getHandle() {
    if (dirty_) {
        if (!source_.empty())
            setSource(source_, type_);
        else if (!filename_.empty())
            setSourceFromFile(filename_, type_);
    }
    return handle_;
}

namespace {

// The part after the last directory separator; empty when that is no file.
std::string bareFileName(std::string const& name) {
    // Both separators count, whatever the platform: "fx\glow.frag" gives "glow.frag", while "fx/"
    // and "fx/.." give an empty name.
    size_t const cut = name.find_last_of("/\\");
    std::string const bare = cut == std::string::npos ? name : name.substr(cut + 1);
    return bare == "." || bare == ".." ? std::string() : bare;
}

}  // namespace

// Nyx::shader_dir comes first, then the shaders directory under NYX2_HOME, then the bare name
// relative to the working directory. With shader_dir "data", "fx/glow.frag" becomes
// "data/glow.frag".
std::string NyxShader::modelFilePath(std::string const& name) {
    std::string const bare = bareFileName(name);
    if (bare.empty()) return bare;
    std::string dir = Nyx::shader_dir;
    if (dir.empty())
        if (char const* home = std::getenv("NYX2_HOME")) dir = std::string(home) + "/shaders";
    return dir.empty() ? bare : dir + "/" + bare;
}

bool NyxShader::load(NyxObjectIO& stream, bool inline_source) {
    std::string name;
    if (!stream.read(type_) || !stream.readString(name)) return false;
    if (inline_source && !stream.readString(source_)) return false;
    // Model files name a file, never a path: directories are cut off, so
    // no name reaches outside the shader directory.
    if (bareFileName(name) != name)
        Kbx::log.logPrintf(Kbx::LOG_WARNING, "NyxShader: file name \"%s\" read as \"%s\"", name.c_str(),
                           bareFileName(name).c_str());
    filename_ = modelFilePath(name);
    dirty_ = true;
    return true;
}

bool NyxShader::save(NyxObjectIO& stream, bool inline_source) const {
    // The directory is left out because load() puts the reader's own in front: "data/glow.frag" is
    // written as "glow.frag".
    size_t const cut = filename_.find_last_of('/');
    std::string const bare = cut == std::string::npos ? filename_ : filename_.substr(cut + 1);
    return stream.write(type_) && stream.writeString(bare) && (!inline_source || stream.writeString(source_));
}
