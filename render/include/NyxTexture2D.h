#pragma once
// A 2-D texture: from an image file, read and uploaded lazily on the drawing
// thread at its first apply (and again after an eviction), or from an image
// or the frame buffer, uploaded at once and pinned.

#include <chrono>
#include <cstdint>
#include <string>

#include "KbxRef.h"
#include "NyxImage.h"
#include "NyxImageIO.h"
#include "NyxTexture.h"

class NyxPBuffer;

class NyxTexture2D : public NyxTexture {
public:
    static constexpr std::uint32_t Type() { return 0x5021; }

    explicit NyxTexture2D(NyxTextureManager* manager = nullptr, NyxImage::Format format = NyxImage::RGBA_32);

    // Attaches the file's reader; the texture is read again at its next apply.
    void setImageReader(NyxImageIO* reader);
    NyxImageIO* getImageReader() const { return reader_.get(); }

    // Binds the texture on the active unit and records it in the unit; a
    // texture not on the card is read and uploaded first, except inside a
    // display-list compile, where name 0 is bound.
    void apply(NyxTextureUnit& unit) override;
    bool prepare() override;

    // Upload the image (or a frame-buffer rectangle) now on unit n of the
    // current context and pin the texture.
    void setImage(NyxImage const& image, int n);
    // False, with a line on standard error, when the file has no reader or
    // cannot be read; the texture is then left as it was.
    bool loadImage(char const* path, int n);
    void setOffscreenImage(int x, int y, int width, int height, int n);
    // Takes its picture from the pixel buffer's colour texture, which it
    // binds from now on (the pixel buffer keeps owning it), and is pinned.
    // A pixel buffer that was never initialized is refused with a warning.
    void bindPBuffer(NyxPBuffer& pbuffer, int n);

    // Format, the file's bare name, wraps, filters and anisotropy.
    bool save(NyxObjectIO& stream) const override;
    // Reads the same; the name is cut to a bare file name, read from the
    // working directory. False when the record is cut short.
    bool load(NyxObjectIO& stream) override;

    NyxImage::Format format_;
    bool reload_pending_ = true;
    // A file that could not be read is not tried again before this time:
    // a missing texture must not cost a file open every frame.
    std::chrono::steady_clock::time_point next_read_{};
    static constexpr std::chrono::milliseconds read_retry_delay{1000};

    // The text after the last '/' or '\': what a model file may name. Empty
    // for "." and "..", which name no file.
    static std::string bareFileName(std::string const& name);

    // One texture per file: the manager's name table shares it between
    // records, states and models. Looking up, making and entering the
    // texture is one critical section, so loader threads asking for the same
    // path at once get the same texture. With no manager every call makes a
    // texture of its own.
    static KbxRef<NyxTexture2D> forFile(std::string const& path, NyxImage::Format format,
                                        NyxTextureManager* manager);

protected:
    // Drops the card copy when a reload is pending.
    void reloadIfPending();
    // Binds unit n of the current context (or GL's when there is none) to a
    // new texture object (or to foreign_name, which another object owns)
    // with the parameters sent; the caller uploads.
    void beginPinnedUpload(int n, std::uint32_t foreign_name = 0);

private:
    // Reads the image and uploads it to a new texture object, which is left
    // bound. False when the file is not (yet again) to be read or cannot be.
    bool readAndUpload();

    KbxRef<NyxImageIO> reader_;
    KbxRef<NyxPBuffer> pbuffer_;
};
