#include "NyxTexture2D.h"

#include <GL/gl.h>

#include <mutex>

#include "NyxObjectIO.h"
#include "NyxTextureManager.h"
#include "NyxTextureUnit.h"

NyxTexture2D::NyxTexture2D(NyxTextureManager* manager, NyxImage::Format format)
    : NyxTexture(manager), format_(format) {
    type_ = Type();
    target_ = GL_TEXTURE_2D;
}

void NyxTexture2D::setImageReader(NyxImageIO* reader) {
    reader_ = reader;
    reload_pending_ = true;
}

void NyxTexture2D::apply(NyxTextureUnit& unit) {
    // The image is read and uploaded by the texture code that follows; until
    // a texture is on the card it binds name 0, as a file that cannot be read.
    if (gl_name_ == 0 || unit.texture_.get() != this) glBindTexture(target_, gl_name_);
    unit.texture_ = this;
    if (NyxTextureManager* manager = getTextureManager()) manager->touch(this);
}

std::string NyxTexture2D::bareFileName(std::string const& name) {
    size_t const cut = name.find_last_of("/\\");
    std::string bare = cut == std::string::npos ? name : name.substr(cut + 1);
    return bare == "." || bare == ".." ? std::string() : bare;
}

bool NyxTexture2D::save(NyxObjectIO& stream) const {
    stream.write(static_cast<std::uint32_t>(format_));
    stream.writeString(reader_ ? bareFileName(reader_->fileName()) : std::string());
    stream.write(wrap_s_);
    stream.write(wrap_t_);
    stream.write(mag_filter_);
    stream.write(min_filter_);
    stream.write(anisotropy_);
    return true;
}

bool NyxTexture2D::load(NyxObjectIO& stream) {
    std::uint32_t format;
    std::string name;
    if (!stream.read(format) || !stream.readString(name)) return false;
    format_ = static_cast<NyxImage::Format>(format);
    std::string const bare = bareFileName(name);
    setImageReader(bare.empty() ? nullptr : NyxImageIO::create(bare.c_str(), nullptr));
    params_changed_ = true;
    return stream.read(wrap_s_) && stream.read(wrap_t_) && stream.read(mag_filter_) && stream.read(min_filter_) &&
           stream.read(anisotropy_);
}
